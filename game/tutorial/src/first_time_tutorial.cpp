/*
 * Hides the tutorial at creation if the stored preference says it was seen, and otherwise stores
 * that preference once the flow is over.
 */
#include "game/tutorial/first_time_tutorial.h"

#include "engine/core/log.h"
#include "game/shell/preferences.h"

namespace Tutorials {

using Tessarin::Mobile::PlayerPrefsHandler;

void FirstTimeTutorial::OnCreate() {
  if (!PlayerPrefsHandler::TutorialSeen()) return;
  _stored = true;
  if (engine::SceneObject* tutorial = settings._tutorial.Get(); tutorial != nullptr && tutorial->ActiveFlag())
    tutorial->SetActive(false);
}

void FirstTimeTutorial::OnFrame() {
  if (_stored) return;
  const TutorialFlow* flow = settings._flow.Get();
  // A flow that disabled itself over a bad configuration is not counted as seen.
  if (flow == nullptr || !flow->Enabled() || !flow->IsOver()) return;
  _stored = true;
  PlayerPrefsHandler::SetTutorialSeen(true);
  engine::Log::Info("FirstTimeTutorial: the tutorial was seen; it will not show again");
}

}  // namespace Tutorials
