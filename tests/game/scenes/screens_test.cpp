// Every control of the game's screens, at every supported window size, is on the screen, does
// not overlap another control of its screen, and takes a press at its centre: the control the
// UI ray cast finds there is the control itself (or one of its own children).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "engine/ui/canvas.h"
#include "engine/ui/controls.h"
#include "engine/ui/event_system.h"
#include "engine/ui/pointer.h"
#include "engine/ui/rect_node.h"
#include "game/level/stage_manager.h"
#include "game/shell/boot.h"
#include "game/shell/settings_ui.h"
#include "shell_test_support.h"

namespace {

using engine::Rect;
using engine::SceneObject;
using engine::Vec2;
namespace ui = engine::ui;
using Tessarin::Miniva::StageManager;

struct Size {
  int width, height;
  const char* what;
};
constexpr Size kSizes[] = {
    {540, 960, "phone 9:16"},
    {1080, 2340, "tall phone 9:19.5"},
    {720, 1280, "phone 9:16, larger"},
    {1536, 2048, "tablet 3:4"},
    {1280, 720, "landscape window"},
};

// Anything that takes a click: buttons, toggles, the settings rows, pointer-event targets.
bool IsControl(const SceneObject& o) {
  for (ui::PointerTarget* target : o.GetComponents<ui::PointerTarget>())
    if (target->HandlesPointer(ui::PointerEventKind::Click)) return true;
  return false;
}

bool IsWithin(const SceneObject& o, const SceneObject& ancestor) {
  for (const engine::NodeTransform* t = &o.Transform(); t != nullptr; t = t->Parent())
    if (&t->Object() == &ancestor) return true;
  return false;
}

void Collect(SceneObject& o, std::vector<SceneObject*>& out) {
  if (!o.ActiveInTree()) return;
  if (IsControl(o)) out.push_back(&o);
  for (engine::NodeTransform* c : o.Transform().Children()) Collect(c->Object(), out);
}

class Screens : public shelltest::ShellServicesTest {
 protected:
  /// The controls of the top-most active root canvas that has any: what the player sees now.
  std::vector<SceneObject*> CurrentScreen() {
    ui::Canvas* top = nullptr;
    std::vector<SceneObject*> controls;
    for (ui::Canvas* canvas : Rt().FindAllByType<ui::Canvas>()) {
      if (!canvas->IsRoot() || !canvas->Object().ActiveInTree()) continue;
      std::vector<SceneObject*> found;
      Collect(canvas->Object(), found);
      if (found.empty()) continue;
      if (top == nullptr || canvas->settings.sortingOrder > top->settings.sortingOrder) {
        top = canvas;
        controls = found;
      }
    }
    return controls;
  }

  void ExpectPressable(const char* screen, const Size& size) {
    SCOPED_TRACE(std::string(screen) + " at " + size.what);
    ui::UpdateAllLayouts(Rt());
    const std::vector<SceneObject*> controls = CurrentScreen();
    EXPECT_FALSE(controls.empty());
    const Rect window{0, 0, static_cast<float>(size.width), static_cast<float>(size.height)};
    std::vector<Rect> rects;
    for (SceneObject* control : controls) {
      SCOPED_TRACE(control->Name());
      const auto* rect = control->GetComponent<ui::RectNode>();
      ASSERT_NE(rect, nullptr);
      const Rect r = rect->ScreenRect();
      EXPECT_TRUE(r.x >= window.x && r.y >= window.y && r.x + r.width <= window.width && r.y + r.height <= window.height)
          << "on the screen: " << r.x << "," << r.y << " " << r.width << "x" << r.height;
      const auto hits = ui::CastRayAll(Rt(), r.Center());
      ASSERT_FALSE(hits.empty()) << "nothing under its centre";
      EXPECT_TRUE(IsWithin(*hits.front().object, *control))
          << "a press at its centre reaches '" << hits.front().object->Name() << "'";
      for (std::size_t i = 0; i < rects.size(); ++i) {
        const Rect& o = rects[i];
        const bool overlap = r.x < o.x + o.width && o.x < r.x + r.width && r.y < o.y + o.height && o.y < r.y + r.height;
        EXPECT_FALSE(overlap) << "overlaps '" << controls[i]->Name() << "'";
      }
      rects.push_back(r);
    }
  }

  /// The two named rectangles lie side by side, left before right, without overlapping.
  void ExpectBeside(const char* left, const char* right) {
    const auto* a = Rt().FindObjectByName(left);
    const auto* b = Rt().FindObjectByName(right);
    ASSERT_TRUE(a != nullptr && b != nullptr);
    const Rect ra = a->GetComponent<ui::RectNode>()->ScreenRect();
    const Rect rb = b->GetComponent<ui::RectNode>()->ScreenRect();
    EXPECT_LE(ra.x + ra.width, rb.x) << right << " starts inside " << left;
    EXPECT_GT(std::min(ra.y + ra.height, rb.y + rb.height), std::max(ra.y, rb.y)) << "on the same line";
  }

  bool Settled() { return !Tessarin::Mobile::FadeUI::IsFading() && !Tessarin::Mobile::LevelLoader::IsLoading(); }
};

TEST_F(Screens, EveryControlTakesAPressAtItsCentreAtEverySize) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(size.what);
    Game();
    Rt().App().SetScreenSize(size.width, size.height);
    Rt().Scenes().LoadImmediate(0);
    ASSERT_TRUE(StepUntil([&] { return Settled() && Rt().FindObjectByName("PlayButton") != nullptr; }));
    fixture->StepSeconds(1.5f);  // the cover lifts 0.1 s after the scene is active, over 1 s
    ExpectPressable("menu", size);
    ExpectBeside("CoinIcon", "CoinsLabel");

    auto* settings = Rt().FindByType<Tessarin::Mobile::SettingsUI>(true);
    ASSERT_NE(settings, nullptr);
    settings->Open();
    fixture->StepSeconds(1.0f);
    ExpectPressable("settings", size);
    settings->Close();
    fixture->StepSeconds(1.0f);

    auto* quit = Rt().FindByType<Tessarin::Mobile::QuitUI>(true);
    ASSERT_NE(quit, nullptr);
    quit->Open();
    fixture->StepSeconds(0.5f);
    ExpectPressable("quit dialog", size);
    quit->Close();
    fixture->StepSeconds(0.5f);

    Tessarin::Mobile::LevelLoader::LoadLevel(2);
    ASSERT_TRUE(StepUntil([&] { return Settled() && Rt().FindByType<StageManager>() != nullptr; }));
    auto* stages = Rt().FindByType<StageManager>();
    ASSERT_NE(stages, nullptr);
    fixture->StepSeconds(1.5f);
    for (const char* stage : {"Building", "Water", "Plant", "Items"}) {
      fixture->StepSeconds(0.5f);
      ExpectPressable(stage, size);
      stages->NextStage();
    }
    // In Done the player drags the cover down over the piece; no control is shown.
    fixture->StepSeconds(0.5f);
    ui::UpdateAllLayouts(Rt());
    EXPECT_TRUE(CurrentScreen().empty()) << "a control in Done";
  }
}

// With a saved piece the menu has one control more, Continue, which fits beside the others.
TEST_F(Screens, TheMenuWithASavedPieceFitsEverySize) {
  for (const Size& size : kSizes) {
    SCOPED_TRACE(size.what);
    std::ofstream(dataDir / "Piece.json") << "{}";
    Game();
    Rt().App().SetScreenSize(size.width, size.height);
    Rt().Scenes().LoadImmediate(0);
    ASSERT_TRUE(StepUntil([&] { return Settled() && Rt().FindObjectByName("PlayButton") != nullptr; }));
    fixture->StepSeconds(1.5f);
    ASSERT_NE(Rt().FindObjectByName("MenuContinueButton"), nullptr);
    ExpectPressable("menu with a saved piece", size);
  }
}

}  // namespace
