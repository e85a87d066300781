#include "game/shell/plox.h"

#include "engine/core/log.h"
#include "engine/services/analytics.h"
#include "engine/services/publisher_kit.h"
#include "game/shell/preferences.h"

namespace Tessarin {

using engine::services::Task;

namespace {

bool IsConsentError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const engine::services::ConsentCheckError&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

Task PLOXAnalytics::Init() {
  try {
    engine::services::PublisherKitService::Kit().Setup();
    _wasInited = true;
  } catch (const std::exception& e) {
    engine::Log::Error(engine::Str("PLOX Failed to init\n", e.what()));
  }
  return Task::Completed();
}

void PLOXAnalytics::SkipUnlessInited() const {
  if (!_wasInited) engine::Log::Warning("Skipped because not inited");
}

void PLOXGameManager::AnalyticsSetup() { Init(); }

// The set-up outlives nothing it touches: it uses only static services, so its steps may
// resume after the boot component is gone.
void PLOXGameManager::Init() {
  struct Run {
    bool callBase = true;
  };
  auto run = std::make_shared<Run>();

  auto finish = [run] {
    Mobile::AnalyticsManager::RegisterProvider(std::make_shared<PLOXAnalytics>());
    if (run->callBase)
      RunBaseAnalyticsSetup();
    else
      Mobile::AnalyticsManager::Init();
  };
  // A consent refusal leaves the runtime provider out. Any other failure of the runtime's
  // services leaves it out too, with one error line naming it: the providers that did start
  // still run and the buffered events are replayed to them (a failed start must not hold every
  // event of the run in the buffer).
  auto failed = [run](const Task& t) {
    if (!t.IsFailed()) return false;
    run->callBase = false;
    if (!IsConsentError(t.Error()))
      engine::Log::Error(engine::Str("PLOXGameManager._Init: the runtime analytics provider (RuntimeAnalytics) did not start: ",
                                     t.ErrorMessage(), "; going on without it"));
    return true;
  };

  auto& backend = engine::services::AnalyticsService::Backend();
  if (backend.State() != engine::services::OnlineServicesState::Uninitialized) {
    run->callBase = false;
    finish();
    return;
  }
  backend.SetExternalUserId(Mobile::PlayerPrefsHandler::UserId());
  backend.InitializeServices().OnCompleted([finish, failed](const Task& init) {
    if (failed(init)) {
      finish();
      return;
    }
    engine::services::AnalyticsService::Backend().CheckForRequiredConsents().OnCompleted(
        [finish, failed](const Task& consents) {
          (void)failed(consents);
          finish();
        });
  });
}

}  // namespace Tessarin
