/*
 * Plays keyed clips on a node tree as a state machine: parameters drive transitions, one state is
 * current at a time, and its clip is written to the transforms. Once per frame AnimationSystem
 * calls Advance on its registered controllers, which takes at most one transition, moves the
 * state's time on, applies the clip and then calls the state's behaviours. Play and TryTransitions
 * both change state through Enter, which poses the nodes at once. Behaviours run arbitrary code,
 * so a handle to the controller is tested again before each one is called.
 */
#include "engine/anim/animation_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/core/check.h"
#include "engine/core/guarded_call.h"
#include "engine/core/runtime.h"
#include "engine/core/transform.h"

namespace engine {

// The default state is entered before registering, so its first pose is applied as soon as the
// controller is enabled. Disabling leaves the current state and its time alone, so enabling again
// resumes there.
void AnimationController::OnEnable() {
  EnterDefaultState();
  AnimationSystem::Of(GetRuntime()).Register(*this);
}

void AnimationController::EnterDefaultState() {
  // Does nothing once a state is current, which lets Advance call it every frame.
  if (current_ >= 0 || settings.states.empty()) return;
  const int first = settings.defaultState.empty() ? 0 : FindState(settings.defaultState);
  ENGINE_CHECK(first >= 0, "AnimationController: '", Object().Name(), "' has no state '", settings.defaultState,
               "'; the first state plays");
  Enter(std::max(0, first), 0.0f);
}

void AnimationController::OnDisable() { AnimationSystem::Of(GetRuntime()).Unregister(*this); }

const AnimatorParameter* AnimationController::DeclaredParameter(int id) const {
  for (const AnimatorParameter& p : settings.parameters)
    if (StringToHash(p.name) == id) return &p;
  return nullptr;
}

// Gives the writable slot for a parameter, filling it from the declared default on first use, or
// null after a failed check for an undeclared id. Ids are the StringToHash of the parameter's
// name.
float* AnimationController::Value(int id, const char* who) {
  if (auto it = values_.find(id); it != values_.end()) return &it->second;
  const AnimatorParameter* p = DeclaredParameter(id);
  if (!ENGINE_CHECK(p != nullptr, "AnimationController::", who, "(): '", Object().Name(), "' has no parameter ", id))
    return nullptr;
  return &(values_[id] = p->defaultValue);
}

// The const counterpart of Value: it stores nothing, so an unset parameter keeps following its
// declared default. An undeclared id reads as 0.
float AnimationController::ReadValue(int id, const char* who) const {
  if (auto it = values_.find(id); it != values_.end()) return it->second;
  const AnimatorParameter* p = DeclaredParameter(id);
  if (!ENGINE_CHECK(p != nullptr, "AnimationController::", who, "(): '", Object().Name(), "' has no parameter ", id))
    return 0.0f;
  return p->defaultValue;
}

void AnimationController::SetFloat(int id, float value) {
  if (float* v = Value(id, "SetFloat")) *v = value;
}
float AnimationController::GetFloat(int id) const { return ReadValue(id, "GetFloat"); }
void AnimationController::SetInteger(int id, int value) {
  if (float* v = Value(id, "SetInteger")) *v = static_cast<float>(value);
}
// All parameter types share float storage; the cast drops the fraction, so a stored 2.9 reads as
// 2.
int AnimationController::GetInteger(int id) const { return static_cast<int>(ReadValue(id, "GetInteger")); }
void AnimationController::SetBool(int id, bool value) {
  if (float* v = Value(id, "SetBool")) *v = value ? 1.0f : 0.0f;
}
bool AnimationController::GetBool(int id) const { return ReadValue(id, "GetBool") != 0.0f; }
void AnimationController::SetTrigger(int id) {
  // Stays raised until a transition that tests it is taken or ResetTrigger clears it, so it may be
  // set well before any transition can use it.
  if (float* v = Value(id, "SetTrigger")) *v = 1.0f;
}
void AnimationController::ResetTrigger(int id) {
  if (float* v = Value(id, "ResetTrigger")) *v = 0.0f;
}

int AnimationController::FindState(std::string_view name) const {
  for (std::size_t i = 0; i < settings.states.size(); ++i)
    if (settings.states[i].name == name) return static_cast<int>(i);
  return -1;
}

void AnimationController::Play(std::string_view stateName, float normalizedTime) {
  const int s = FindState(stateName);
  if (!ENGINE_CHECK(s >= 0, "AnimationController::Play(): '", Object().Name(), "' has no state '", stateName, "'"))
    return;
  Enter(s, normalizedTime);
}

void AnimationController::Enter(int state, float normalizedTime) {
  Ref<AnimationController> self = HandleAs<AnimationController>();
  if (current_ >= 0) {
    // A copy, because a behaviour that changes state from its exit callback overwrites info_.
    const AnimatorStateInfo leaving = info_;
    for (const auto& b : settings.states[static_cast<std::size_t>(current_)].behaviours)
      if (b && self) GuardedCall([&] { b->OnStateExit(*this, leaving); }, [&] { return "AnimatorStateBehaviour::OnStateExit"; });
  }
  // An exit behaviour may have destroyed the controller; no member may be touched after that.
  if (!self) return;
  current_ = state;
  const AnimatorState& s = settings.states[static_cast<std::size_t>(state)];
  // The floor keeps the division in Advance and the fmod in ApplyClip defined for a clip of zero
  // length.
  const float length = std::max(0.001f, s.clip.length);
  // Starting at 0.5 in a 2 second clip puts the state's time at 1 second.
  stateTime_ = normalizedTime * length;
  info_ = AnimatorStateInfo{.name = s.name, .nameHash = StringToHash(s.name), .normalizedTime = normalizedTime,
                            .length = length, .loop = s.clip.loop};
  // Posed before the enter callbacks, so they see the nodes as the new state sets them.
  ApplyClip();
  for (const auto& b : s.behaviours)
    if (b && self) GuardedCall([&] { b->OnStateEnter(*this, info_); }, [&] { return "AnimatorStateBehaviour::OnStateEnter"; });
}

bool AnimationController::TryTransitions() {
  // Declaration order is priority: the first transition that holds wins. An empty source matches
  // whatever state is current, and a transition without conditions depends on its exit time alone.
  for (const AnimatorTransition& t : settings.transitions) {
    if (!t.from.empty() && (current_ < 0 || settings.states[static_cast<std::size_t>(current_)].name != t.from)) continue;
    // Compares with the progress left by the previous Advance, since time moves on only after this
    // check. Progress is not wrapped for loops, so an exit time of 1.5 is reached halfway through
    // the second cycle.
    if (t.exitTime && info_.normalizedTime < *t.exitTime) continue;
    bool holds = true;
    for (const AnimatorCondition& c : t.conditions) {
      const float v = ReadValue(StringToHash(c.parameter), "transition");
      switch (c.mode) {
        case AnimatorCondition::Mode::If: holds = v != 0.0f; break;
        case AnimatorCondition::Mode::IfNot: holds = v == 0.0f; break;
        case AnimatorCondition::Mode::Greater: holds = v > c.threshold; break;
        case AnimatorCondition::Mode::Less: holds = v < c.threshold; break;
        case AnimatorCondition::Mode::Equals: holds = v == c.threshold; break;
      }
      if (!holds) break;
    }
    if (!holds) continue;
    const int to = FindState(t.to);
    if (!ENGINE_CHECK(to >= 0, "AnimationController: '", Object().Name(), "' has a transition to unknown state '", t.to,
                      "'"))
      continue;
    // Triggers are used up only when the transition is really taken, and before Enter, so one
    // raised again by an enter or exit behaviour survives for a later transition.
    for (const AnimatorCondition& c : t.conditions) {
      const AnimatorParameter* p = DeclaredParameter(StringToHash(c.parameter));
      if (p != nullptr && p->type == AnimatorParameterType::Trigger) values_[StringToHash(c.parameter)] = 0.0f;
    }
    Enter(to, 0.0f);
    return true;
  }
  return false;
}

void AnimationController::ApplyClip() {
  if (current_ < 0) return;
  const AnimatorState& s = settings.states[static_cast<std::size_t>(current_)];
  const float length = info_.length;
  float t = stateTime_;
  if (s.clip.loop) {
    // stateTime_ itself keeps growing; only this local time wraps. With a length of 2, a time of 5
    // samples at 1, and -0.5, reached at negative speed, samples at 1.5.
    t = std::fmod(t, length);
    if (t < 0.0f) t += length;
  } else {
    t = std::clamp(t, 0.0f, length);
  }
  for (const AnimatedCurve& c : s.clip.curves) {
    NodeTransform* node = c.path.empty() ? &Transform() : Transform().Find(c.path);
    if (node == nullptr) continue;
    const float v = c.curve.Evaluate(t);
    // The arithmetic below relies on the enum's order: position, Euler and scale, each as X, Y, Z
    // in a row. Only the keyed component is replaced; the other two are read back from the node.
    const int p = static_cast<int>(c.property);
    if (p <= static_cast<int>(AnimatedProperty::PositionZ)) {
      Vec3 pos = node->LocalPosition();
      pos[p] = v;
      node->SetLocalPosition(pos);
    } else if (p <= static_cast<int>(AnimatedProperty::EulerZ)) {
      Vec3 e = node->LocalEulerAngles();
      e[p - static_cast<int>(AnimatedProperty::EulerX)] = v;
      node->SetLocalEulerAngles(e);
    } else {
      Vec3 sc = node->LocalScale();
      sc[p - static_cast<int>(AnimatedProperty::ScaleX)] = v;
      node->SetLocalScale(sc);
    }
  }
}

void AnimationController::Advance(float dt) {
  // States set after the controller was enabled (a builder fills them in after adding it).
  EnterDefaultState();
  if (current_ < 0) return;
  Ref<AnimationController> self = HandleAs<AnimationController>();
  TryTransitions();
  // Behaviours called by the transition may have destroyed the controller.
  if (!self || current_ < 0) return;
  const AnimatorState& s = settings.states[static_cast<std::size_t>(current_)];
  float speed = settings.speed * s.speed;
  if (!s.speedParameter.empty()) speed *= ReadValue(StringToHash(s.speedParameter), "Advance");
  // The speeds multiply: controller 2, state 0.5 and a speed parameter of 3 advance the state by 3
  // seconds per second. A state entered just above already moves by this frame's dt.
  stateTime_ += dt * speed;
  info_.normalizedTime = stateTime_ / info_.length;
  ApplyClip();
  // A behaviour may disable or destroy the controller: the rest still see this frame's state.
  const int playing = current_;
  const AnimatorStateInfo info = info_;
  for (const auto& b : settings.states[static_cast<std::size_t>(playing)].behaviours)
    if (b && self) GuardedCall([&] { b->OnStateUpdate(*this, info); }, [&] { return "AnimatorStateBehaviour::OnStateUpdate"; });
}

AnimationSystem& AnimationSystem::Of(Runtime& runtime) {
  if (AnimationSystem* s = runtime.FindSystem<AnimationSystem>()) return *s;
  return runtime.AddSystem(std::make_unique<AnimationSystem>());
}

void AnimationSystem::Register(AnimationController& controller) {
  const Ref<AnimationController> ref = controller.HandleAs<AnimationController>();
  if (std::find(controllers_.begin(), controllers_.end(), ref) == controllers_.end()) controllers_.push_back(ref);
}

// Entries are cleared rather than erased, so indices stay valid during a walk. A controller
// disabled and enabled again within one walk gets a new entry at the end.
void AnimationSystem::Unregister(AnimationController& controller) {
  const Ref<AnimationController> ref = controller.HandleAs<AnimationController>();
  // Left as a null entry while a walk may be running; OnUpdate compacts.
  for (auto& c : controllers_)
    if (c == ref) c = nullptr;
}

std::size_t AnimationSystem::RegisteredCount() const {
  return static_cast<std::size_t>(std::count_if(controllers_.begin(), controllers_.end(), [](const auto& c) { return c.IsAlive(); }));
}

void AnimationSystem::OnUpdate(Runtime& runtime) {
  const float dt = runtime.Time().DeltaTime();
  // Controllers enabled during the walk start next frame; disabled ones read null at once.
  const std::size_t n = controllers_.size();
  // Walks by index, because a controller enabled by a callback appends to the vector and may
  // reallocate it.
  for (std::size_t i = 0; i < n; ++i) {
    AnimationController* c = controllers_[i].Get();
    if (c == nullptr || !c->IsActiveAndEnabled()) continue;
    GuardedCall([&] { c->Advance(dt); }, [&] { return Str("AnimationController on '", c->Object().Name(), "'"); });
  }
  controllers_.erase(std::remove_if(controllers_.begin(), controllers_.end(), [](const auto& c) { return !c.IsAlive(); }),
                     controllers_.end());
}

}  // namespace engine
