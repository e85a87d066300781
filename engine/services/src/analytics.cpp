/*
 * Writes analytics events to a JSON-lines file, or keeps them in a recording double whose start-up
 * and consent results a test chooses. The file backend opens and closes its file for each event,
 * so it keeps no stream between calls. In the recording backend both asynchronous calls go through
 * Start, and a held call stays pending until the matching Complete or Fail call ends its task.
 * AnalyticsService finds the backend installed in a runtime and puts in a NullAnalyticsBackend
 * when there is none.
 */
#include "engine/services/analytics.h"

#include <chrono>
#include <cstdio>
#include <fstream>

#include "engine/core/log.h"
#include "engine/platform/clock.h"
#include "engine/platform/data_directory.h"
#include "runtime_service.h"

namespace engine::services {

namespace {

// Offset 0 gives UTC, which the trailing Z states. Fields are zero-padded, so 5 March 2024,
// 07:08:09 and 40 ms becomes 2024-03-05T07:08:09.040Z.
std::string IsoUtc(TimePoint moment) {
  const DateTime d = ToDateTimeAtOffset(moment, 0);
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", d.year, d.month, d.day, d.hour, d.minute,
                d.second, d.millisecond);
  return buffer;
}

}  // namespace

Task BasicAnalyticsBackend::InitializeServices() {
  state_ = OnlineServicesState::Initialized;
  return Task::Completed();
}

// Only the address of the clock is kept, so the clock must outlive this backend.
FileAnalyticsBackend::FileAnalyticsBackend(std::filesystem::path file, const Clock& clock)
    : file_(std::move(file)), clock_(&clock) {}

std::filesystem::path FileAnalyticsBackend::DefaultFile(const DataDirectory& data) {
  return data.File("analytics", "events.jsonl");
}

void FileAnalyticsBackend::CustomData(std::string_view eventName, const EventParameters& parameters) {
  EventParameters line = EventParameters::object();
  line["name"] = std::string(eventName);
  line["parameters"] = parameters.is_null() ? EventParameters::object() : parameters;
  line["time"] = IsoUtc(clock_->Now());
  std::error_code ec;
  // The error code is dropped: if the directory is still missing, the open below fails and that is
  // logged.
  if (file_.has_parent_path()) std::filesystem::create_directories(file_.parent_path(), ec);
  std::ofstream out(file_, std::ios::app | std::ios::binary);
  // Replacement of invalid UTF-8 keeps one bad parameter from losing the whole event.
  if (out) out << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  if (!out) Log::Error(Str("analytics: cannot append event '", eventName, "' to ", file_.string()));
}

// Only initialization moves state_; a failed outcome leaves it as it was, and a consent check does
// not touch it.
Task RecordingAnalyticsBackend::Start(Outcome outcome, TaskSource& held, bool isInit) {
  switch (outcome) {
    case Outcome::Succeed:
      if (isInit) state_ = OnlineServicesState::Initialized;
      return Task::Completed();
    case Outcome::Hold:
      // Each held call gets a new source, since a finished one would ignore its next completion.
      held = TaskSource();
      if (isInit) state_ = OnlineServicesState::Initializing;
      return held.GetTask();
    case Outcome::FailConsent:
      return Task::FromError(std::make_exception_ptr(ConsentCheckError("consent refused")));
    case Outcome::FailOther:
      return Task::FromError(std::make_exception_ptr(std::runtime_error("service unreachable")));
  }
  return Task::Completed();
}

Task RecordingAnalyticsBackend::InitializeServices() {
  ++initializeCalls_;
  return Start(initOutcome_, heldInit_, true);
}

Task RecordingAnalyticsBackend::CheckForRequiredConsents() {
  ++consentChecks_;
  return Start(consentOutcome_, heldConsent_, false);
}

void RecordingAnalyticsBackend::CompleteInitialize() {
  // Set before the task completes, because continuations run inside SetResult and may read the
  // state.
  state_ = OnlineServicesState::Initialized;
  heldInit_.SetResult();
}

void RecordingAnalyticsBackend::CompleteConsentCheck() { heldConsent_.SetResult(); }

void RecordingAnalyticsBackend::FailInitialize(std::string message) {
  state_ = OnlineServicesState::Uninitialized;
  heldInit_.SetError(std::make_exception_ptr(std::runtime_error(std::move(message))));
}

void RecordingAnalyticsBackend::CustomData(std::string_view eventName, const EventParameters& parameters) {
  events_.push_back({std::string(eventName), parameters});
}

std::vector<std::string> RecordingAnalyticsBackend::EventNames() const {
  std::vector<std::string> names;
  for (const auto& e : events_) names.push_back(e.name);
  return names;
}

AnalyticsBackend& AnalyticsService::Backend() {
  return detail::CurrentService<AnalyticsBackend, NullAnalyticsBackend>("AnalyticsService::Backend()");
}

AnalyticsBackend& AnalyticsService::Backend(Runtime& runtime) {
  return detail::RuntimeService<AnalyticsBackend, NullAnalyticsBackend>(runtime, "AnalyticsService::Backend()");
}

void AnalyticsService::Install(Runtime& runtime, std::shared_ptr<AnalyticsBackend> backend) {
  runtime.Services().Set<AnalyticsBackend>(std::move(backend));
}

}  // namespace engine::services
