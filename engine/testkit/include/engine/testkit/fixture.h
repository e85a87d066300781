#pragma once
// The engine test fixture: a runtime stepped at a fixed frame time, and helpers
// to build scenes and step frames or seconds.
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/testkit/recorder.h"

namespace engine::services {
class RecordingHapticsDevice;
class RecordingAnalyticsBackend;
class RecordingPublisherKit;
class RecordingNotificationCentre;
}  // namespace engine::services

namespace engine::testkit {

struct FixtureDesc {
  std::vector<SceneDef> buildList;
  /// Seconds per stepped frame.
  float frameTime = 1.0f / 60.0f;
  /// The root of the runtime's engine::Resources; empty: $MINIVA_RESOURCES (which CTest sets
  /// for every test), and no Resources when that is not set either.
  std::filesystem::path resourceRoot;
};

/// A fresh runtime whose services are test doubles: recording fakes of the device services
/// (haptics, analytics, publisher kit, notification centre), the resources of the source tree
/// and the shared random generator at seed 0. A test replaces any of them with
/// Rt().Services() or the services' Install calls before it needs them.
class EngineFixture {
 public:
  explicit EngineFixture(FixtureDesc desc = {});
  ~EngineFixture();

  Runtime& Rt() { return *runtime_; }
  services::RecordingHapticsDevice& Haptics() const { return *haptics_; }
  services::RecordingAnalyticsBackend& Analytics() const { return *analytics_; }
  services::RecordingPublisherKit& PublisherKit() const { return *kit_; }
  services::RecordingNotificationCentre& Notifications() const { return *centre_; }
  void StepFrames(int n);
  /// Steps frames of the fixture's frame time until `seconds` have passed.
  int StepSeconds(float seconds);
  void SetFrameTime(float seconds) { frameTime_ = seconds; }
  float FrameTime() const { return frameTime_; }

  /// A live object with a Recorder labelled as the object.
  SceneObject& RecordedObject(const std::string& name, NodeTransform* parent = nullptr);
  const std::shared_ptr<CallLog>& Log() const { return log_; }

 private:
  std::unique_ptr<Runtime> runtime_;
  std::shared_ptr<services::RecordingHapticsDevice> haptics_;
  std::shared_ptr<services::RecordingAnalyticsBackend> analytics_;
  std::shared_ptr<services::RecordingPublisherKit> kit_;
  std::shared_ptr<services::RecordingNotificationCentre> centre_;
  float frameTime_;
  std::shared_ptr<CallLog> log_ = std::make_shared<CallLog>();
};

}  // namespace engine::testkit
