#pragma once
// Tweens: values, node transforms and anything else a TweenBinding reaches, moved from a
// start to an end value over a duration along an easing curve.
//
// The TweenManager is a frame system: it steps every tween once per frame, after the
// per-frame callbacks, routines and delayed calls, with the frame's scaled time (or the
// unscaled time for tweens that ignore the time scale). Values change and callbacks run
// only inside that step (TweenManager::Advance), never inside the call that starts or
// cancels a tween. The last step of a tween sets its end value exactly.
//
// Adding a kind of tween (for example the UI's anchored position, size or alpha) needs
// no change here: implement TweenBinding, or build one from a getter and a setter with
// BindProperty, and start it with TweenManager::Start, giving the UI object as the owner:
//
//   Tween AnchoredPositionTween(TweenManager& tweens, RectNode& rect, Vec2 to, float seconds) {
//     Ref<RectNode> r = rect.HandleAs<RectNode>();
//     return tweens.Start(seconds,
//                         BindProperty<Vec2>([r] { return r->AnchoredPosition(); },
//                                            [r](const Vec2& v) { r->SetAnchoredPosition(v); }, to),
//                         {.owner = r});
//   }
//
// The setter runs only while the owner lives, so it may dereference the owner's handle.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/system.h"
#include "engine/math/animation_curve.h"
#include "engine/math/easing.h"
#include "engine/math/types.h"

namespace engine {

class NodeTransform;
class Runtime;
class TweenManager;

/// A tween's id: unique within its manager, never reused; 0 is no tween.
using TweenId = std::uint64_t;
inline constexpr TweenId kNoTween = 0;

enum class TweenLoop : std::uint8_t {
  Restart,   ///< every cycle runs start to end
  PingPong,  ///< odd cycles run back from end to start
};

/// What a tween belongs to: a handle to a scene object or a component. The tween is
/// dropped, silently, once its owner is destroyed, and TweenManager::CancelAll(owner)
/// cancels it.
class TweenOwner {
 public:
  TweenOwner() = default;
  template <class T>
  TweenOwner(const Ref<T>& ref) : slot_(ref.Slot()), generation_(ref.Generation()) {}  // NOLINT: any handle

  bool IsSet() const { return slot_ != nullptr; }
  bool Alive() const { return slot_ != nullptr && slot_->generation == generation_; }
  bool operator==(const TweenOwner&) const = default;

 private:
  HandleSlot* slot_ = nullptr;
  std::uint32_t generation_ = 0;
};

/// The target side of a tween.
class TweenBinding {
 public:
  virtual ~TweenBinding() = default;
  /// Called once, when the tween's delay is over and before its first Apply: read the
  /// start value from the target here.
  virtual void Begin() {}
  /// Sets the target at eased progress k: 0 is the start value, 1 the end value;
  /// overshooting curves pass values outside 0..1.
  virtual void Apply(float k) = 0;
  /// Sets exactly the end value (atEnd) or the start value (a ping-pong ending backwards).
  virtual void Snap(bool atEnd) = 0;
  /// False once the target is gone; the tween is then dropped without callbacks.
  virtual bool TargetAlive() const { return true; }
};

namespace detail {
inline float TweenLerp(float a, float b, float k) { return a + (b - a) * k; }
inline Vec2 TweenLerp(const Vec2& a, const Vec2& b, float k) { return a + (b - a) * k; }
inline Vec3 TweenLerp(const Vec3& a, const Vec3& b, float k) { return a + (b - a) * k; }
inline Vec4 TweenLerp(const Vec4& a, const Vec4& b, float k) { return a + (b - a) * k; }
inline Color TweenLerp(const Color& a, const Color& b, float k) { return Color(TweenLerp(a.ToVec4(), b.ToVec4(), k)); }
}  // namespace detail

/// Moves a value of type T (float, Vec2, Vec3, Vec4, Color) between two ends through a
/// setter. With a getter, the start value is read when the tween begins (after its
/// delay); otherwise it is the given one.
template <class T>
class PropertyBinding final : public TweenBinding {
 public:
  using Getter = std::function<T()>;
  using Setter = std::function<void(const T&)>;

  PropertyBinding(Getter get, Setter set, T to) : get_(std::move(get)), set_(std::move(set)), to_(to) {}
  PropertyBinding(T from, T to, Setter set) : set_(std::move(set)), from_(from), to_(to) {}

  void Begin() override {
    if (get_) from_ = get_();
  }
  void Apply(float k) override { set_(detail::TweenLerp(from_, to_, k)); }
  void Snap(bool atEnd) override { set_(atEnd ? to_ : from_); }

 private:
  Getter get_;
  Setter set_;
  T from_{};
  T to_{};
};

/// A binding that reads its start value from get when the tween begins.
template <class T>
std::unique_ptr<TweenBinding> BindProperty(std::function<T()> get, std::function<void(const T&)> set, T to) {
  return std::make_unique<PropertyBinding<T>>(std::move(get), std::move(set), to);
}
/// A binding between two fixed values.
template <class T>
std::unique_ptr<TweenBinding> BindValue(T from, T to, std::function<void(const T&)> set) {
  return std::make_unique<PropertyBinding<T>>(from, to, std::move(set));
}

/// How a tween runs; every field has a usable default.
struct TweenDesc {
  /// Seconds before the tween begins (in the same clock as the tween).
  float delay = 0.0f;
  /// The easing curve, unless curve is set. Linear when none is named.
  Ease ease = Ease::Linear;
  /// Replaces ease: the progress is curve.Evaluate(t) for t from 0 to 1.
  std::optional<AnimationCurve> curve;
  /// Advance with unscaled time, so that the game's time scale does not slow it.
  bool ignoreTimeScale = false;
  /// Number of cycles; -1 repeats forever (such a tween never completes).
  int loops = 1;
  TweenLoop loop = TweenLoop::Restart;
  /// Optional; see TweenOwner. Transform tweens default to the node's scene object.
  TweenOwner owner;
  /// Runs once, inside Advance, after the end value was set. Not run on Cancel, nor when
  /// the owner or target is gone.
  std::function<void()> onComplete;
};

/// A short-lived handle to configure a tween right after starting it. Keep Id(), not the
/// handle, across frames. Calls on a finished or cancelled tween do nothing.
class Tween {
 public:
  Tween() = default;
  TweenId Id() const { return id_; }
  bool IsRunning() const;
  Tween& SetEase(Ease ease);
  Tween& SetCurve(AnimationCurve curve);
  Tween& SetDelay(float seconds);
  Tween& SetIgnoreTimeScale(bool ignore);
  Tween& SetLoops(int loops, TweenLoop mode = TweenLoop::Restart);
  Tween& SetOwner(TweenOwner owner);
  Tween& OnComplete(std::function<void()> fn);
  void Cancel();

 private:
  friend class TweenManager;
  Tween(TweenManager* manager, TweenId id) : manager_(manager), id_(id) {}
  template <class Fn>
  Tween& Modify(Fn&& fn);
  TweenManager* manager_ = nullptr;
  TweenId id_ = kNoTween;
};

class TweenManager : public FrameSystem {
 public:
  TweenManager();
  ~TweenManager() override;
  TweenManager(const TweenManager&) = delete;
  TweenManager& operator=(const TweenManager&) = delete;

  /// The runtime's tween manager; added to the runtime on first use.
  static TweenManager& Of(Runtime& runtime);

  /// Starts a tween of binding over duration seconds (0 or less: it jumps to the end at
  /// its first step). The binding is owned by the tween.
  Tween Start(float duration, std::unique_ptr<TweenBinding> binding, TweenDesc desc = {});

  /// Value tweens from `from` to `to` through set.
  Tween Value(float from, float to, float duration, std::function<void(const float&)> set, TweenDesc desc = {});
  Tween Value(Vec2 from, Vec2 to, float duration, std::function<void(const Vec2&)> set, TweenDesc desc = {});
  Tween Value(Vec3 from, Vec3 to, float duration, std::function<void(const Vec3&)> set, TweenDesc desc = {});
  Tween Value(Vec4 from, Vec4 to, float duration, std::function<void(const Vec4&)> set, TweenDesc desc = {});
  Tween Value(Color from, Color to, float duration, std::function<void(const Color&)> set, TweenDesc desc = {});

  /// Node transform tweens from the value the node has when the tween begins. The node is
  /// held by its object's handle; the tween ends silently when the object is destroyed.
  Tween Move(NodeTransform& node, const Vec3& worldPosition, float duration, TweenDesc desc = {});
  Tween MoveLocal(NodeTransform& node, const Vec3& localPosition, float duration, TweenDesc desc = {});
  Tween Scale(NodeTransform& node, const Vec3& localScale, float duration, TweenDesc desc = {});
  /// Local Euler angles in degrees, per component from LocalEulerAngles() as read (each in
  /// [0, 360)) to the given angles: pass 370 to turn from 350 forwards by 20 degrees.
  Tween RotateLocal(NodeTransform& node, const Vec3& localEulerDegrees, float duration, TweenDesc desc = {});

  /// True from Start until the tween completes, is cancelled or loses its owner or target
  /// (the delay counts as running). False for 0 and unknown ids.
  bool IsRunning(TweenId id) const;
  /// Stops the tween where it is, without its completion callback. Unknown, finished and
  /// cancelled ids are ignored.
  void Cancel(TweenId id);
  /// Cancels every tween of owner.
  void CancelAll(const TweenOwner& owner);
  void CancelAll();
  std::size_t RunningCount() const;

  /// Steps every tween by scaledSeconds, or unscaledSeconds for those that ignore the time
  /// scale. Tweens started during the step begin at the next one.
  void Advance(float scaledSeconds, float unscaledSeconds);

  void OnUpdate(Runtime& runtime) override;

 private:
  friend class Tween;
  struct Record;
  Record* Find(TweenId id) const;
  bool Live(const Record& r) const;
  void Step(Record& r, double dt);
  void Finish(Record& r);
  void Compact();

  std::vector<std::unique_ptr<Record>> records_;
  std::unordered_map<TweenId, Record*> byId_;
  TweenId lastId_ = kNoTween;
  bool advancing_ = false;
};

}  // namespace engine
