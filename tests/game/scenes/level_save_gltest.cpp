// The level's parts of the saved piece on the headless GPU: a piece sculpted and poured into
// is saved when the program quits; in a later run the menu's Continue builds the level on the
// same terrain, sets the same heights, brings the machine to Water and puts back the liquid
// texel for texel. A save whose ground or liquid does not fit the level is refused whole and
// the level starts as a new piece.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "engine/audio/audio_mixer.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/gfx/cpu_texture.h"
#include "engine/gfx/scene_render.h"
#include "engine/physics/collider.h"
#include "engine/platform/data_directory.h"
#include "engine/platform/random.h"
#include "engine/testkit/fixture.h"
#include "engine/testkit/input_script.h"
#include "engine/ui/controls.h"
#include "engine/ui_render/renderer.h"
#include "game/fluid/rivo_simulation.h"
#include "game/level/stage_manager.h"
#include "game/save/piece_save.h"
#include "game/scenes/build_list.h"
#include "game/scenes/controls.h"
#include "game/scenes/level_content.h"
#include "game/shell/boot.h"
#include "game/shell/shell_services.h"
#include "game/terrain/sculpt_input.h"
#include "game/terrain/terrain_builder.h"
#include "game/terrain/terrain_object.h"
#include "game/terrain/texture_height_controller.h"
#include "game/terrain/world_texture_displacement.h"
#include "gl_environment.h"

namespace {

namespace fs = std::filesystem;
namespace gfx = engine::gfx;
namespace scenes = Tessarin::Miniva::Scenes;
using engine::Vec2;
using engine::Vec3;
using Json = nlohmann::ordered_json;
using Tessarin::Miniva::LevelGenerator;
using Tessarin::Miniva::PieceSave;
using Tessarin::Miniva::StageManager;
using Tessarin::Miniva::TerrainObject;
using Stages = StageManager::Stages;
using Bytes = std::vector<std::uint8_t>;

constexpr int kWidth = 270;
constexpr int kHeight = 480;

/// What a player sees of the piece: the handles' heights and the liquid's six data textures.
struct Piece {
  std::string profile;
  int tiles = 0;
  std::vector<float> heights;
  std::vector<Bytes> data;  // the raw texels of A to F
};

class LevelSaveGl : public gfx::testing::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (device_ == nullptr) return;
    device_->SetScreenSize(kWidth, kHeight);
    static std::atomic<int> counter{0};
    dataDir_ = fs::temp_directory_path() / ("miniva-levelsave-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(counter++));
    fs::remove_all(dataDir_);
    fs::create_directories(dataDir_);
  }
  void TearDown() override {
    if (device_ != nullptr) {
      input_.reset();
      fixture_.reset();
      device_->SetScreenSize(64, 64);
      std::error_code ignored;
      fs::remove_all(dataDir_, ignored);
    }
    GlTest::TearDown();
  }

  /// A run of the program: a fresh runtime over the same store and data directory.
  void NewRun(unsigned seed) {
    input_.reset();
    fixture_.reset();
    fixture_ = std::make_unique<engine::testkit::EngineFixture>(engine::testkit::FixtureDesc{
        .buildList = scenes::MinivaBuildList(scenes::WithLevelContent({.mixer = mixer_})),
        .frameTime = 1.0f / 45.0f,
        .resourceRoot = MINIVA_RESOURCE_ROOT});
    engine::Runtime& rt = fixture_->Rt();
    engine::Random::ResetShared(rt, seed);
    Tessarin::Mobile::ShellServices::Install(rt, store_, std::make_shared<engine::SystemClock>());
    rt.Services().Set(std::make_shared<engine::DataDirectory>(dataDir_));
    rt.App().SetScreenSize(kWidth, kHeight);
    rt.Services().Set(gfx::testing::SharedDevicePtr());
    rt.AddSystem(std::make_unique<gfx::RenderSystem>(*device_));
    rt.AddSystem(std::make_unique<engine::ui::UiRenderer>(*device_));
    input_ = std::make_unique<engine::testkit::InputDriver>(*fixture_);
    rt.Scenes().LoadImmediate(0);
    ASSERT_TRUE(StepUntil([&] { return rt.Scenes().IsLoaded(1) && !Covered(); })) << "the boot opens the menu";
  }

  engine::Runtime& Rt() { return fixture_->Rt(); }

  template <class Pred>
  bool StepUntil(Pred pred, int maxFrames = 600) {
    for (int i = 0; i < maxFrames; ++i) {
      if (pred()) return true;
      fixture_->StepFrames(1);
    }
    return pred();
  }
  bool Covered() {
    engine::SceneObject* cover = Rt().FindObjectByName("FadeCover");
    const auto* image = cover != nullptr ? cover->GetComponent<engine::ui::Image>() : nullptr;
    return Tessarin::Mobile::FadeUI::IsFading() || (image != nullptr && image->Enabled());
  }
  void Tap(const char* control) {
    const std::optional<Vec2> p = scenes::ControlCentre(Rt(), control);
    ASSERT_TRUE(p) << control;
    input_->Tap(*p);
  }
  /// Taps control on the menu, then steps until the level is up and any resume has run.
  void OpenLevelWith(const char* control) {
    Tap(control);
    // Until the level is up and a resume asked for has run (in that frame: the liquid has not
    // stepped since), or until it is uncovered when a new piece starts.
    const bool resuming = PieceSave::Of(Rt()).ResumePending();
    ASSERT_TRUE(StepUntil([&] {
      const auto* machine = Rt().FindByType<StageManager>();
      const auto* terrain = Rt().FindByType<TerrainObject>();
      const bool up = machine != nullptr && machine->CurrentStage() != Stages::None && terrain != nullptr &&
                      terrain->IsSculptReady();
      return up && (resuming ? !PieceSave::Of(Rt()).ResumePending() : !Covered());
    }));
  }
  void DragHandle(int column, int row, float height) {
    const auto from = Tessarin::Miniva::HandleScreenPoint(Rt(), column, row);
    const auto to = Tessarin::Miniva::HandleScreenPointAtHeight(Rt(), column, row, height);
    ASSERT_TRUE(from && to);
    input_->Drag(*from, *to, 12);
    fixture_->StepFrames(2);
  }

  Bytes Texels(gfx::RenderTarget target) {
    const auto* desc = device_->Describe(target);
    if (desc == nullptr) return {};
    gfx::CpuTexture out(desc->width, desc->height, desc->format);
    device_->PushActive(target);
    EXPECT_TRUE(device_->ReadPixels(engine::IntRect{0, 0, desc->width, desc->height}, out).Ok());
    device_->PopActive();
    return Bytes(out.RawData().begin(), out.RawData().end());
  }
  Piece Look() {
    Piece p;
    const TerrainObject& terrain = *Rt().FindByType<TerrainObject>();
    p.tiles = terrain.GetTilesX();
    if (const auto* generator = Rt().FindByType<LevelGenerator>(true)) p.profile = generator->GeneratedProfile();
    for (int row = 0; row < p.tiles; ++row)
      for (int column = 0; column < p.tiles; ++column)
        p.heights.push_back(terrain.Displacement()->ControllerAt(column, row)->Height());
    const auto& sim = *Rt().FindByType<RIVO::RivoSimulation>();
    for (const gfx::RenderTarget t : {sim.CurrentRivoDataA(), sim.CurrentRivoDataB(), sim.CurrentRivoDataC(),
                                      sim.CurrentRivoDataD(), sim.CurrentRivoDataE(), sim.CurrentRivoDataF()})
      p.data.push_back(Texels(t));
    return p;
  }
  double Volume() {
    const auto& sim = *Rt().FindByType<RIVO::RivoSimulation>();
    const auto* desc = device_->Describe(sim.CurrentRivoDataC());
    gfx::CpuTexture depth(desc->width, desc->height, gfx::TextureFormat::RGBA32F);
    device_->PushActive(sim.CurrentRivoDataC());
    EXPECT_TRUE(device_->ReadPixels(engine::IntRect{0, 0, desc->width, desc->height}, depth).Ok());
    device_->PopActive();
    double v = 0.0;
    for (const engine::Color& c : depth.GetPixels()) v += c.r;
    return v * sim.VolumePerColumn();
  }

  /// Plays a piece to Water (a hill and a valley sculpted through the input layer, a pour), then
  /// the program quits; returns what the player left.
  Piece PlayToWaterAndQuit() {
    NewRun(5);
    OpenLevelWith("PlayButton");
    const TerrainObject& terrain = *Rt().FindByType<TerrainObject>();
    DragHandle(terrain.GetTilesX() / 2, terrain.GetTilesY() / 2, 1.1f);
    DragHandle(0, 0, -0.7f);
    Tap("ContinueButton");
    const Vec3 valley = terrain.Displacement()->ControllerAt(0, 0)->Transform().Position() * Vec3(1, 0, 1);
    const Vec3 s = Tessarin::Miniva::FindMainCamera(Rt())->WorldToScreen(valley);
    input_->Press(Vec2(s.x, s.y));
    fixture_->StepSeconds(2.5f);
    input_->Release(Vec2(s.x, s.y));
    fixture_->StepSeconds(0.5f);
    EXPECT_EQ(Rt().FindByType<StageManager>()->CurrentStage(), Stages::Water);
    EXPECT_GT(Volume(), 0.05);
    const Piece left = Look();
    PieceSave::Of(Rt()).OnQuit();
    return left;
  }

  fs::path SaveFile() const { return dataDir_ / "Piece.json"; }

  std::shared_ptr<engine::AudioMixer> mixer_ = std::make_shared<engine::AudioMixer>(engine::AudioFormat{});
  std::shared_ptr<engine::KeyValueStore> store_ = std::make_shared<engine::KeyValueStore>();
  fs::path dataDir_;
  std::unique_ptr<engine::testkit::EngineFixture> fixture_;
  std::unique_ptr<engine::testkit::InputDriver> input_;
};

TEST_F(LevelSaveGl, ContinueBringsBackTheGroundAndTheLiquidOfAQuitPiece) {
  engine::LogCapture log;
  const Piece left = PlayToWaterAndQuit();
  ASSERT_TRUE(fs::is_regular_file(SaveFile()));
  EXPECT_GT(*std::max_element(left.heights.begin(), left.heights.end()), 0.5f);
  EXPECT_LT(*std::min_element(left.heights.begin(), left.heights.end()), -0.3f);

  NewRun(77);  // another seed: a new piece would likely get another terrain
  ASSERT_TRUE(scenes::ControlCentre(Rt(), "MenuContinueButton")) << "the menu offers Continue";
  OpenLevelWith("MenuContinueButton");
  EXPECT_EQ(Rt().FindByType<StageManager>()->CurrentStage(), Stages::Water);
  const Piece back = Look();
  EXPECT_EQ(back.profile, left.profile);
  EXPECT_EQ(back.tiles, left.tiles);
  EXPECT_EQ(back.heights, left.heights);
  ASSERT_EQ(back.data.size(), left.data.size());
  const char* names[] = {"A", "B", "C", "D", "E", "F"};
  for (std::size_t k = 0; k < left.data.size(); ++k) {
    SCOPED_TRACE(names[k]);
    EXPECT_TRUE(back.data[k] == left.data[k]) << "texel for texel";
  }
  const auto& sim = *Rt().FindByType<RIVO::RivoSimulation>();
  EXPECT_TRUE(sim.Simulating());
  EXPECT_TRUE(Rt().FindByType<TerrainObject>()->WorldMeshCollider()->Enabled()) << "Water's collider on the ground";
  EXPECT_EQ(log.Count(engine::LogLevel::Error), 0);

  // The ground the liquid keeps capturing is the restored one: its floor stays as saved.
  fixture_->StepSeconds(1.0f);
  gfx::CpuTexture savedA(sim.ColumnCount().x, sim.ColumnCount().z, device_->Describe(sim.CurrentRivoDataA())->format);
  std::memcpy(savedA.RawData().data(), left.data[0].data(), left.data[0].size());
  gfx::CpuTexture nowA(sim.ColumnCount().x, sim.ColumnCount().z, gfx::TextureFormat::RGBA32F);
  device_->PushActive(sim.CurrentRivoDataA());
  ASSERT_TRUE(device_->ReadPixels(engine::IntRect{0, 0, nowA.Width(), nowA.Height()}, nowA).Ok());
  device_->PopActive();
  float worst = 0.0f;
  int wi = 0, wj = 0;
  for (int j = 0; j < nowA.Height(); ++j)
    for (int i = 0; i < nowA.Width(); ++i) {
      const float d = std::abs(nowA.GetPixel(i, j).r - savedA.GetPixel(i, j).r);
      if (d > worst) {
        worst = d;
        wi = i;
        wj = j;
      }
    }
  EXPECT_LT(worst, 1e-4f) << "at " << wi << "," << wj << ": now " << nowA.GetPixel(wi, wj).r << ", saved "
                          << savedA.GetPixel(wi, wj).r;
}

// The parts' checks run against the level: heights outside the handles' reach, a liquid of
// other sizes. Each refuses the whole save, and the level starts a new piece from Building.
TEST_F(LevelSaveGl, AGroundOrLiquidThatDoesNotFitTheLevelIsRefused) {
  PlayToWaterAndQuit();
  std::ifstream in(SaveFile());
  const Json good = Json::parse(in);
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    const char* says;
  };
  const Case kCases[] = {
      {"a height out of reach", [](Json& j) { j["Parts"]["Terrain"]["Heights"][0] = 7.5; },
       "Parts.Terrain: Heights[0]: 7.5"},
      {"a liquid of another grid",
       [](Json& j) {
         auto& c = j["Parts"]["Liquid"]["CurrentRivoDataC"];
         c["SerializableSize"]["x"] = c["SerializableSize"]["x"].get<int>() - 1;
         auto& bytes = c["SerializableData"];
         bytes.erase(bytes.begin(), bytes.begin() + 4 * c["SerializableSize"]["y"].get<int>());
       },
       "Parts.Liquid: the snapshot: CurrentRivoDataC"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Json damaged = good;
    c.change(damaged);
    std::ofstream(SaveFile(), std::ios::trunc) << damaged.dump();
    NewRun(5);
    engine::LogCapture log;
    OpenLevelWith("MenuContinueButton");
    EXPECT_EQ(Rt().FindByType<StageManager>()->CurrentStage(), Stages::Building);
    const Piece fresh = Look();
    for (float h : fresh.heights) EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(Volume(), 0.0);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, SaveFile().string()));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, c.says));
  }
}

}  // namespace
