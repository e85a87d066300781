#pragma once
// A tutorial on the engine fixture, laid out as the game lays its own out: one canvas with the
// manager's shared pieces (the dim with its cut-out, the dialog, the OK button) and steps added
// by the test, an in-memory store for the shell's preferences, and a fixed frame time. The
// canvas stays inactive while the test configures it, as a scene being loaded does: Go()
// switches it on, and the components' creation runs then, on their configuration.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/tween.h"
#include "engine/core/log.h"
#include "engine/platform/clock.h"
#include "engine/platform/key_value_store.h"
#include "engine/testkit/fixture.h"
#include "engine/testkit/input_script.h"
#include "engine/ui/builders.h"
#include "engine/ui/event_system.h"
#include "game/shell/shell_services.h"
#include "game/tutorial/action_blocks.h"
#include "game/tutorial/action_sequence.h"
#include "game/tutorial/highlight.h"
#include "game/tutorial/tutorial_manager.h"

namespace tutorialtest {

using engine::Rect;
using engine::SceneObject;
using engine::Vec2;
using engine::ui::RectDesc;
namespace ui = engine::ui;

class TutorialRig {
 public:
  /// A 1080 x 1920 screen, the tutorial canvas at `scale` screen pixels per canvas unit.
  explicit TutorialRig(float frameTime = 0.05f, float scale = 0.5f) : fx(engine::testkit::FixtureDesc{.frameTime = frameTime}) {
    engine::Runtime& rt = fx.Rt();
    rt.App().SetScreenSize(1080, 1920);
    ui::UiEventSystem::Install(rt);
    engine::TweenManager::Of(rt);
    store = std::make_shared<engine::KeyValueStore>();
    Tessarin::Mobile::ShellServices::Install(rt, store, std::make_shared<engine::ManualClock>(engine::ManualClockDesc{}));

    canvas = &ui::CreateCanvas(rt, "TutorialCanvas");
    canvas->settings.scaleMode = ui::ScaleMode::ConstantPixelSize;
    canvas->settings.scaleFactor = scale;
    canvas->Refresh();
    canvas->Object().SetActive(false);
    root = &ui::CreateRect(canvas->Object(), "Tutorial", RectDesc::Stretch()).Object();
    manager = &root->AddComponent<Tutorials::TutorialManager>();

    fadePanel = &ui::CreateRect(*root, "Fade", RectDesc::Stretch());
    dim = &fadePanel->Object().AddComponent<Tutorials::CutOutImage>();
    dim->settings.color = engine::Color(0.0f, 0.0f, 0.0f, 1.0f);
    dim->settings.rayCastTarget = false;
    mask = &ui::CreateRect(*root, "Mask", RectDesc::Stretch());
    dim->settings._hole = mask->HandleAs<ui::RectNode>();
    ui::Image& box = ui::CreateImage(*root, "Dialog", RectDesc::At({0.5f, 0.5f}, {0.0f, 0.0f}, {0.0f, 0.0f}));
    box.settings.rayCastTarget = false;
    dialog = &box.Rect();
    text = &ui::CreateText(box.Object(), "DialogText", RectDesc::Stretch(), "");
    text->settings.rayCastTarget = false;
    ok = &ui::CreateButton(*root, "OkButton", RectDesc::At({0.5f, 0.5f}, {0.0f, 0.0f}, {200.0f, 100.0f}), "OK",
                           engine::Color::White());
    okRect = ok->GetComponent<ui::RectNode>();
    steps = &ui::CreateRect(*root, "Steps", RectDesc::Stretch()).Object();

    manager->settings._fadePanel = fadePanel->HandleAs<ui::RectNode>();
    manager->settings._fadeImage = dim->HandleAs<ui::Graphic>();
    manager->settings._fadeMask = mask->HandleAs<ui::RectNode>();
    manager->settings._dialogBox = dialog->HandleAs<ui::RectNode>();
    manager->settings._dialogText = text->HandleAs<ui::Text>();
    manager->settings._okButton = ok->HandleAs<ui::Button>();
    manager->settings._okButtonTransform = okRect->HandleAs<ui::RectNode>();
  }

  engine::Runtime& Rt() { return fx.Rt(); }

  /// Switches the tutorial's canvas on, as its scene becoming active would.
  void Go() {
    canvas->Object().SetActive(true);
    canvas->Refresh();
  }

  /// A step object under "Steps" with its sequence of type S.
  template <class S>
  S& AddStep(const std::string& name, const RectDesc& rect = RectDesc::At({0.5f, 0.5f}, {0.0f, 300.0f}, {600.0f, 200.0f})) {
    SceneObject& object = ui::CreateRect(*steps, name, rect).Object();
    return object.AddComponent<S>();
  }

  /// A fade block on step's object highlighting target.
  Tutorials::FadeActionBlock& AddFade(engine::Component& step, ui::RectNode& target, float seconds = 0.2f) {
    auto& fade = step.Object().AddComponent<Tutorials::FadeActionBlock>();
    fade.settings._target = target.HandleAs<ui::RectNode>();
    fade.settings._time = seconds;
    return fade;
  }

  /// A fixed highlight rectangle under "Steps".
  ui::RectNode& FixedTarget(const std::string& name, const RectDesc& rect = RectDesc::At({0.5f, 0.5f}, {0.0f, -200.0f}, {300.0f, 160.0f})) {
    return ui::CreateRect(*steps, name, rect);
  }

  /// An ActionSequence step waiting for keys, with a short dialog and a fade over a fixed
  /// rectangle, so that it is valid in a flow and takes a few frames to show and to clear.
  Tutorials::ActionSequence& KeyStep(const std::string& name, std::vector<std::string> keys) {
    auto& step = AddStep<Tutorials::ActionSequence>(name);
    step.settings._actionKeys = std::move(keys);
    auto& dialogBlock = step.Object().AddComponent<Tutorials::DialogActionBlock>();
    dialogBlock.settings._text = name;
    dialogBlock.settings._time = 0.2f;
    AddFade(step, FixedTarget(name + "Target"));
    return step;
  }

  Tutorials::TutorialFlow& Flow(const std::vector<Tutorials::Sequence*>& sequence) {
    auto& flow = root->AddComponent<Tutorials::TutorialFlow>();
    flow.settings._tutorialManager = manager->HandleAs<Tutorials::TutorialManager>();
    for (Tutorials::Sequence* s : sequence) flow.settings._tutorialSequences.push_back(s->HandleAs<Tutorials::Sequence>());
    return flow;
  }

  /// The name of the running step, or "" when idle.
  std::string Current() const {
    const Tutorials::Sequence* s = manager->CurrentSequence();
    return s != nullptr ? s->Object().Name() : std::string();
  }

  /// Steps frames until pred holds, at most maxFrames; true when it held.
  template <class Pred>
  bool StepUntil(Pred pred, int maxFrames = 400) {
    for (int i = 0; i < maxFrames; ++i) {
      if (pred()) return true;
      fx.StepFrames(1);
    }
    return pred();
  }

  engine::LogCapture logs;
  engine::testkit::EngineFixture fx;
  engine::testkit::InputDriver input{fx};
  std::shared_ptr<engine::KeyValueStore> store;
  ui::Canvas* canvas = nullptr;
  SceneObject* root = nullptr;
  SceneObject* steps = nullptr;
  Tutorials::TutorialManager* manager = nullptr;
  ui::RectNode* fadePanel = nullptr;
  Tutorials::CutOutImage* dim = nullptr;
  ui::RectNode* mask = nullptr;
  ui::RectNode* dialog = nullptr;
  ui::Text* text = nullptr;
  ui::Button* ok = nullptr;
  ui::RectNode* okRect = nullptr;
};

inline void ExpectRectNear(const Rect& actual, const Rect& expected, float tol = 0.01f) {
  EXPECT_NEAR(actual.x, expected.x, tol);
  EXPECT_NEAR(actual.y, expected.y, tol);
  EXPECT_NEAR(actual.width, expected.width, tol);
  EXPECT_NEAR(actual.height, expected.height, tol);
}

}  // namespace tutorialtest
