#pragma once
// The engine test fixture: a runtime stepped at a fixed frame time, and helpers
// to build scenes and step frames or seconds.
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/runtime.h"
#include "engine/testkit/recorder.h"

namespace engine::testkit {

struct FixtureDesc {
  std::vector<SceneDef> buildList;
  /// Seconds per stepped frame.
  float frameTime = 1.0f / 60.0f;
};

class EngineFixture {
 public:
  explicit EngineFixture(FixtureDesc desc = {});
  ~EngineFixture();

  Runtime& Rt() { return *runtime_; }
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
  float frameTime_;
  std::shared_ptr<CallLog> log_ = std::make_shared<CallLog>();
};

}  // namespace engine::testkit
