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
  // Consent refusals leave the runtime provider out; any other failure ends the set-up
  // before anything is registered, as an unhandled error of the asynchronous start.
  auto failed = [run](const Task& t) {
    if (!t.IsFailed()) return false;
    if (IsConsentError(t.Error())) {
      run->callBase = false;
      return false;
    }
    engine::Log::Error(engine::Str("PLOXGameManager._Init: unhandled error: ", t.ErrorMessage()));
    return true;
  };

  auto& backend = engine::services::AnalyticsService::Backend();
  if (backend.State() != engine::services::OnlineServicesState::Uninitialized) {
    run->callBase = false;
    finish();
    return;
  }
  backend.SetExternalUserId(Mobile::PlayerPrefsHandler::UserId());
  backend.InitializeServices().OnCompleted([run, finish, failed](const Task& init) {
    if (failed(init)) return;
    if (init.IsFailed()) {
      finish();
      return;
    }
    engine::services::AnalyticsService::Backend().CheckForRequiredConsents().OnCompleted(
        [finish, failed](const Task& consents) {
          if (failed(consents)) return;
          finish();
        });
  });
}

}  // namespace Tessarin
