/*
 * Runs values from a start to an end over time and hands each step to a binding that writes it.
 * TweenManager owns the records in start order, and a Tween handle is just the manager and an id
 * looked up on each call. OnUpdate calls Advance, which steps the live records; Step picks the
 * cycle and eased position, and Finish snaps to the exact end and runs onComplete. Ending a tween
 * sets its done flag, and Compact frees such records, but not while Advance is walking them.
 */
#include "engine/anim/tween.h"

#include <cmath>
#include <exception>

#include "engine/core/check.h"
#include "engine/core/guarded_call.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"

namespace engine {

// Each record has its own heap allocation, so the references used by Advance and the pointers in
// byId_ stay valid when records_ grows or is compacted.
struct TweenManager::Record {
  TweenId id = kNoTween;
  float duration = 0.0f;
  std::unique_ptr<TweenBinding> binding;
  TweenDesc desc;
  // Seconds since Start in the tween's own clock; double so that thousands of small
  // steps do not drift.
  double elapsed = 0.0;
  // Set once the delay has passed and Begin has run; Snap and Apply depend on the start value read
  // there.
  bool begun = false;
  // From here on Find no longer returns the record, though it stays in records_ until Compact.
  bool done = false;
};

namespace {

// Transform tweens reach the node through its object's handle, never a pointer kept
// across frames.
class TransformBinding final : public TweenBinding {
 public:
  enum class Channel { Position, LocalPosition, LocalScale, LocalEuler };

  TransformBinding(NodeTransform& node, Channel channel, const Vec3& to)
      : object_(node.Object().Handle()), channel_(channel), to_(to) {}

  // Read when the delay ends, not at Start, so the tween sets out from wherever the node is by
  // then.
  void Begin() override { from_ = Read(); }
  // k is not clamped: from 10 to 20, 0.25 gives 12.5 and 1.1 overshoots to 21. Euler angles are
  // blended per axis as plain numbers, so 350 to 10 turns back through 180 rather than across 360.
  void Apply(float k) override { Write(from_ + (to_ - from_) * k); }
  // Writes the stored end itself, since the blend at k = 1 can differ from it by rounding.
  void Snap(bool atEnd) override { Write(atEnd ? to_ : from_); }
  bool TargetAlive() const override { return static_cast<bool>(object_); }

 private:
  // Uses the handle unchecked: the object must be alive, which Advance establishes through Live
  // before each step.
  Vec3 Read() const {
    NodeTransform& n = object_->Transform();
    switch (channel_) {
      case Channel::Position: return n.Position();
      case Channel::LocalPosition: return n.LocalPosition();
      case Channel::LocalScale: return n.LocalScale();
      case Channel::LocalEuler: return n.LocalEulerAngles();
    }
    return Vec3(0.0f);
  }
  void Write(const Vec3& v) const {
    NodeTransform& n = object_->Transform();
    switch (channel_) {
      case Channel::Position: n.SetPosition(v); break;
      case Channel::LocalPosition: n.SetLocalPosition(v); break;
      case Channel::LocalScale: n.SetLocalScale(v); break;
      case Channel::LocalEuler: n.SetLocalEulerAngles(v); break;
    }
  }

  Ref<SceneObject> object_;
  Channel channel_;
  Vec3 from_{0.0f};
  Vec3 to_;
};

Tween StartTransform(TweenManager& m, NodeTransform& node, TransformBinding::Channel channel, const Vec3& to,
                     float duration, TweenDesc desc) {
  // Without an explicit owner the tween belongs to the node's object, so CancelAll for that object
  // finds it.
  if (!desc.owner.IsSet()) desc.owner = node.Object().Handle();
  return m.Start(duration, std::make_unique<TransformBinding>(node, channel, to), std::move(desc));
}

}  // namespace

// ---- Tween handle ----------------------------------------------------------------

bool Tween::IsRunning() const { return manager_ != nullptr && manager_->IsRunning(id_); }

// Runs fn on the settings of a tween that has not ended; for an empty or finished handle it does
// nothing, so chained calls need no check. Changes take effect at the next step.
template <class Fn>
Tween& Tween::Modify(Fn&& fn) {
  if (manager_ != nullptr)
    if (TweenManager::Record* r = manager_->Find(id_)) fn(r->desc);
  return *this;
}

Tween& Tween::SetEase(Ease ease) {
  return Modify([&](TweenDesc& d) {
    d.ease = ease;
    // Step prefers a curve over an ease, so a curve left in place would hide the new ease.
    d.curve.reset();
  });
}
Tween& Tween::SetCurve(AnimationCurve curve) {
  return Modify([&](TweenDesc& d) { d.curve = std::move(curve); });
}
// The delay is subtracted from the total elapsed time, so changing it mid-run shifts the tween: at
// 1.5 seconds elapsed, going from 0 to 1 moves it back to 0.5.
Tween& Tween::SetDelay(float seconds) {
  return Modify([&](TweenDesc& d) { d.delay = seconds; });
}
Tween& Tween::SetIgnoreTimeScale(bool ignore) {
  return Modify([&](TweenDesc& d) { d.ignoreTimeScale = ignore; });
}
// A negative count repeats until cancelled, and 0 is treated as 1.
Tween& Tween::SetLoops(int loops, TweenLoop mode) {
  return Modify([&](TweenDesc& d) {
    d.loops = loops;
    d.loop = mode;
  });
}
Tween& Tween::SetOwner(TweenOwner owner) {
  return Modify([&](TweenDesc& d) { d.owner = owner; });
}
Tween& Tween::OnComplete(std::function<void()> fn) {
  return Modify([&](TweenDesc& d) { d.onComplete = std::move(fn); });
}

void Tween::Cancel() {
  if (manager_ != nullptr) manager_->Cancel(id_);
}

// ---- TweenManager ----------------------------------------------------------------

TweenManager::TweenManager() = default;
// Defined here because destroying the owned records needs the complete Record type.
TweenManager::~TweenManager() = default;

TweenManager& TweenManager::Of(Runtime& runtime) {
  if (TweenManager* m = runtime.FindSystem<TweenManager>()) return *m;
  return runtime.AddSystem(std::make_unique<TweenManager>());
}

Tween TweenManager::Start(float duration, std::unique_ptr<TweenBinding> binding, TweenDesc desc) {
  auto r = std::make_unique<Record>();
  r->id = ++lastId_;
  // A negative, infinite or NaN duration becomes 0, and such a tween ends at its first step after
  // the delay unless it loops forever. Nothing is written to the target before that step.
  r->duration = std::isfinite(duration) ? std::max(duration, 0.0f) : 0.0f;
  r->binding = std::move(binding);
  r->desc = std::move(desc);
  if (!ENGINE_CHECK(r->binding != nullptr, "TweenManager::Start(): tween ", r->id, " has no binding; it is dropped"))
    r->done = true;
  const TweenId id = r->id;
  // A tween without a binding is stored too, already done, so its handle reads as not running and
  // the next Compact removes it.
  byId_[id] = r.get();
  records_.push_back(std::move(r));
  return Tween(this, id);
}

// These overloads differ in value type alone. Unlike the transform tweens, they start from the
// given value and get no owner unless desc names one.
Tween TweenManager::Value(float from, float to, float duration, std::function<void(const float&)> set, TweenDesc desc) {
  return Start(duration, BindValue(from, to, std::move(set)), std::move(desc));
}
Tween TweenManager::Value(Vec2 from, Vec2 to, float duration, std::function<void(const Vec2&)> set, TweenDesc desc) {
  return Start(duration, BindValue(from, to, std::move(set)), std::move(desc));
}
Tween TweenManager::Value(Vec3 from, Vec3 to, float duration, std::function<void(const Vec3&)> set, TweenDesc desc) {
  return Start(duration, BindValue(from, to, std::move(set)), std::move(desc));
}
Tween TweenManager::Value(Vec4 from, Vec4 to, float duration, std::function<void(const Vec4&)> set, TweenDesc desc) {
  return Start(duration, BindValue(from, to, std::move(set)), std::move(desc));
}
Tween TweenManager::Value(Color from, Color to, float duration, std::function<void(const Color&)> set,
                          TweenDesc desc) {
  return Start(duration, BindValue(from, to, std::move(set)), std::move(desc));
}

Tween TweenManager::Move(NodeTransform& node, const Vec3& worldPosition, float duration, TweenDesc desc) {
  return StartTransform(*this, node, TransformBinding::Channel::Position, worldPosition, duration, std::move(desc));
}
Tween TweenManager::MoveLocal(NodeTransform& node, const Vec3& localPosition, float duration, TweenDesc desc) {
  return StartTransform(*this, node, TransformBinding::Channel::LocalPosition, localPosition, duration,
                        std::move(desc));
}
Tween TweenManager::Scale(NodeTransform& node, const Vec3& localScale, float duration, TweenDesc desc) {
  return StartTransform(*this, node, TransformBinding::Channel::LocalScale, localScale, duration, std::move(desc));
}
Tween TweenManager::RotateLocal(NodeTransform& node, const Vec3& localEulerDegrees, float duration, TweenDesc desc) {
  return StartTransform(*this, node, TransformBinding::Channel::LocalEuler, localEulerDegrees, duration,
                        std::move(desc));
}

TweenManager::Record* TweenManager::Find(TweenId id) const {
  const auto it = byId_.find(id);
  return (it == byId_.end() || it->second->done) ? nullptr : it->second;
}

bool TweenManager::Live(const Record& r) const {
  // Must come first: a record dropped for lack of a binding is done, and the last line would
  // dereference null.
  if (r.done) return false;
  if (r.desc.owner.IsSet() && !r.desc.owner.Alive()) return false;
  return r.binding->TargetAlive();
}

// True during the delay as well, and false as soon as the owner or target is gone, even before
// Advance has marked the record.
bool TweenManager::IsRunning(TweenId id) const {
  const Record* r = Find(id);
  return r != nullptr && Live(*r);
}

// The value stays where it is and onComplete is not called. Inside a callback the record is just
// marked, because Advance still holds a reference to it.
void TweenManager::Cancel(TweenId id) {
  if (Record* r = Find(id)) {
    r->done = true;
    if (!advancing_) Compact();
  }
}

void TweenManager::CancelAll(const TweenOwner& owner) {
  // An unset owner cancels nothing; the overload without arguments is the one that ends all
  // tweens.
  if (!owner.IsSet()) return;
  for (auto& r : records_)
    if (r->desc.owner == owner) r->done = true;
  if (!advancing_) Compact();
}

void TweenManager::CancelAll() {
  for (auto& r : records_) r->done = true;
  if (!advancing_) Compact();
}

std::size_t TweenManager::RunningCount() const {
  std::size_t n = 0;
  for (const auto& r : records_)
    if (Live(*r)) ++n;
  return n;
}

void TweenManager::Advance(float scaledSeconds, float unscaledSeconds) {
  // A nested call would step the tweens twice and compact records_ under the outer loop.
  if (!ENGINE_CHECK(!advancing_, "TweenManager::Advance(): called from inside a tween callback; ignored")) return;
  advancing_ = true;
  // Index loop over the count at entry: callbacks may start tweens (appended, they begin
  // at the next step) or cancel any tween (marked done, removed after the loop).
  const std::size_t count = records_.size();
  for (std::size_t i = 0; i < count; ++i) {
    Record& r = *records_[i];
    if (!Live(r)) {
      // A tween that lost its owner or target ends here without a final write and without
      // onComplete.
      r.done = true;
      continue;
    }
    // A tween's setter and callbacks are the game's code: one that throws is dropped.
    if (!GuardedCall([&] { Step(r, r.desc.ignoreTimeScale ? unscaledSeconds : scaledSeconds); },
                     [&] { return Str("TweenManager::Advance(): tween ", r.id, " (dropped)"); }))
      r.done = true;
  }
  advancing_ = false;
  Compact();
}

void TweenManager::Step(Record& r, double dt) {
  // A negative step counts as zero, so a tween does not run backwards.
  r.elapsed += std::max(dt, 0.0);
  if (r.elapsed < r.desc.delay) return;
  if (!r.begun) {
    r.begun = true;
    r.binding->Begin();
  }
  // Time beyond the delay is carried into the first cycle: with a delay of 0.5 and 0.6 elapsed, t
  // is already 0.1.
  const double t = r.elapsed - r.desc.delay;
  const double d = r.duration;
  const bool forever = r.desc.loops < 0;
  const int loops = std::max(r.desc.loops, 1);

  // Which cycle t falls in, and where in it. A zero-length tween is past its end at once.
  double cycle = d > 0.0 ? std::floor(t / d) : static_cast<double>(loops);
  // An endless zero-length tween never finishes; it applies the end of its ease at each step.
  if (forever && d <= 0.0) cycle = 0.0;
  // With a duration of 2 and 3 loops, t = 5 is cycle 2 at p = 0.5, and t = 6 gives cycle 3, which
  // finishes.
  if (!forever && cycle >= loops) {
    Finish(r);
    return;
  }
  double p = d > 0.0 ? (t - cycle * d) / d : 1.0;
  // Odd cycles run back: for a duration of 2, t = 2.5 is cycle 1 with p = 0.25, turned into 0.75.
  // Flipping before the ease makes the way back retrace the way out.
  if (r.desc.loop == TweenLoop::PingPong && std::fmod(cycle, 2.0) == 1.0) p = 1.0 - p;
  const float pf = static_cast<float>(p);
  r.binding->Apply(r.desc.curve ? r.desc.curve->Evaluate(pf) : math::Evaluate(r.desc.ease, pf));
}

void TweenManager::Finish(Record& r) {
  const int loops = std::max(r.desc.loops, 1);
  // An even number of ping-pong cycles ends at the start value: two loops go out and return.
  const bool endsBackwards = r.desc.loop == TweenLoop::PingPong && loops % 2 == 0;
  r.binding->Snap(!endsBackwards);
  // Set before the callback, which therefore sees this tween as ended and cannot cancel or change
  // it.
  r.done = true;
  // Moved out first: the callback may start tweens, which can grow records_.
  std::function<void()> fn = std::move(r.desc.onComplete);
  if (fn) fn();
}

// Moves the kept records forward in order and cuts off the tail. For A, B (done), C, the entry of
// B leaves byId_, C moves to slot 1 and the resize to 2 frees the rest. The map needs no update
// for C, since its record keeps its address.
void TweenManager::Compact() {
  std::size_t w = 0;
  for (std::size_t i = 0; i < records_.size(); ++i) {
    if (records_[i]->done) {
      byId_.erase(records_[i]->id);
      continue;
    }
    if (w != i) records_[w] = std::move(records_[i]);
    ++w;
  }
  records_.resize(w);
}

void TweenManager::OnUpdate(Runtime& runtime) {
  Advance(runtime.Time().DeltaTime(), runtime.Time().UnscaledDeltaTime());
}

}  // namespace engine
