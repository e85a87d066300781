#pragma once
// Shared by the shell and level tests: every device service replaced by its recording fake,
// an in-memory preference store, a manual clock, the repository's resources, and the game's
// build list on the engine fixture.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/audio/audio_mixer.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/platform/clock.h"
#include "engine/platform/data_directory.h"
#include "engine/platform/key_value_store.h"
#include "engine/platform/random.h"
#include "engine/platform/resources.h"
#include "engine/services/analytics.h"
#include "engine/services/haptics.h"
#include "engine/services/notification_centre.h"
#include "engine/services/publisher_kit.h"
#include "engine/testkit/fixture.h"
#include "game/scenes/build_list.h"
#include "game/shell/shell_services.h"

namespace shelltest {

/// *p, or a test failure (by exception) when p is null.
template <class T>
T& Must(T* p) {
  if (p == nullptr) throw std::runtime_error("expected object is missing");
  return *p;
}
template <class T>
T& Must(const engine::Ref<T>& r) {
  return Must(r.Get());
}

/// 2024-03-09 15:00:00 local time (UTC+1).
inline engine::ManualClockDesc SaturdayAfternoon() {
  engine::ManualClockDesc d;
  d.utcOffsetMinutes = 60;
  d.now = engine::FromDateTimeAtOffset(engine::DateTime{2024, 3, 9, 15, 0, 0, 0}, 60);
  return d;
}

class ShellServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store = std::make_shared<engine::KeyValueStore>();
    clock = std::make_shared<engine::ManualClock>(SaturdayAfternoon());
    haptics = std::make_shared<engine::services::RecordingHapticsDevice>();
    analytics = std::make_shared<engine::services::RecordingAnalyticsBackend>();
    kit = std::make_shared<engine::services::RecordingPublisherKit>();
    centre = std::make_shared<engine::services::RecordingNotificationCentre>();
    mixer = std::make_shared<engine::AudioMixer>(engine::AudioFormat{});
    static std::atomic<int> counter{0};
    dataDir = std::filesystem::temp_directory_path() /
              ("miniva-shell-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dataDir);
    std::filesystem::create_directories(dataDir);
    NewRun();
  }

  void TearDown() override {
    fixture.reset();
    base.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dataDir, ignored);
  }

  /// A later run of the program on the same device: a fresh base runtime (a fresh shell, with
  /// nothing registered or loaded) over the same store, clock and device fakes.
  void NewRun() {
    base.reset();
    base = std::make_unique<engine::Runtime>();
    base->Services().Set(std::make_shared<engine::Resources>(MINIVA_RESOURCE_ROOT));
    InstallServices(*base);
  }

  /// The test's store, clock, fakes, data directory and random seed as rt's services.
  void InstallServices(engine::Runtime& rt) {
    Tessarin::Mobile::ShellServices::Install(rt, store, clock);
    rt.Services().Set(std::make_shared<engine::DataDirectory>(dataDir));
    engine::services::HapticsService::Install(rt, haptics);
    engine::services::AnalyticsService::Install(rt, analytics);
    engine::services::PublisherKitService::Install(rt, kit);
    engine::services::NotificationCentreService::Install(rt, centre);
    engine::Random::ResetShared(rt, 7);
  }

  /// Data assets from root for the current runtime.
  static void UseResources(const std::filesystem::path& root) {
    engine::Runtime::Current()->Services().Set(std::make_shared<engine::Resources>(root));
  }

  /// The game's scenes on a fixture stepping 1/60 s frames.
  engine::testkit::EngineFixture& Game(Tessarin::Miniva::Scenes::MinivaBuildOptions options = {}) {
    if (!options.mixer) options.mixer = mixer;
    engine::testkit::FixtureDesc desc;
    desc.buildList = Tessarin::Miniva::Scenes::MinivaBuildList(std::move(options));
    fixture = std::make_unique<engine::testkit::EngineFixture>(std::move(desc));
    InstallServices(fixture->Rt());
    return *fixture;
  }

  engine::Runtime& Rt() { return fixture->Rt(); }

  /// Steps frames until pred holds, at most maxFrames; true when it held.
  template <class Pred>
  bool StepUntil(Pred pred, int maxFrames = 600) {
    for (int i = 0; i < maxFrames; ++i) {
      if (pred()) return true;
      fixture->StepFrames(1);
    }
    return pred();
  }

  float MixVolume() const {
    float v = 1234.0f;
    mixer->GetFloat("Volume", v);
    return v;
  }

  engine::LogCapture logs;
  std::shared_ptr<engine::KeyValueStore> store;
  std::shared_ptr<engine::ManualClock> clock;
  std::shared_ptr<engine::services::RecordingHapticsDevice> haptics;
  std::shared_ptr<engine::services::RecordingAnalyticsBackend> analytics;
  std::shared_ptr<engine::services::RecordingPublisherKit> kit;
  std::shared_ptr<engine::services::RecordingNotificationCentre> centre;
  std::shared_ptr<engine::AudioMixer> mixer;
  /// The data directory of the test's runs (removed after the test), where the saved piece goes.
  std::filesystem::path dataDir;
  /// The runtime of tests that build no scenes; a Game() fixture's runtime stands above it
  /// (it is Runtime::Current() while it lives).
  std::unique_ptr<engine::Runtime> base;
  std::unique_ptr<engine::testkit::EngineFixture> fixture;
};

}  // namespace shelltest
