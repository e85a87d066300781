// Copies of UI trees: each component's settings come along, references into the copied tree
// point at the copies, and runtime state (a pressed control, a glide, a text layout) stays
// behind.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/ui/controls.h"
#include "engine/ui/graphic.h"
#include "engine/ui/group.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_list.h"
#include "ui_test_util.h"

namespace engine::ui {
namespace {

using testing::UiFixture;

template <class T>
T& Must(T* p) {
  if (p == nullptr) throw std::runtime_error("expected object is missing");
  return *p;
}
template <class T>
T& Must(const Ref<T>& r) {
  return Must(r.Get());
}

// A panel with a toggle (its target and check graphics inside it) and a scroll list (its
// content inside it), changed from every default that the copy should carry.
struct Panel {
  UiFixture ui;
  RectNode* panel = nullptr;
  Toggle* toggle = nullptr;
  ScrollList* list = nullptr;
  Panel() {
    panel = &CreateRect(ui.Root(), "Panel", RectDesc::At({0, 0}, {20, 40}, {300, 500}));
    panel->SetPivot({0.25f, 0.75f});
    GroupOpacity& group = panel->Object().AddComponent<GroupOpacity>();
    group.settings.alpha = 0.5f;
    group.settings.ignoreParentGroups = true;
    toggle = &CreateToggle(panel->Object(), "Toggle", RectDesc::At({0, 1}, {10, -60}, {50, 50}), "Sound", true);
    toggle->settings.pressedTint = Color(0.1f, 0.2f, 0.3f, 1.0f);
    list = &CreateScrollList(panel->Object(), "List", RectDesc::At({0, 0}, {10, 10}, {200, 300}), Axis::Vertical, 7.0f);
    list->settings.decelerationRate = 0.5f;
    for (int i = 0; i < 6; ++i)
      CreateText(Must(list->settings.content).Object(), "E" + std::to_string(i), RectDesc::At({0, 1}, {0, 0}, {0, 100}),
                 "entry " + std::to_string(i), 30.0f);
    ui.fx.StepFrames(1);
  }
};

TEST(UiCopy, SettingsComeAlongAndReferencesPointIntoTheCopy) {
  Panel p;
  SceneObject& copy = p.ui.fx.Rt().Copy(p.panel->Object(), &p.ui.Root().Transform());
  p.ui.fx.StepFrames(1);

  const RectNode& rect = Must(copy.GetComponent<RectNode>());
  EXPECT_EQ(rect.Pivot(), Vec2(0.25f, 0.75f));
  EXPECT_EQ(rect.SizeOffset(), Vec2(300.0f, 500.0f));
  const GroupOpacity& group = Must(copy.GetComponent<GroupOpacity>());
  EXPECT_EQ(group.settings.alpha, 0.5f);
  EXPECT_TRUE(group.settings.ignoreParentGroups);

  Toggle* toggle = &Must(copy.GetComponentInChildren<Toggle>());
  const ScrollList* list = &Must(copy.GetComponentInChildren<ScrollList>());
  EXPECT_TRUE(toggle->IsOn());
  EXPECT_EQ(toggle->settings.pressedTint, Color(0.1f, 0.2f, 0.3f, 1.0f));
  EXPECT_EQ(list->settings.decelerationRate, 0.5f);
  // Each handle names the copy's own object, never the source's.
  const auto inCopy = [&](const SceneObject& o) {
    for (const NodeTransform* t = &o.Transform(); t != nullptr; t = t->Parent())
      if (&t->Object() == &copy) return true;
    return false;
  };
  EXPECT_TRUE(inCopy(Must(toggle->settings.targetGraphic).Object()));
  EXPECT_TRUE(inCopy(Must(toggle->settings.checkGraphic).Object()));
  EXPECT_TRUE(inCopy(Must(list->settings.content).Object()));
  // The copied layout lays out the copied entries with the source's spacing.
  EXPECT_EQ(Must(Must(list->settings.content).Object().GetComponent<VerticalLayout>()).settings.spacing, 7.0f);
  EXPECT_FLOAT_EQ(list->ScrollRange(), p.list->ScrollRange());
  // Toggling the copy shows and hides the copy's check, not the source's.
  toggle->SetIsOn(false);
  EXPECT_FALSE(Must(toggle->settings.checkGraphic).Object().ActiveFlag());
  EXPECT_TRUE(Must(p.toggle->settings.checkGraphic).Object().ActiveFlag());
}

TEST(UiCopy, RuntimeStateStaysWithTheSource) {
  Panel p;
  // A drag still held on the list.
  const Vec2 start = Must(p.list->Object().GetComponent<RectNode>()).ScreenRect().Center();
  p.ui.input.Press(start);
  p.ui.fx.StepFrames(1);
  for (int i = 1; i <= 4; ++i) {
    p.ui.input.Move(start + Vec2(0.0f, 25.0f * static_cast<float>(i)));
    p.ui.fx.StepFrames(1);
  }
  ASSERT_TRUE(p.list->IsDragging());
  SceneObject& copy = p.ui.fx.Rt().Copy(p.panel->Object(), &p.ui.Root().Transform());
  const ScrollList& list = Must(copy.GetComponentInChildren<ScrollList>());
  EXPECT_FALSE(list.IsDragging());
  EXPECT_EQ(list.Velocity(), 0.0f);
}

}  // namespace
}  // namespace engine::ui
