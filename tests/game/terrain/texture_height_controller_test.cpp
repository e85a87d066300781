// The sculpting handles on the CPU: press, vertical drag within and beyond the limits,
// release, the UI and layer tests of a press, and the shared fade rule under a fake clock.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/platform/input.h"
#include "engine/ui/builders.h"
#include "engine/ui/event_system.h"
#include "game/terrain/terrain_heights.h"
#include "terrain_test_scene.h"

namespace terrain_test {
namespace {

using engine::Vec2;
using engine::Vec3;

// Drives the sculpting handles through a real runtime: the fixture builds a 3 by 3 terrain, queues
// pointer events at projected handle positions and steps frames, then the tests read the results
// from the handles, the chunks, the two world textures and the recorded actions. Frame time and
// the real clock are separate inputs, which lets the fade test jump seconds ahead without running
// the frames between. The shown or hidden state is reached through static calls on
// TextureHeightController, so one press affects the fade of all nine handles.
constexpr float kFrame = 1.0f / 60.0f;

// Raw pointers here refer to objects owned by the runtime and are valid only between SetUp and
// TearDown.
class SculptInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SceneOptions options;
    options.completeAction = [this](const std::string& key) { actions_.push_back(key); };
    // The clock callback reads now_ from the fixture, so a test moves real time just by assigning
    // to it.
    runtime_ = std::make_unique<engine::Runtime>(
        engine::RuntimeDesc{.buildList = {TerrainScene(options)}, .realClock = [this] { return now_; }});
    input_ = &engine::Input::Install(*runtime_);
    runtime_->Scenes().LoadImmediate(0);
    Step();
    terrain_ = FindTerrain(*runtime_);
    ASSERT_NE(terrain_, nullptr);
    brush_ = terrain_->Displacement();
    ASSERT_NE(brush_, nullptr);
    ASSERT_EQ(brush_->Controllers().size(), 9u);
  }
  // Members are destroyed in reverse order, so actions_ would go before runtime_. Resetting the
  // runtime here ends it while everything its callbacks capture still exists.
  void TearDown() override { runtime_.reset(); }

  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      // The clock moves before the frame runs, so code inside the frame sees the same time that
      // the test reads from now_ afterwards.
      now_ += kFrame;
      runtime_->StepFrame(kFrame);
    }
  }
  Vec2 ScreenPoint(int column, int row) const {
    const auto p = HandleScreenPoint(*runtime_, column, row);
    EXPECT_TRUE(p.has_value());
    return p.value_or(Vec2(0.0f));
  }
  // Events are only queued, so each pointer helper steps one frame to have its event handled
  // before the test looks at the result.
  void Press(Vec2 p) {
    input_->Enqueue(engine::InputEvent::Down(p));
    Step();
  }
  void Move(Vec2 p) {
    input_->Enqueue(engine::InputEvent::Move(p));
    Step();
  }
  void Release(Vec2 p) {
    input_->Enqueue(engine::InputEvent::Up(p));
    Step();
  }
  TextureHeightController& Handle(int column, int row) {
    TextureHeightController* h = brush_->ControllerAt(column, row);
    // Throws because ASSERT macros need a void function and there is no reference to return.
    if (h == nullptr) throw std::logic_error("no handle at that tile");
    return *h;
  }
  // Chunks are indexed by column first, then row.
  const WorldChunk& Chunk(int column, int row) {
    return terrain_->GetWorldChunks()[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)];
  }
  // Reads the first byte of a pixel, at 4 bytes each and 30 pixels a row. With 3 tiles a tile
  // spans 10 pixels, so (15, 15) is inside the middle tile, at offset (15 * 30 + 15) * 4 = 1860.
  int HeightByteAt(int x, int y) {
    return brush_->GetWorldHeightTexture().Pixels().RawData()[static_cast<std::size_t>((y * 30 + x) * 4)];
  }
  // The fade shows up as a _Color override on the renderer; while there is none, the handle's
  // original alpha counts.
  float Alpha(int column, int row) {
    const engine::gfx::MeshRenderer* r = Handle(column, row).Object().GetComponentInChildren<engine::gfx::MeshRenderer>();
    const engine::gfx::PropertySheet& block = r->Properties();
    return block.Find("_Color") != nullptr ? block.GetVector("_Color").w : Handle(column, row).OriginalColor().a;
  }

  double now_ = 0.0;
  std::unique_ptr<engine::Runtime> runtime_;
  engine::Input* input_ = nullptr;
  TerrainObject* terrain_ = nullptr;
  WorldTextureDisplacement* brush_ = nullptr;
  std::vector<std::string> actions_;
};

TEST_F(SculptInputTest, PressDragWithinAndBeyondTheLimitsThenRelease) {
  const Vec2 p0 = ScreenPoint(1, 1);
  Press(p0);
  TextureHeightController& handle = Handle(1, 1);
  ASSERT_TRUE(handle.IsDown());
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      if (column != 1 || row != 1) {
        EXPECT_FALSE(Handle(column, row).IsDown()) << column << ", " << row;
      }
    }
  }
  EXPECT_TRUE(brush_->IsSelecting());
  EXPECT_FALSE(TextureHeightController::State());
  EXPECT_EQ(actions_, std::vector<std::string>{"MovedController"});
  // The marker texture is addressed by tile, one pixel each: only the pressed tile is white.
  EXPECT_EQ(brush_->GetWorldMarkerTexture().Pixels().GetPixel(1, 1), engine::Color::White());
  EXPECT_EQ(brush_->GetWorldMarkerTexture().Pixels().GetPixel(0, 1), engine::Color::Black());
  EXPECT_FLOAT_EQ(handle.Height(), 0.0f) << "a press alone does not move the handle";

  {
    SCOPED_TRACE("drag up within the limits");
    Move(p0 + Vec2(0.0f, 60.0f));
    const float h = handle.Height();
    EXPECT_GT(h, 0.2f);
    EXPECT_LT(h, 1.0f);
    EXPECT_FLOAT_EQ(Chunk(1, 1).HeightWorldSpace, h);
    EXPECT_FLOAT_EQ(Chunk(1, 1).HeightChunkSpace, TerrainHeights::StoredHeight(h));
    EXPECT_EQ(HeightByteAt(15, 15), TerrainHeights::ChannelByte(TerrainHeights::StoredHeight(h)));
    EXPECT_EQ(HeightByteAt(5, 15), 128) << "the neighbouring tile stays neutral";
    const Vec3 pos = handle.Transform().Position();
    EXPECT_NEAR(pos.x, 0.0f, 1e-5f);
    EXPECT_NEAR(pos.z, 0.0f, 1e-5f);
  }
  const float raised = handle.Height();
  {
    SCOPED_TRACE("a purely horizontal move changes nothing");
    // The vertical offset stays at 60 from the previous move, so any change in height would have
    // to come from the 45 pixels sideways.
    Move(p0 + Vec2(45.0f, 60.0f));
    EXPECT_FLOAT_EQ(handle.Height(), raised);
  }
  {
    SCOPED_TRACE("beyond the top and bottom limits the handle keeps its last height");
    // An out-of-range drag is dropped, not clamped: the height stays at its last accepted value
    // instead of going to the limit.
    Move(p0 + Vec2(0.0f, 3000.0f));
    EXPECT_FLOAT_EQ(handle.Height(), raised);
    Move(p0 + Vec2(0.0f, -3000.0f));
    EXPECT_FLOAT_EQ(handle.Height(), raised);
  }
  {
    SCOPED_TRACE("drag down below the rest height");
    Move(p0 + Vec2(0.0f, -70.0f));
    EXPECT_LT(handle.Height(), -0.1f);
    EXPECT_GE(handle.Height(), -0.5f);
  }
  const float lowered = handle.Height();
  {
    SCOPED_TRACE("release sends the height once more and ends the selection");
    // The false value proves that the release writes the height itself; without that write the
    // chunk would still hold 42. Releasing at the last drag point keeps the expected height at
    // lowered.
    terrain_->GetWorldChunks()[1][1].HeightWorldSpace = 42.0f;
    Release(p0 + Vec2(0.0f, -70.0f));
    EXPECT_FALSE(handle.IsDown());
    EXPECT_FALSE(brush_->IsSelecting());
    EXPECT_FLOAT_EQ(Chunk(1, 1).HeightWorldSpace, lowered);
    Move(p0 + Vec2(0.0f, 80.0f));
    EXPECT_FLOAT_EQ(handle.Height(), lowered) << "moves after the release do not drag";
  }
  // Still the single entry from the press: neither the drags nor the release reported an action.
  EXPECT_EQ(actions_.size(), 1u);
}

TEST_F(SculptInputTest, APressThatMissesEveryHandleOrLandsOnTheUiStartsNothing) {
  // Between the middle handle and its neighbour to the right on screen.
  const Vec2 gap = (ScreenPoint(1, 1) + ScreenPoint(0, 1)) * 0.5f;
  Press(gap);
  Move(gap + Vec2(0.0f, 80.0f));
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) EXPECT_FALSE(Handle(column, row).IsDown());
  EXPECT_TRUE(actions_.empty());
  // Ends the first press so that the one on the panel is a new press.
  Release(Vec2(0.0f));

  // A panel over the middle handle catches the press.
  engine::ui::UiEventSystem::Install(*runtime_);
  engine::ui::Canvas& canvas = engine::ui::CreateCanvas(*runtime_, "Canvas");
  engine::ui::CreateImage(canvas.Object(), "Panel", engine::ui::RectDesc::Stretch());
  Step();
  // Confirms that the panel really covers the handle; otherwise the press below could fail for
  // another reason.
  ASSERT_TRUE(IsOverUI(*runtime_, ScreenPoint(1, 1)));
  Press(ScreenPoint(1, 1));
  EXPECT_FALSE(Handle(1, 1).IsDown());
  EXPECT_FALSE(brush_->IsSelecting());
  EXPECT_TRUE(actions_.empty());
}

TEST_F(SculptInputTest, AnotherColliderOnTheHandleLayerInFrontBlocksThePress) {
  // A box on layer 8 between the camera and the middle handle.
  engine::SceneObject& blocker = runtime_->CreateObject("Blocker");
  blocker.SetLayer(8);
  const Vec3 camera = FindMainCamera(*runtime_)->Transform().Position();
  // Half the camera's position is the midpoint of its line to the origin, and the middle handle
  // stands at x 0, z 0, so the 2-unit box lies across the view to it.
  blocker.Transform().SetPosition(camera * 0.5f);
  blocker.AddComponent<engine::BoxCollider>(Vec3(2.0f));
  Step();
  Press(ScreenPoint(1, 1));
  EXPECT_FALSE(Handle(1, 1).IsDown());
  // On another layer the same box is ignored.
  blocker.SetLayer(6);
  // The button is still down from the blocked press, so it is let go before trying again.
  Release(ScreenPoint(1, 1));
  Press(ScreenPoint(1, 1));
  EXPECT_TRUE(Handle(1, 1).IsDown());
}

TEST_F(SculptInputTest, HandlesFadeOutOnAPressAndReturnFiveSecondsAfterIt) {
  TextureHeightController::ChangeState(true);
  // Fading in runs at 1 alpha per second, so ten frames add at most about 0.17.
  Step(10);
  const float shown = Handle(0, 0).OriginalColor().a;
  ASSERT_GT(shown, 0.5f);
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) EXPECT_FLOAT_EQ(Alpha(column, row), shown);

  Press(ScreenPoint(1, 1));
  const double pressedAt = TextureHeightController::LastChange();
  EXPECT_NEAR(pressedAt, now_, 1e-9);
  // Handles that ran before the pressed one in the press frame start fading a frame later.
  Step(30);
  // Alpha falls by 1 per second: 30 frames take off 0.5, and handles that already faded in the
  // press frame have lost 31/60, about 0.517. The tolerance of just over one frame admits both.
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      EXPECT_NEAR(Alpha(column, row), shown - 0.5f, 1.01f * kFrame) << column << ", " << row;
  Step(60);
  EXPECT_FLOAT_EQ(Alpha(2, 2), 0.0f) << "the fade stops at 0";

  {
    SCOPED_TRACE("still hidden just before the 5 s, even while held");
    // Only the real clock jumps; the next frame still lasts 1/60 s. It runs at about 4.92 s after
    // the press, just short of the return.
    now_ = pressedAt + 4.9;
    Step();
    EXPECT_TRUE(Handle(1, 1).IsDown());
    EXPECT_FLOAT_EQ(Alpha(0, 2), 0.0f);
  }
  {
    SCOPED_TRACE("after 5 s of real time they come back at the frame-time rate");
    now_ = pressedAt + 5.05;
    Step(18);
    // All 18 frames run past the 5 s mark, giving 18/60 = 0.3. The jump in real time itself adds
    // no alpha.
    EXPECT_NEAR(Alpha(0, 2), 18.0f * kFrame, 1e-3f);
    Step(120);
    EXPECT_NEAR(Alpha(0, 2), shown, 1e-3f) << "the fade in stops at the material's alpha";
  }
  {
    SCOPED_TRACE("a disabled handle shows nothing at once; enabled again it follows the shared rule");
    TextureHeightController& h = Handle(2, 0);
    h.SetEnabled(false);
    // Read without stepping a frame, so disabling must hide the handle by itself.
    EXPECT_FLOAT_EQ(Alpha(2, 0), 0.0f);
    // Hides the handles again before the handle is enabled; the 30 frames that follow are half a
    // second, far below the 5 s wait.
    TextureHeightController::ChangeState(false);
    h.SetEnabled(true);
    Step(30);
    EXPECT_FLOAT_EQ(Alpha(2, 0), 0.0f) << "hidden by the shared state";
    TextureHeightController::ChangeState(true);
    Step(30);
    // Half a second of fading in gives 0.5 with no 5 s wait first. The earlier check that shown
    // exceeds 0.5 means the material's alpha does not cut this short.
    EXPECT_NEAR(Alpha(2, 0), 0.5f, 1e-3f) << "the stage machine's request shows it at once";
  }
}

}  // namespace
}  // namespace terrain_test
