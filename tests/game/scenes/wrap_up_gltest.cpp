// The end of a level with the real content on the headless GPU: the cover dragged down through
// the input layer until the level finishes, the reveal (the camera round the piece, the held
// gift, the swipe that opens it, the reward cards) and the way back to the menu. Writes the
// pictures wrap_up_*.png to the test output folder for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "engine/audio/audio_mixer.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"
#include "engine/gfx/scene_render.h"
#include "engine/platform/random.h"
#include "engine/testkit/fixture.h"
#include "engine/testkit/input_script.h"
#include "engine/ui/graphic.h"
#include "engine/ui_render/renderer.h"
#include "game/catalogue/item_catalogue.h"
#include "game/level/stage_manager.h"
#include "game/scenes/build_list.h"
#include "game/scenes/level_content.h"
#include "game/shell/boot.h"
#include "game/shell/shell_services.h"
#include "game/wrap_up/rewards.h"
#include "game/wrap_up/timeline_controller.h"
#include "game/wrap_up/wrap_up.h"
#include "gl_environment.h"

namespace {

using engine::Vec2;
using engine::Vec3;
using Tessarin::Miniva::StageManager;
using Tessarin::Miniva::TimelineController;
using Stages = StageManager::Stages;
using Reveal = TimelineController::RevealState;
namespace gfx = engine::gfx;
namespace scenes = Tessarin::Miniva::Scenes;

// The window's size: the cards take their end points when they set off, so the pictures are
// taken at the size the level runs at.
constexpr int kWidth = 540;
constexpr int kHeight = 960;
// A frame is a 45th of a second, so the default 600 frames of StepUntil are a little over 13
// simulated seconds, and the 45 * 5 used near the end of the test is 5.
constexpr float kFrame = 1.0f / 45.0f;

// Runs the level against a GPU device that outlives the test. SetUp only sizes the device; the
// test itself calls MakeRuntime, which must come before anything that uses Rt() or input_.
class LevelWrapUpGl : public gfx::testing::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    // device_ can still be null after the base set-up, so SetUp and TearDown both test it before
    // they touch it.
    if (device_ == nullptr) return;
    device_->SetScreenSize(kWidth, kHeight);
  }
  void TearDown() override {
    if (device_ != nullptr) {
      // The driver was built on the fixture, and the fixture's render systems were built on the
      // device, so they are released in that order and before the base tears down.
      input_.reset();
      fixture_.reset();
      // The device is shared with other tests, so this test's window size is not left on it.
      device_->SetScreenSize(64, 64);
    }
    GlTest::TearDown();
  }

  void MakeRuntime() {
    const auto mixer = std::make_shared<engine::AudioMixer>(engine::AudioFormat{});
    fixture_ = std::make_unique<engine::testkit::EngineFixture>(engine::testkit::FixtureDesc{
        .buildList = scenes::MinivaBuildList(scenes::WithLevelContent({.mixer = mixer})),
        .frameTime = kFrame,
        .resourceRoot = MINIVA_RESOURCE_ROOT});
    // A fixed seed makes the draws from the shared generator repeat from run to run.
    engine::Random::ResetShared(Rt(), 3);
    Tessarin::Mobile::ShellServices::Install(Rt(), std::make_shared<engine::KeyValueStore>(),
                                             std::make_shared<engine::SystemClock>());
    // The same size as the device has, so that the positions Screen() gives to the input driver
    // agree with what the pictures show.
    Rt().App().SetScreenSize(kWidth, kHeight);
    // The device and both renderers are in place before the test loads its first scene.
    Rt().Services().Set(gfx::testing::SharedDevicePtr());
    Rt().AddSystem(std::make_unique<gfx::RenderSystem>(*device_));
    Rt().AddSystem(std::make_unique<engine::ui::UiRenderer>(*device_));
    ASSERT_NE(Tessarin::Miniva::InstallItemCatalogue(Rt()), nullptr);
    input_ = std::make_unique<engine::testkit::InputDriver>(*fixture_);
  }
  engine::Runtime& Rt() { return fixture_->Rt(); }

  template <class Pred>
  bool StepUntil(Pred pred, int maxFrames = 600) {
    // The predicate is tried before each step, so a condition that already holds costs no frame,
    // and once more after the last step, so a change made by that frame still counts.
    for (int i = 0; i < maxFrames; ++i) {
      if (pred()) return true;
      fixture_->StepFrames(1);
    }
    return pred();
  }
  /// Renders a frame and writes it to the test output folder.
  void Picture(const std::string& name) {
    // The frame stepped here also moves the game on: a picture taken in the middle of a drag adds
    // a frame in which the finger stays where it is.
    fixture_->StepFrames(1);
    const std::filesystem::path dir = MINIVA_TEST_OUTPUT_DIR;
    const auto saved = gfx::SaveScreenshot(*device_, (dir / name).string());
    EXPECT_TRUE(saved.Ok()) << saved.Error();
  }
  // Turns a world point into a pointer position through the main camera as it stands now, dropping
  // the depth. The result goes stale once the camera moves.
  Vec2 Screen(const Vec3& world) {
    const Vec3 s = shelltestMust(gfx::FindMainCamera(Rt())).WorldToScreen(world);
    return {s.x, s.y};
  }
  template <class T>
  static T& shelltestMust(T* p) {
    // Throwing ends the test with a failure instead of a null dereference, and unlike an ASSERT it
    // can stand inside an expression that needs the object.
    if (p == nullptr) throw std::runtime_error("expected object is missing");
    return *p;
  }

  std::unique_ptr<engine::testkit::EngineFixture> fixture_;
  std::unique_ptr<engine::testkit::InputDriver> input_;
};

TEST_F(LevelWrapUpGl, TheCoverIsDraggedDownThePieceIsRevealedAndTheMenuComesBack) {
  MakeRuntime();
  Rt().Scenes().LoadImmediate(0);
  ASSERT_TRUE(StepUntil([&] { return Rt().Scenes().IsLoaded(1); }));
  Tessarin::Mobile::LevelLoader::LoadLevel(2);
  StageManager* machine = nullptr;
  // The machine is looked up again on every frame because it does not exist until the level scene
  // has come in. Building alone is not enough: the loader must have ended too.
  ASSERT_TRUE(StepUntil([&] {
    machine = Rt().FindByType<StageManager>();
    return machine != nullptr && machine->CurrentStage() == Stages::Building && !Tessarin::Mobile::LevelLoader::IsLoading();
  }));
  // Fixes the starting level, so that the finish can be checked below as a step from 2 to 3.
  StageManager::SetLevel(2);
  machine->NextStage();  // Water: a little liquid in the tray
  input_->Press(Screen(Vec3(-1.5f, 0.0f, 1.0f)));
  fixture_->StepSeconds(2.5f);
  input_->Release(Screen(Vec3(-1.5f, 0.0f, 1.0f)));
  while (machine->CurrentStage() != Stages::Done) machine->NextStage();
  fixture_->StepSeconds(1.5f);

  auto* wrapUp = Rt().FindByType<Tessarin::Miniva::WrapUp>();
  ASSERT_NE(wrapUp, nullptr);
  engine::SceneObject& cover = shelltestMust(wrapUp->settings._cover.Get());
  ASSERT_TRUE(cover.ActiveInTree()) << "the cover shows in Done";
  EXPECT_GT(cover.Transform().LocalPosition().y, 2.0f) << "waiting above the piece";
  EXPECT_EQ(Rt().FindObjectByName("CloseCoverButton"), nullptr) << "no stand-in control";
  Picture("wrap_up_1_cover.png");

  // A finger on the glass, drawn down until the cover closes.
  Vec2 finger = Screen(cover.Transform().PointToWorld(Vec3(0.0f, 1.2f, 0.0f)));
  input_->Press(finger);
  fixture_->StepFrames(1);
  int frames = 0;
  // Each pass moves the finger 10 pixels down (y grows upwards), so frames is also the number of
  // moves. The limit of 120 moves is 1200 pixels, more than the window's 960, so a cover that
  // never closes ends the loop and fails the stage check. More than 10 moves means that at least
  // 110 pixels of drag were needed.
  for (; frames < 120 && machine->CurrentStage() == Stages::Done; ++frames) {
    finger.y -= 10.0f;
    input_->Move(finger);
    fixture_->StepFrames(1);
    if (frames == 8) Picture("wrap_up_2_closing.png");
  }
  input_->Release(finger);
  ASSERT_EQ(machine->CurrentStage(), Stages::None) << "closed by the drag, the level finished";
  EXPECT_GT(frames, 10) << "the cover followed the finger for a while";
  EXPECT_EQ(StageManager::Level(), 3);
  EXPECT_FLOAT_EQ(cover.Transform().LocalPosition().y, 0.0f);

  auto* reveal = Rt().FindByType<TimelineController>();
  ASSERT_NE(reveal, nullptr);
  const engine::gfx::Camera& camera = shelltestMust(gfx::FindMainCamera(Rt()));
  // Taken before any reveal frame is stepped, as the mark for two checks: the camera must get more
  // than 5 units away while circling and be back within 0.05 once the gift is held.
  const Vec3 cameraAtStart = camera.Transform().Position();
  fixture_->StepSeconds(1.2f);
  Picture("wrap_up_3_lifting.png");
  EXPECT_GT(cover.Transform().LocalPosition().y, 1.0f) << "the cover lifts off";
  fixture_->StepSeconds(1.0f);
  Picture("wrap_up_4_circling.png");
  EXPECT_GT(glm::distance(camera.Transform().Position(), cameraAtStart), 5.0f) << "the camera goes round the piece";

  ASSERT_TRUE(StepUntil([&] { return reveal->State() == Reveal::Held; }, 200));
  fixture_->StepSeconds(0.5f);
  Picture("wrap_up_5_hold.png");
  EXPECT_TRUE(shelltestMust(Rt().FindObjectByName("SwipeHint")).ActiveInTree());
  EXPECT_TRUE(shelltestMust(Rt().FindObjectByName("Gift")).ActiveInTree());
  EXPECT_LT(glm::distance(camera.Transform().Position(), cameraAtStart), 0.05f) << "held where it began";

  // The swipe: half way it opens the lid, at its end the cards fly.
  Vec2 swipe(0.85f * kWidth, 0.3f * kHeight);
  // The swipe starts at x = 0.85 * 540 = 459. Five moves of 28 pixels take it to 319, which must
  // not be enough to release the rewards.
  input_->Press(swipe);
  fixture_->StepFrames(1);
  for (int i = 0; i < 5; ++i) {
    swipe.x -= 28.0f;
    input_->Move(swipe);
    fixture_->StepFrames(1);
  }
  EXPECT_EQ(reveal->State(), Reveal::Held);
  Picture("wrap_up_6_opening.png");
  // Up to eight more moves bring the swipe to 13 * 28 = 364 pixels at most, ending at x = 95,
  // still inside the window. The loop stops at the move that releases the rewards.
  for (int i = 0; i < 8 && reveal->State() == Reveal::Held; ++i) {
    swipe.x -= 28.0f;
    input_->Move(swipe);
    fixture_->StepFrames(1);
  }
  input_->Release(swipe);
  ASSERT_EQ(reveal->State(), Reveal::Released);
  fixture_->StepSeconds(0.5f);
  Picture("wrap_up_7_rewards_flying.png");
  fixture_->StepSeconds(1.5f);
  Picture("wrap_up_8_rewards.png");

  std::set<std::string> names;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    engine::SceneObject& label = shelltestMust(Rt().FindObjectByName("RewardLabel" + std::to_string(i)));
    const auto* text = label.Transform().Find("Name")->Object().GetComponent<engine::ui::Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->settings.text.empty());
    names.insert(text->settings.text);
    const auto* card = Rt().FindObjectByName("RewardCard" + std::to_string(i))->GetComponent<Tessarin::Miniva::RewardBehaviour>();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->Spinning());
    // Both positions are in world space, so the check holds whatever parents the card and its end
    // point have.
    EXPECT_LT(glm::distance(card->settings._rewardObject->Transform().Position(), card->settings._endPoint->Transform().Position()),
              0.01f)
        << "landed on its end point";
  }
  // The set drops repeated names, so a size of 3 means that no two cards show the same item.
  EXPECT_EQ(names.size(), 3u) << "three different items";

  ASSERT_TRUE(StepUntil([&] { return reveal->State() == Reveal::Finished; }, 200));
  // The start of the load is awaited on its own, so the pause after Finished has its own limit of
  // 225 frames, apart from the time the load takes.
  ASSERT_TRUE(StepUntil([&] { return Tessarin::Mobile::LevelLoader::IsLoading(); }, 45 * 5));
  ASSERT_TRUE(StepUntil([&] { return Rt().Scenes().IsLoaded(1) && !Tessarin::Mobile::LevelLoader::IsLoading(); }));
  EXPECT_FALSE(Rt().Scenes().IsLoaded(2));
  EXPECT_TRUE(device_->CheckErrors("wrap-up"));
}

}  // namespace
