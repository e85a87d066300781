#pragma once
// The publisher's kit for mobile services: one set-up call, which may throw. Backends: the
// desktop kit (set-up succeeds, nothing is sent anywhere) and a recording fake. Main thread.

#include <memory>
#include <string>
#include <string_view>

namespace engine {
class Runtime;
}

namespace engine::services {

class PublisherKit {
 public:
  virtual ~PublisherKit() = default;
  /// Sets the kit up; throws std::exception on failure.
  virtual void Setup() = 0;
  virtual bool IsSetUp() const = 0;
  virtual std::string_view BackendName() const = 0;
};

class DesktopPublisherKit final : public PublisherKit {
 public:
  void Setup() override { setUp_ = true; }
  bool IsSetUp() const override { return setUp_; }
  std::string_view BackendName() const override { return "desktop"; }

 private:
  bool setUp_ = false;
};

/// Counts set-up calls; with a failure message set, Setup throws std::runtime_error(message).
class RecordingPublisherKit final : public PublisherKit {
 public:
  void Setup() override;
  bool IsSetUp() const override { return setUp_; }
  std::string_view BackendName() const override { return "recording"; }

  void FailWith(std::string message) { failure_ = std::move(message); }
  int SetupCalls() const { return setupCalls_; }

 private:
  std::string failure_;
  int setupCalls_ = 0;
  bool setUp_ = false;
};

/// The kit the game uses: a service of the runtime. The program installs one at start (the
/// desktop kit; tests a RecordingPublisherKit); when a runtime has none, the first call logs
/// one error line naming it and the runtime uses a DesktopPublisherKit from then on.
class PublisherKitService {
 public:
  /// The kit of Runtime::Current().
  static PublisherKit& Kit();
  static PublisherKit& Kit(Runtime& runtime);
  /// Makes kit runtime's publisher kit (null removes it).
  static void Install(Runtime& runtime, std::shared_ptr<PublisherKit> kit);
};

}  // namespace engine::services
