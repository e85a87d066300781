#pragma once
// Shows a tutorial once. The store remembers that the player has been through it
// (PlayerPrefsHandler::TutorialSeen, key "Tutorial::Seen"); the settings screen can clear that,
// and the tutorial then shows in the next level played.

#include "engine/core/runtime.h"
#include "game/tutorial/tutorial_manager.h"

namespace Tutorials {

class FirstTimeTutorial : public engine::ComponentBase<FirstTimeTutorial> {
 public:
  struct Settings {
    /// The flow whose end means the tutorial was seen.
    engine::Ref<TutorialFlow> _flow;
    /// What is switched off at creation when the tutorial was seen already: the object that
    /// holds the flow, its manager and their UI.
    engine::Ref<engine::SceneObject> _tutorial;
  };
  Settings settings;

  FirstTimeTutorial() = default;
  FirstTimeTutorial(const FirstTimeTutorial& other) : ComponentBase(other), settings(other.settings) {}
  void VisitReferences(engine::ReferenceVisitor& v) override { v(settings._flow, settings._tutorial); }

  /// Switches the tutorial off when the store says it was seen.
  void OnCreate() override;
  /// Stores that the tutorial was seen once its flow is over.
  void OnFrame() override;

 private:
  bool _stored = false;
};

}  // namespace Tutorials
