#pragma once
// A component that records its callbacks, for tests that compare callback orders.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/runtime.h"

namespace engine::testkit {

/// The shared log a test reads: one line per callback, "<label>:<callback>".
using CallLog = std::vector<std::string>;

class Recorder : public ComponentBase<Recorder> {
 public:
  Recorder() = default;
  Recorder(std::shared_ptr<CallLog> log, std::string label) : log_(std::move(log)), label_(std::move(label)) {}

  void OnCreate() override { Add("OnCreate"); }
  void OnEnable() override { Add("OnEnable"); }
  void OnFirstFrame() override { Add("OnFirstFrame"); }
  void OnFrame() override { Add("OnFrame"); }
  void OnAfterUpdate() override { Add("OnAfterUpdate"); }
  void OnPhysicsStep() override { Add("OnPhysicsStep"); }
  void OnDisable() override { Add("OnDisable"); }
  void OnDestroy() override { Add("OnDestroy"); }

  const std::string& Label() const { return label_; }
  void SetLabel(std::string label) { label_ = std::move(label); }

 private:
  void Add(const char* what) {
    if (log_) log_->push_back(label_ + ":" + what);
  }
  std::shared_ptr<CallLog> log_;
  std::string label_;
};

/// The entries of log that start with prefix, in order.
CallLog Filter(const CallLog& log, const std::string& prefix);

}  // namespace engine::testkit
