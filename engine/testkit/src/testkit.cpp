#include "engine/testkit/fixture.h"

namespace engine::testkit {

CallLog Filter(const CallLog& log, const std::string& prefix) {
  CallLog out;
  for (const auto& line : log)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

EngineFixture::EngineFixture(FixtureDesc desc) : frameTime_(desc.frameTime) {
  RuntimeDesc rd;
  rd.buildList = std::move(desc.buildList);
  runtime_ = std::make_unique<Runtime>(std::move(rd));
}

EngineFixture::~EngineFixture() = default;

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
