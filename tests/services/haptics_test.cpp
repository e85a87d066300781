/*
 * Covers the parts of the device services that need no hardware: the recording fake, the
 * conversion of presets and constant effects into rumble values, and the lookup of services
 * through the current runtime. The lookup tests install fakes in one runtime, make another
 * current, and then check both which object received the calls and how many error lines were
 * logged. Their nested scopes matter, because a runtime's lifetime decides which one the static
 * calls reach.
 */
#include "engine/services/haptics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/services/analytics.h"
#include "engine/services/notification_centre.h"
#include "engine/services/publisher_kit.h"

namespace engine::services {
namespace {

using Call = RecordingHapticsDevice::Call;

TEST(HapticsFake, RecordsEveryCallInOrderWithItsArguments) {
  RecordingHapticsDevice fake;
  // The calls go through the base interface, as engine code would make them, while the recorded
  // list is read from the fake itself.
  HapticsDevice& device = fake;
  device.PlayPreset(HapticPreset::Success);
  device.PlayPreset(HapticPreset::LightImpact);
  device.PlayConstant(0.156f, 0.1f, 2.0f);
  device.Vibrate();
  device.PlayPreset(HapticPreset::LightImpact);
  const std::vector<Call> expected = {
      RecordingHapticsDevice::PresetCall(HapticPreset::Success),
      RecordingHapticsDevice::PresetCall(HapticPreset::LightImpact),
      RecordingHapticsDevice::ConstantCall(0.156f, 0.1f, 2.0f),
      RecordingHapticsDevice::VibrateCall(),
      RecordingHapticsDevice::PresetCall(HapticPreset::LightImpact),
  };
  EXPECT_EQ(fake.Calls(), expected);
  fake.Clear();
  EXPECT_TRUE(fake.Calls().empty());
}

constexpr HapticPreset kPresets[] = {
    HapticPreset::Selection,    HapticPreset::Success,     HapticPreset::Failure,
    HapticPreset::Warning,      HapticPreset::LightImpact, HapticPreset::MediumImpact,
    HapticPreset::HeavyImpact,  HapticPreset::SoftImpact,  HapticPreset::RigidImpact,
};

TEST(HapticsPresets, EachIsAShortFeltRumbleWithItsOwnNameAndCharacter) {
  for (HapticPreset p : kPresets) {
    SCOPED_TRACE(HapticPresetName(p));
    const Rumble r = PresetRumble(p);
    // The larger of the two motors is tested, so a preset may leave one motor at rest but not
    // both.
    EXPECT_GT(std::max(r.lowFrequency, r.highFrequency), 0.0f);
    EXPECT_LE(std::max(r.lowFrequency, r.highFrequency), 1.0f);
    EXPECT_GT(r.seconds, 0.0f);
    EXPECT_LE(r.seconds, 0.3f);
    EXPECT_FALSE(HapticPresetName(p).empty());
  }
  // The sum of both motors serves as the measure of strength, so the impacts can be ordered even
  // if they divide their force differently.
  const auto strength = [](HapticPreset p) { return PresetRumble(p).lowFrequency + PresetRumble(p).highFrequency; };
  EXPECT_LT(strength(HapticPreset::LightImpact), strength(HapticPreset::MediumImpact));
  EXPECT_LT(strength(HapticPreset::MediumImpact), strength(HapticPreset::HeavyImpact));
  EXPECT_GT(PresetRumble(HapticPreset::SoftImpact).lowFrequency, PresetRumble(HapticPreset::SoftImpact).highFrequency);
  EXPECT_LT(PresetRumble(HapticPreset::RigidImpact).lowFrequency, PresetRumble(HapticPreset::RigidImpact).highFrequency);
}

TEST(HapticsPresets, ConstantSplitsIntensityBySharpnessAndClamps) {
  // Sharpness is the share given to the high motor: 0.5 * 0.25 = 0.125, and the low motor gets the
  // rest, 0.5 * 0.75 = 0.375.
  const Rumble r = ConstantRumble(0.5f, 0.25f, 2.0f);
  EXPECT_FLOAT_EQ(r.lowFrequency, 0.375f);
  EXPECT_FLOAT_EQ(r.highFrequency, 0.125f);
  EXPECT_EQ(r.seconds, 2.0f);
  // Intensity 3 is clamped to 1, sharpness -1 to 0 and the duration -5 to 0, which puts the full
  // intensity on the low motor for no time.
  EXPECT_EQ(ConstantRumble(3.0f, -1.0f, -5.0f), (Rumble{1.0f, 0.0f, 0.0f}));
}

// The device services are services of the runtime: a fake installed in one runtime is not seen
// by another, and a runtime without one names the missing service once and stays silent.
TEST(HapticsService, BelongsToTheRuntimeAndAMissingDeviceIsOneErrorLine) {
  // Held here as well as by the service, so the recorded calls can still be read after the runtime
  // it was installed in is gone.
  auto fake = std::make_shared<RecordingHapticsDevice>();
  {
    Runtime withFake;
    HapticsService::Install(withFake, fake);
    HapticsService::Device().PlayPreset(HapticPreset::Warning);
  }
  LogCapture logs;
  Runtime bare;
  HapticsService::Device().PlayPreset(HapticPreset::Failure);
  HapticsService::Device().Vibrate();
  EXPECT_EQ(HapticsService::Device().BackendName(), "silent");
  // Still only the call made inside the block: the two made under the bare runtime did not reach
  // the fake.
  EXPECT_EQ(fake->Calls(), std::vector<Call>{RecordingHapticsDevice::PresetCall(HapticPreset::Warning)});
  // Device() was looked up three times without a service, yet only the first lookup logs.
  EXPECT_EQ(logs.Count(LogLevel::Error), 1);
  EXPECT_TRUE(logs.Contains(LogLevel::Error, "HapticsService::Device(): this runtime has no engine::services::HapticsDevice"));
}

TEST(DeviceServices, EachRuntimeHasItsOwnAndTheStaticCallsReachTheCurrentOne) {
  Runtime outer;
  auto analytics = std::make_shared<RecordingAnalyticsBackend>();
  auto kit = std::make_shared<RecordingPublisherKit>();
  auto centre = std::make_shared<RecordingNotificationCentre>();
  AnalyticsService::Install(outer, analytics);
  PublisherKitService::Install(outer, kit);
  NotificationCentreService::Install(outer, centre);
  {
    LogCapture logs;
    Runtime inner;
    AnalyticsService::Backend().CustomData("inner", nullptr);
    PublisherKitService::Kit().Setup();
    NotificationCentreService::Centre().RegisterChannel({.id = "inner"});
    EXPECT_EQ(AnalyticsService::Backend().BackendName(), "null");
    EXPECT_EQ(PublisherKitService::Kit().BackendName(), "desktop");
    EXPECT_EQ(NotificationCentreService::Centre().BackendName(), "memory");
    // Each service was looked up twice, so this is one line per missing service, not one per
    // lookup.
    EXPECT_EQ(logs.Count(LogLevel::Error), 3);
  }
  // With inner destroyed, outer is current again and its fakes receive the calls. The checks below
  // would also show anything that had leaked out of the inner block.
  AnalyticsService::Backend().CustomData("outer", nullptr);
  PublisherKitService::Kit().Setup();
  NotificationCentreService::Centre().RegisterChannel({.id = "outer"});
  EXPECT_EQ(analytics->EventNames(), std::vector<std::string>{"outer"});
  EXPECT_EQ(kit->SetupCalls(), 1);
  EXPECT_EQ(centre->Calls(), std::vector<std::string>{"RegisterChannel:outer"});
  EXPECT_EQ(NotificationCentreService::SharedCentre(), centre);
}

}  // namespace
}  // namespace engine::services
