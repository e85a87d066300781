#pragma once
// Animation controllers: a component that plays one state at a time of a small state machine,
// driven by named parameters (floats, ints, bools, triggers) and transitions between states.
// A state plays a clip (curves on the node transforms of the object's tree) at a speed that
// may follow a float parameter, and runs its state behaviours (enter, every update, exit).
//
// The AnimationSystem (a frame system, AnimationSystem::Of) advances every enabled controller
// once per frame, after the per-frame callbacks, routines and delayed calls, with the frame's
// scaled time: transitions first, then the state's time, then the clip, then the behaviours'
// OnStateUpdate. A controller disabled (or destroyed) during that walk is not advanced again.
//
// Names are matched through ids (AnimationController::StringToHash), so a parameter id may be
// kept in a static, as the game does ("Speed", "Down").

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/handle.h"
#include "engine/core/system.h"
#include "engine/math/animation_curve.h"

namespace engine {

class AnimationController;

enum class AnimatorParameterType : std::uint8_t { Float, Int, Bool, Trigger };

struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Float;
  /// The starting value (bools and triggers: non-zero is set).
  float defaultValue = 0.0f;
};

/// What a curve of a clip moves.
enum class AnimatedProperty : std::uint8_t {
  PositionX, PositionY, PositionZ,  ///< local position
  EulerX, EulerY, EulerZ,           ///< local Euler angles, degrees
  ScaleX, ScaleY, ScaleZ,           ///< local scale
};

struct AnimatedCurve {
  /// The node below the controller's object ("Arm/Hand"); empty: the object itself.
  std::string path;
  AnimatedProperty property = AnimatedProperty::PositionX;
  /// Value over the state's time in seconds (0 .. the clip's length).
  AnimationCurve curve;
};

struct AnimationClip {
  /// Seconds of one pass; at least a millisecond is used.
  float length = 1.0f;
  /// A looping clip starts over after each pass; otherwise it holds its last pose.
  bool loop = true;
  std::vector<AnimatedCurve> curves;
};

/// What a behaviour sees of the state it runs on.
struct AnimatorStateInfo {
  std::string name;
  int nameHash = 0;
  /// Passes played: 0..1 during the first, 2.5 half way through the third. It keeps growing
  /// on a clip that does not loop.
  float normalizedTime = 0.0f;
  /// Seconds of one pass.
  float length = 1.0f;
  bool loop = true;
  bool IsName(std::string_view stateName) const { return name == stateName; }
};

/// Code run by a state. One behaviour object may serve several controllers (the copies of a
/// template share it), so keep per-controller state in the controller's object, not here.
class AnimatorStateBehaviour {
 public:
  virtual ~AnimatorStateBehaviour() = default;
  virtual void OnStateEnter(AnimationController& controller, const AnimatorStateInfo& state) {
    (void)controller;
    (void)state;
  }
  /// Every frame the state plays, after its clip was applied.
  virtual void OnStateUpdate(AnimationController& controller, const AnimatorStateInfo& state) {
    (void)controller;
    (void)state;
  }
  virtual void OnStateExit(AnimationController& controller, const AnimatorStateInfo& state) {
    (void)controller;
    (void)state;
  }
};

struct AnimatorState {
  std::string name;
  AnimationClip clip;
  /// Multiplies the controller's speed.
  float speed = 1.0f;
  /// A float parameter that multiplies the speed too; empty: none.
  std::string speedParameter;
  std::vector<std::shared_ptr<AnimatorStateBehaviour>> behaviours;
};

struct AnimatorCondition {
  enum class Mode : std::uint8_t {
    If,       ///< bool or trigger set
    IfNot,    ///< bool not set
    Greater,  ///< float or int above threshold
    Less,     ///< float or int below threshold
    Equals,   ///< int equal to threshold
  };
  std::string parameter;
  Mode mode = Mode::If;
  float threshold = 0.0f;
};

struct AnimatorTransition {
  /// The state it leaves; empty: any state.
  std::string from;
  std::string to;
  /// All must hold; triggers they read are reset when the transition is taken.
  std::vector<AnimatorCondition> conditions;
  /// When set, the transition waits until the state's normalised time reaches it.
  std::optional<float> exitTime;
};

class AnimationController : public ComponentBase<AnimationController> {
 public:
  struct Settings {
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorState> states;
    /// The state entered when the controller starts; empty: the first state.
    std::string defaultState;
    /// Checked in order; the first whose conditions hold is taken (one per frame).
    std::vector<AnimatorTransition> transitions;
    /// Multiplies every state's speed.
    float speed = 1.0f;
  };
  Settings settings;

  AnimationController() = default;
  /// Parameter values, the state playing and its time are runtime state: a copy starts anew.
  AnimationController(const AnimationController& other) : ComponentBase(other), settings(other.settings) {}

  /// The id of a parameter or state name (stable across runs; FNV-1a of the text).
  static constexpr int StringToHash(std::string_view name) {
    std::uint32_t h = 2166136261u;
    for (char c : name) {
      h ^= static_cast<std::uint8_t>(c);
      h *= 16777619u;
    }
    return static_cast<int>(h);
  }

  /// Enters the default state when nothing plays yet (else the first Advance does); registers
  /// with the AnimationSystem.
  void OnEnable() override;
  void OnDisable() override;

  // Parameters. Setting or reading a name the settings do not declare is refused
  // (ENGINE_CHECK naming the controller's object and the id); reads then give 0 / false.
  void SetFloat(int id, float value);
  void SetFloat(std::string_view name, float value) { SetFloat(StringToHash(name), value); }
  float GetFloat(int id) const;
  float GetFloat(std::string_view name) const { return GetFloat(StringToHash(name)); }
  void SetInteger(int id, int value);
  int GetInteger(int id) const;
  void SetBool(int id, bool value);
  void SetBool(std::string_view name, bool value) { SetBool(StringToHash(name), value); }
  bool GetBool(int id) const;
  bool GetBool(std::string_view name) const { return GetBool(StringToHash(name)); }
  /// A trigger stays set until a transition reads it or ResetTrigger.
  void SetTrigger(int id);
  void SetTrigger(std::string_view name) { SetTrigger(StringToHash(name)); }
  void ResetTrigger(int id);
  bool HasParameter(int id) const { return values_.count(id) != 0 || DeclaredParameter(id) != nullptr; }

  /// Enters the state now at the given normalised time (exit and enter behaviours run); an
  /// unknown name is refused.
  void Play(std::string_view stateName, float normalizedTime = 0.0f);
  /// The state playing; a default-constructed info when none.
  const AnimatorStateInfo& CurrentStateInfo() const { return info_; }
  bool IsPlaying() const { return current_ >= 0; }

  /// One step of dt seconds (scaled): what the AnimationSystem calls each frame.
  void Advance(float dt);

 private:
  const AnimatorParameter* DeclaredParameter(int id) const;
  float* Value(int id, const char* who);
  float ReadValue(int id, const char* who) const;
  int FindState(std::string_view name) const;
  void EnterDefaultState();
  void Enter(int state, float normalizedTime);
  bool TryTransitions();
  void ApplyClip();

  std::unordered_map<int, float> values_;
  int current_ = -1;
  float stateTime_ = 0.0f;
  AnimatorStateInfo info_;
};

/// Advances the enabled controllers of one runtime, in enable order, in the update phase.
class AnimationSystem : public FrameSystem {
 public:
  /// The runtime's system, added on first use.
  static AnimationSystem& Of(Runtime& runtime);

  void Register(AnimationController& controller);
  void Unregister(AnimationController& controller);
  void OnUpdate(Runtime& runtime) override;
  /// After the tweens (order 0): a state's pose wins over a tween of the same frame.
  int Order() const override { return 10; }
  std::size_t RegisteredCount() const;

 private:
  std::vector<Ref<AnimationController>> controllers_;
};

}  // namespace engine
