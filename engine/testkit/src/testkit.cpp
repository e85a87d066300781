/*
 * Builds a runtime on recording haptics, analytics, publisher kit and notification centre objects
 * that the fixture also holds. Stepping then advances it by one fixed frame time. Recorder
 * components write to a log shared by the whole fixture, and Filter narrows such a log by prefix.
 */
#include "engine/testkit/fixture.h"

#include "engine/platform/resources.h"
#include "engine/services/analytics.h"
#include "engine/services/haptics.h"
#include "engine/services/notification_centre.h"
#include "engine/services/publisher_kit.h"

namespace engine::testkit {

// Matches only at the start of a line, since rfind from position 0 cannot look further; an empty
// prefix keeps every line.
CallLog Filter(const CallLog& log, const std::string& prefix) {
  CallLog out;
  for (const auto& line : log)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

EngineFixture::EngineFixture(FixtureDesc desc)
    : haptics_(std::make_shared<services::RecordingHapticsDevice>()),
      analytics_(std::make_shared<services::RecordingAnalyticsBackend>()),
      kit_(std::make_shared<services::RecordingPublisherKit>()),
      centre_(std::make_shared<services::RecordingNotificationCentre>()),
      frameTime_(desc.frameTime) {
  RuntimeDesc rd;
  rd.buildList = std::move(desc.buildList);
  runtime_ = std::make_unique<Runtime>(std::move(rd));
  Runtime& rt = *runtime_;
  services::HapticsService::Install(rt, haptics_);
  services::AnalyticsService::Install(rt, analytics_);
  services::PublisherKitService::Install(rt, kit_);
  services::NotificationCentreService::Install(rt, centre_);
  // A root in desc wins over the environment variable; with neither, the path is empty and no
  // Resources service is set here.
  const std::filesystem::path root =
      !desc.resourceRoot.empty() ? desc.resourceRoot
                                 : std::filesystem::path(NonEmptyVariable(ProcessEnvironment(), "MINIVA_RESOURCES").value_or(""));
  if (!root.empty()) rt.Services().Set(std::make_shared<Resources>(root));
}

EngineFixture::~EngineFixture() = default;

// Zero or a negative n steps nothing.
void EngineFixture::StepFrames(int n) {
  for (int i = 0; i < n; ++i) runtime_->StepFrame(frameTime_);
}

int EngineFixture::StepSeconds(float seconds) { return runtime_->StepSeconds(seconds, frameTime_); }

SceneObject& EngineFixture::RecordedObject(const std::string& name, NodeTransform* parent) {
  SceneObject& o = runtime_->CreateObject(name, parent);
  o.AddComponent<Recorder>(log_, name);
  return o;
}

}  // namespace engine::testkit
