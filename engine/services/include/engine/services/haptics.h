#pragma once
// Haptic feedback behind one interface: named presets, a constant pattern and the
// device's plain vibration. Backends: silence and a recording fake for tests here; SDL rumble
// (a joystick or controller with rumble motors, else an SDL haptic device) in
// engine/services_sdl.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace engine {
class Runtime;
}

namespace engine::services {

enum class HapticPreset : std::uint8_t {
  Selection,
  Success,
  Failure,
  Warning,
  LightImpact,
  MediumImpact,
  HeavyImpact,
  SoftImpact,
  RigidImpact,
};

/// The preset's name as written in the enumeration ("LightImpact").
std::string_view HapticPresetName(HapticPreset preset);

/// One burst of a two-motor rumble: motor strengths 0..1 and a length in seconds. The
/// low-frequency motor feels soft and heavy, the high-frequency one crisp.
struct Rumble {
  float lowFrequency = 0.0f;
  float highFrequency = 0.0f;
  float seconds = 0.0f;
  bool operator==(const Rumble&) const = default;
};

/// The rumble each preset plays on rumble hardware:
///   Selection     0.00 / 0.30 for 0.015 s   (a tick)
///   Success       0.35 / 0.55 for 0.12 s
///   Failure       0.70 / 0.40 for 0.30 s
///   Warning       0.55 / 0.45 for 0.20 s
///   LightImpact   0.20 / 0.35 for 0.035 s
///   MediumImpact  0.45 / 0.55 for 0.05 s
///   HeavyImpact   0.90 / 0.70 for 0.07 s
///   SoftImpact    0.45 / 0.10 for 0.06 s    (mostly the soft motor)
///   RigidImpact   0.20 / 0.85 for 0.03 s    (mostly the crisp motor)
Rumble PresetRumble(HapticPreset preset);
/// A constant pattern: intensity (0..1) split between the motors by sharpness (0..1,
/// 0 all soft, 1 all crisp): low = intensity (1 - sharpness), high = intensity sharpness.
/// Inputs are clamped; a negative duration is 0.
Rumble ConstantRumble(float intensity, float sharpness, float seconds);
/// The device's plain vibration: both motors at 0.8 for 0.4 s.
Rumble VibrationRumble();

class HapticsDevice {
 public:
  virtual ~HapticsDevice() = default;
  virtual void PlayPreset(HapticPreset preset) = 0;
  /// intensity and sharpness 0..1, duration in seconds; see ConstantRumble.
  virtual void PlayConstant(float intensity, float sharpness, float seconds) = 0;
  /// The device's plain vibration.
  virtual void Vibrate() = 0;
  /// True when calls reach hardware.
  virtual bool HasHardware() const = 0;
  /// "sdl-joystick", "sdl-haptic", "silent" or "recording": for logs and tests.
  virtual std::string_view BackendName() const = 0;
};

/// Accepts every call and does nothing.
class SilentHapticsDevice final : public HapticsDevice {
 public:
  void PlayPreset(HapticPreset) override {}
  void PlayConstant(float, float, float) override {}
  void Vibrate() override {}
  bool HasHardware() const override { return false; }
  std::string_view BackendName() const override { return "silent"; }
};

/// Records every call in order, with its arguments as given.
class RecordingHapticsDevice final : public HapticsDevice {
 public:
  enum class Kind : std::uint8_t { Preset, Constant, Vibrate };
  struct Call {
    Kind kind = Kind::Preset;
    HapticPreset preset = HapticPreset::Selection;  // Preset calls only
    float intensity = 0.0f, sharpness = 0.0f, seconds = 0.0f;  // Constant calls only
    bool operator==(const Call&) const = default;
  };
  static Call PresetCall(HapticPreset p) { return {Kind::Preset, p}; }
  static Call ConstantCall(float intensity, float sharpness, float seconds) {
    return {Kind::Constant, HapticPreset::Selection, intensity, sharpness, seconds};
  }
  static Call VibrateCall() { return {Kind::Vibrate}; }

  void PlayPreset(HapticPreset preset) override { calls_.push_back(PresetCall(preset)); }
  void PlayConstant(float intensity, float sharpness, float seconds) override {
    calls_.push_back(ConstantCall(intensity, sharpness, seconds));
  }
  void Vibrate() override { calls_.push_back(VibrateCall()); }
  bool HasHardware() const override { return false; }
  std::string_view BackendName() const override { return "recording"; }

  const std::vector<Call>& Calls() const { return calls_; }
  void Clear() { calls_.clear(); }

 private:
  std::vector<Call> calls_;
};

/// The device the game's haptics play on: a service of the runtime. The program installs one
/// at start (tests a RecordingHapticsDevice); when a runtime has none, the first call logs one
/// error line naming it and the runtime plays on a silent device from then on.
class HapticsService {
 public:
  /// The device of Runtime::Current().
  static HapticsDevice& Device();
  static HapticsDevice& Device(Runtime& runtime);
  /// Makes device runtime's haptics device (null removes it).
  static void Install(Runtime& runtime, std::shared_ptr<HapticsDevice> device);
};

}  // namespace engine::services
