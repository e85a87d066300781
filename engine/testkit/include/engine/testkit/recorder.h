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
  struct Settings {
    /// Where the lines go; null: nowhere.
    std::shared_ptr<CallLog> log;
    std::string label;
  };
  Settings settings;

  Recorder() = default;
  Recorder(std::shared_ptr<CallLog> log, std::string label) { settings = {std::move(log), std::move(label)}; }
  Recorder(const Recorder& other) = default;

  void OnCreate() override { Add("OnCreate"); }
  void OnEnable() override { Add("OnEnable"); }
  void OnFirstFrame() override { Add("OnFirstFrame"); }
  void OnFrame() override { Add("OnFrame"); }
  void OnAfterUpdate() override { Add("OnAfterUpdate"); }
  void OnPhysicsStep() override { Add("OnPhysicsStep"); }
  void OnDisable() override { Add("OnDisable"); }
  void OnDestroy() override { Add("OnDestroy"); }

  const std::string& Label() const { return settings.label; }
  void SetLabel(std::string label) { settings.label = std::move(label); }

 private:
  void Add(const char* what) {
    if (settings.log) settings.log->push_back(settings.label + ":" + what);
  }
};

/// The entries of log that start with prefix, in order.
CallLog Filter(const CallLog& log, const std::string& prefix);

}  // namespace engine::testkit
