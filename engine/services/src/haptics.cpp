/*
 * Turns haptic presets and intensity/sharpness pairs into Rumble values: two motor strengths and a
 * duration. The conversions keep no state. The service calls find or install a runtime's device,
 * with a SilentHapticsDevice as the fallback.
 */
#include "engine/services/haptics.h"

#include <algorithm>
#include <array>

#include "runtime_service.h"

namespace engine::services {
namespace {

// Indexed by the numeric value of HapticPreset, so the rows here and in kPresetNames must stay in
// the enum's order.
constexpr std::array<Rumble, 9> kPresets = {{
    {0.00f, 0.30f, 0.015f},  // Selection
    {0.35f, 0.55f, 0.12f},   // Success
    {0.70f, 0.40f, 0.30f},   // Failure
    {0.55f, 0.45f, 0.20f},   // Warning
    {0.20f, 0.35f, 0.035f},  // LightImpact
    {0.45f, 0.55f, 0.05f},   // MediumImpact
    {0.90f, 0.70f, 0.07f},   // HeavyImpact
    {0.45f, 0.10f, 0.06f},   // SoftImpact
    {0.20f, 0.85f, 0.03f},   // RigidImpact
}};

constexpr std::array<std::string_view, 9> kPresetNames = {
    "Selection", "Success", "Failure", "Warning", "LightImpact",
    "MediumImpact", "HeavyImpact", "SoftImpact", "RigidImpact",
};

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

std::string_view HapticPresetName(HapticPreset preset) {
  // A negative value wraps to a huge index, so the one bound check covers both ends.
  const auto i = static_cast<std::size_t>(preset);
  return i < kPresetNames.size() ? kPresetNames[i] : std::string_view{};
}

Rumble PresetRumble(HapticPreset preset) {
  const auto i = static_cast<std::size_t>(preset);
  return i < kPresets.size() ? kPresets[i] : Rumble{};
}

// Sharpness splits the intensity between the motors without changing the sum: 0.8 at sharpness
// 0.25 gives 0.6 and 0.2.
Rumble ConstantRumble(float intensity, float sharpness, float seconds) {
  const float a = Clamp01(intensity), s = Clamp01(sharpness);
  return {a * (1.0f - s), a * s, std::max(seconds, 0.0f)};
}

Rumble VibrationRumble() { return {0.8f, 0.8f, 0.4f}; }

HapticsDevice& HapticsService::Device() {
  return detail::CurrentService<HapticsDevice, SilentHapticsDevice>("HapticsService::Device()");
}

HapticsDevice& HapticsService::Device(Runtime& runtime) {
  return detail::RuntimeService<HapticsDevice, SilentHapticsDevice>(runtime, "HapticsService::Device()");
}

void HapticsService::Install(Runtime& runtime, std::shared_ptr<HapticsDevice> device) {
  runtime.Services().Set<HapticsDevice>(std::move(device));
}

}  // namespace engine::services
