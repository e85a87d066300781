#pragma once
// The runtime's online services and analytics service: an initialisation state, an
// external user id, an asynchronous initialisation, an asynchronous consent check and
// custom events with ordered parameters. Backends: a desktop one that appends each event
// as one JSON line to <data>/analytics/events.jsonl, a null one that drops events, and a
// recording fake for tests. Main thread only.

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/services/task.h"

namespace engine {
class Clock;
class DataDirectory;
class Runtime;
}  // namespace engine

namespace engine::services {

/// Parameters of one custom event, in the order they were added.
using EventParameters = nlohmann::ordered_json;

enum class OnlineServicesState { Uninitialized, Initializing, Initialized };

/// The consent check refused analytics (the player did not consent, or the check could not
/// be made); callers treat it apart from other failures.
class ConsentCheckError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class AnalyticsBackend {
 public:
  virtual ~AnalyticsBackend() = default;
  virtual OnlineServicesState State() const = 0;
  /// The id events are attributed to; set before InitializeServices.
  virtual void SetExternalUserId(std::string userId) = 0;
  virtual const std::string& ExternalUserId() const = 0;
  /// Brings the online services up; the state is Initialized once the task succeeded.
  virtual Task InitializeServices() = 0;
  /// Checks the analytics consents; fails with ConsentCheckError when they are refused.
  virtual Task CheckForRequiredConsents() = 0;
  /// Sends one custom event. parameters is an object (or null for none).
  virtual void CustomData(std::string_view eventName, const EventParameters& parameters) = 0;
  /// "file", "null" or "recording": for logs and tests.
  virtual std::string_view BackendName() const = 0;
};

/// Shared by the backends below: the state machine of initialisation and the user id.
class BasicAnalyticsBackend : public AnalyticsBackend {
 public:
  OnlineServicesState State() const override { return state_; }
  void SetExternalUserId(std::string userId) override { userId_ = std::move(userId); }
  const std::string& ExternalUserId() const override { return userId_; }
  /// Succeeds at once.
  Task InitializeServices() override;
  /// Succeeds at once.
  Task CheckForRequiredConsents() override { return Task::Completed(); }

 protected:
  OnlineServicesState state_ = OnlineServicesState::Uninitialized;
  std::string userId_;
};

/// Drops every event.
class NullAnalyticsBackend final : public BasicAnalyticsBackend {
 public:
  void CustomData(std::string_view, const EventParameters&) override {}
  std::string_view BackendName() const override { return "null"; }
};

/// Appends {"name": ..., "parameters": {...}, "time": "<UTC ISO-8601>"} per event, one
/// line each, to a file; the folder is created. A write failure logs one error line per
/// failed event and the game goes on.
class FileAnalyticsBackend final : public BasicAnalyticsBackend {
 public:
  /// clock stamps the events and must outlive the backend.
  FileAnalyticsBackend(std::filesystem::path file, const Clock& clock);
  /// <data>/analytics/events.jsonl.
  static std::filesystem::path DefaultFile(const DataDirectory& data);

  void CustomData(std::string_view eventName, const EventParameters& parameters) override;
  std::string_view BackendName() const override { return "file"; }
  const std::filesystem::path& File() const { return file_; }

 private:
  std::filesystem::path file_;
  const Clock* clock_;
};

/// Records events and lets a test decide how initialisation and the consent check end:
/// at once (the default), or held pending until Complete... is called, or failed.
class RecordingAnalyticsBackend final : public AnalyticsBackend {
 public:
  struct Event {
    std::string name;
    EventParameters parameters;
  };
  enum class Outcome { Succeed, Hold, FailConsent, FailOther };

  OnlineServicesState State() const override { return state_; }
  void SetExternalUserId(std::string userId) override { userId_ = std::move(userId); }
  const std::string& ExternalUserId() const override { return userId_; }
  Task InitializeServices() override;
  Task CheckForRequiredConsents() override;
  void CustomData(std::string_view eventName, const EventParameters& parameters) override;
  std::string_view BackendName() const override { return "recording"; }

  void SetInitializeOutcome(Outcome o) { initOutcome_ = o; }
  void SetConsentOutcome(Outcome o) { consentOutcome_ = o; }
  /// As if something else had brought the services up.
  void SetState(OnlineServicesState s) { state_ = s; }
  /// Ends held calls successfully.
  void CompleteInitialize();
  void CompleteConsentCheck();
  /// Ends a held initialisation with an error other than a consent refusal.
  void FailInitialize(std::string message);

  int InitializeCalls() const { return initializeCalls_; }
  int ConsentChecks() const { return consentChecks_; }
  const std::vector<Event>& Events() const { return events_; }
  std::vector<std::string> EventNames() const;
  void Clear() { events_.clear(); }

 private:
  Task Start(Outcome outcome, TaskSource& held, bool isInit);
  OnlineServicesState state_ = OnlineServicesState::Uninitialized;
  std::string userId_;
  Outcome initOutcome_ = Outcome::Succeed;
  Outcome consentOutcome_ = Outcome::Succeed;
  TaskSource heldInit_, heldConsent_;
  int initializeCalls_ = 0;
  int consentChecks_ = 0;
  std::vector<Event> events_;
};

/// The backend the game's analytics use: a service of the runtime. The program installs one
/// at start (tests a RecordingAnalyticsBackend); when a runtime has none, the first call logs
/// one error line naming it and the runtime drops events (a NullAnalyticsBackend) from then on.
class AnalyticsService {
 public:
  /// The backend of Runtime::Current().
  static AnalyticsBackend& Backend();
  static AnalyticsBackend& Backend(Runtime& runtime);
  /// Makes backend runtime's analytics backend (null removes it).
  static void Install(Runtime& runtime, std::shared_ptr<AnalyticsBackend> backend);
};

}  // namespace engine::services
