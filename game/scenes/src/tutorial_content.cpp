#include "game/scenes/tutorial_content.h"

#include <string>
#include <vector>

#include "engine/ui/builders.h"
#include "game/shell/screen_layout.h"
#include "game/tutorial/action_blocks.h"
#include "game/tutorial/action_keys.h"
#include "game/tutorial/anchor_names.h"
#include "game/tutorial/first_time_tutorial.h"
#include "game/tutorial/highlight.h"
#include "game/tutorial/tutorial_manager.h"

namespace Tessarin::Miniva::Scenes {

namespace {

using engine::Color;
using engine::Vec2;
using engine::ui::RectDesc;
namespace ui = engine::ui;
namespace keys = Tutorials::ActionKeys;
namespace anchors = Tutorials::AnchorNames;

constexpr Color kPaper{0.97f, 0.95f, 0.91f, 1.0f};
constexpr Color kInk{0.22f, 0.24f, 0.30f, 1.0f};
constexpr Color kMint{0.42f, 0.76f, 0.66f, 1.0f};
// The dim: a deep blue-grey, so that the pastel scene darkens rather than greys.
constexpr Color kDim{0.07f, 0.09f, 0.14f, 1.0f};
constexpr float kDimAlpha = 0.8f;

// The dialog spans the width (less a margin) just under the stage bar, at a fixed distance
// from the top whatever the screen's shape; the OK button, when a step has one, sits centred
// under it. The button block places the button at the rectangle's pivot less
// (kx * width, ay * height), kx and ay from its minimum anchor (here ay = 1, the top), so the
// pivot is chosen to land the button there.
constexpr float kDialogMargin = 0.06f;
constexpr float kDialogTop = 300.0f;
constexpr float kDialogBottom = 160.0f;
constexpr float kDialogHeight = 180.0f;
constexpr Vec2 kOkSize{280.0f, 110.0f};
constexpr float kOkGap = 12.0f;

RectDesc DialogRect(bool withButton, bool atBottom) {
  RectDesc d;
  d.size = {0.0f, kDialogHeight};
  if (atBottom) {
    // Low on the screen, where a stage without controls leaves room (Done).
    d.anchorMin = {kDialogMargin, 0.0f};
    d.anchorMax = {1.0f - kDialogMargin, 0.0f};
    d.pivot = Vec2(0.5f);
    d.position = Vec2(0.0f, kDialogBottom + 0.5f * kDialogHeight);
    return d;
  }
  d.anchorMin = {kDialogMargin, 1.0f};
  d.anchorMax = {1.0f - kDialogMargin, 1.0f};
  d.pivot = withButton ? Vec2(0.5f + kDialogMargin, 1.0f - (kOkGap + 0.5f * kOkSize.y) / kDialogHeight) : Vec2(0.5f);
  d.position = Vec2(0.0f, -kDialogTop - (1.0f - d.pivot.y) * kDialogHeight);
  return d;
}

struct StepDesc {
  std::string_view name;
  const char* text;
  std::string_view anchor;
  std::vector<std::string> keys;
  /// The key the step's OK button reports; empty: no button.
  std::string okKey;
  /// The dialog low on the screen instead of under the stage bar (no OK button then).
  bool dialogAtBottom = false;
};

std::vector<StepDesc> FirstLevelSteps() {
  auto key = [](std::string_view k) { return std::string(k); };
  return {
      {kTutorialWelcome, "This tray is yours: build a little landscape in it!", anchors::Tray,
       {"ReadWelcome"}, "ReadWelcome"},
      {kTutorialDragHandle, "Drag a handle up or down to raise hills and dig valleys.", anchors::SculptHandle,
       {key(keys::MovedController)}, {}},
      {kTutorialPressNext, "Happy with the ground? Press Next to add water.", anchors::NextButton,
       {key(keys::StartedWater)}, {}},
      {kTutorialPour, "Hold your finger over the tray to pour water, then let go.", anchors::PourArea,
       {key(keys::PouredWater)}, {}},
      {kTutorialSpraySeeds, "Spray seeds where you would like plants to grow.", anchors::SeedSpray,
       {key(keys::SprayedSeeds)}, {}},
      {kTutorialPlaceItem, "Pick something from the list and place it on your landscape.", anchors::ItemsList,
       {key(keys::PlacedItem)}, {}},
      {kTutorialOpenChest, "Tap a chest to open it, then place what was inside.", anchors::RewardChest,
       {key(keys::OpenedChest)}, {}},
      // Low on the screen: the wrap-up's own hint is under the stage bar.
      {kTutorialCloseCover, "All done! Drag the cover down over your finished piece.", anchors::WrapUpCover,
       {key(keys::ClosedCover)}, {}, true},
  };
}

Tutorials::TutorialStep& BuildStep(engine::SceneObject& parent, const StepDesc& desc) {
  const bool withButton = !desc.okKey.empty();
  ui::RectNode& rect = ui::CreateRect(parent, std::string(desc.name), DialogRect(withButton, desc.dialogAtBottom));
  engine::SceneObject& object = rect.Object();
  auto& step = object.AddComponent<Tutorials::TutorialStep>();
  step.settings._actionKeys = desc.keys;

  auto& dialog = object.AddComponent<Tutorials::DialogActionBlock>();
  dialog.settings._text = desc.text;
  dialog.settings._time = 0.6f;

  // The highlight follows the anchor; the fade block opens the cut-out over it.
  ui::RectNode& highlight = ui::CreateRect(object, std::string(desc.name) + "Highlight", RectDesc::At({0.5f, 0.5f}, {0.0f, 0.0f}, {200.0f, 200.0f}));
  auto& target = highlight.Object().AddComponent<Tutorials::TutorialTarget>();
  target.settings._anchor = std::string(desc.anchor);
  auto& fade = object.AddComponent<Tutorials::FadeActionBlock>();
  fade.settings._target = highlight.HandleAs<ui::RectNode>();
  fade.settings._alphaTarget = kDimAlpha;
  fade.settings._time = 0.6f;

  if (withButton) {
    auto& button = object.AddComponent<Tutorials::ButtonActionBlock>();
    button.settings._delay = 0.3f;
    button.settings._time = 0.5f;
    auto& key = object.AddComponent<Tutorials::KeyActionBlock>();
    key.settings._key = desc.okKey;
    button.settings._event.AddListener(key.HandleAs<Tutorials::KeyActionBlock>(), &Tutorials::KeyActionBlock::Complete);
  }
  return step;
}

}  // namespace

Tutorials::TutorialAnchor& AddTutorialAnchor(engine::SceneObject& object, std::string_view name,
                                             std::optional<engine::Bounds> bounds) {
  auto& anchor = object.AddComponent<Tutorials::TutorialAnchor>();
  anchor.settings._name = std::string(name);
  anchor.settings._bounds = bounds;
  return anchor;
}

TutorialParts BuildFirstLevelTutorial(engine::Runtime& rt, engine::Scene& scene) {
  (void)scene;
  TutorialParts parts;
  ui::Canvas& canvas = ui::CreateCanvas(rt, "TutorialCanvas", {.sortingOrder = kTutorialCanvasOrder});
  parts.canvas = canvas.Object().Handle();
  // The tutorial's pieces keep to the screen's safe area, as the stage UI does; the dim alone
  // reaches the screen's edges.
  ui::RectNode& root = ui::CreateRect(canvas.Object(), "Tutorial", RectDesc::Stretch());
  auto& safeArea = root.Object().AddComponent<Mobile::SafeArea>();
  auto& manager = root.Object().AddComponent<Tutorials::TutorialManager>();
  auto& flow = root.Object().AddComponent<Tutorials::TutorialFlow>();
  parts.manager = manager.HandleAs<Tutorials::TutorialManager>();
  parts.flow = flow.HandleAs<Tutorials::TutorialFlow>();

  // The shared pieces, drawn in this order: the dim, the dialog, the OK button. None of them
  // but the button takes a touch, so the tutorial never stands between the player and the game.
  ui::RectNode& fadePanel = ui::CreateRect(root.Object(), "TutorialFade", RectDesc::Stretch());
  auto& stretch = fadePanel.Object().AddComponent<Mobile::SafeAreaStretch>();
  stretch.settings._safeArea = safeArea.HandleAs<Mobile::SafeArea>();
  stretch.settings._stretchArea = Mobile::SafeAreaStretch::Top | Mobile::SafeAreaStretch::Bottom |
                                  Mobile::SafeAreaStretch::Left | Mobile::SafeAreaStretch::Right;
  auto& dim = fadePanel.Object().AddComponent<Tutorials::CutOutImage>();
  dim.settings.color = kDim;
  dim.settings.rayCastTarget = false;
  ui::RectNode& mask = ui::CreateRect(root.Object(), "TutorialMask", RectDesc::Stretch());
  dim.settings._hole = mask.HandleAs<ui::RectNode>();

  ui::Image& dialog = ui::CreateImage(root.Object(), "TutorialDialog", RectDesc::At({0.5f, 0.5f}, {0.0f, 0.0f}, {0.0f, 0.0f}), kPaper);
  dialog.settings.rayCastTarget = false;
  ui::Text& text = ui::CreateText(dialog.Object(), "TutorialDialogText", RectDesc::Stretch(24.0f), "", 50.0f, kInk);
  text.settings.horizontalAlign = ui::HorizontalAlign::Center;
  text.settings.verticalAlign = ui::VerticalAlign::Middle;
  text.settings.rayCastTarget = false;
  ui::Button& ok = ui::CreateButton(root.Object(), "TutorialOkButton", RectDesc::At({0.5f, 0.5f}, {0.0f, 0.0f}, kOkSize), "OK", kMint);

  manager.settings._fadePanel = fadePanel.HandleAs<ui::RectNode>();
  manager.settings._fadeImage = dim.HandleAs<ui::Graphic>();
  manager.settings._fadeMask = mask.HandleAs<ui::RectNode>();
  manager.settings._dialogBox = dialog.Rect().HandleAs<ui::RectNode>();
  manager.settings._dialogText = text.HandleAs<ui::Text>();
  manager.settings._okButton = ok.HandleAs<ui::Button>();
  manager.settings._okButtonTransform = ok.GetComponent<ui::RectNode>()->HandleAs<ui::RectNode>();

  ui::RectNode& steps = ui::CreateRect(root.Object(), "TutorialSteps", RectDesc::Stretch());
  flow.settings._tutorialManager = parts.manager;
  for (const StepDesc& desc : FirstLevelSteps())
    flow.settings._tutorialSequences.push_back(BuildStep(steps.Object(), desc).HandleAs<Tutorials::Sequence>());

  auto& once = canvas.Object().AddComponent<Tutorials::FirstTimeTutorial>();
  once.settings._flow = parts.flow;
  once.settings._tutorial = root.Object().Handle();
  return parts;
}

}  // namespace Tessarin::Miniva::Scenes
