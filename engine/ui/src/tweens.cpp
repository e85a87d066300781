/*
 * Starts tweens on properties of UI components. Each public function supplies a getter and a
 * setter for one property, and Bind wraps them so that they reach the component through a Ref,
 * then hands them to the manager with the target value.
 */
#include "engine/ui/tweens.h"

namespace engine::ui {
namespace {

template <class C, class T, class Get, class Set>
Tween Bind(TweenManager& tweens, C& component, T to, float seconds, TweenDesc desc, Get get, Set set) {
  const Ref<C> r = component.template HandleAs<C>();
  // Replaces any owner the caller put in desc, tying the tween to the component it changes.
  desc.owner = r;
  // The manager calls these only while the owner lives; the checks keep that local.
  auto getter = [r, get]() -> T {
    C* c = r.Get();
    return c != nullptr ? get(*c) : T{};
  };
  auto setter = [r, set](const T& v) {
    if (C* c = r.Get()) set(*c, v);
  };
  return tweens.Start(seconds, BindProperty<T>(getter, setter, to), std::move(desc));
}

}  // namespace

Tween TweenAnchoredPosition(TweenManager& tweens, RectNode& rect, Vec2 to, float seconds, TweenDesc desc) {
  return Bind(tweens, rect, to, seconds, std::move(desc), [](RectNode& n) { return n.AnchoredPosition(); },
              [](RectNode& n, const Vec2& v) { n.SetAnchoredPosition(v); });
}

Tween TweenSize(TweenManager& tweens, RectNode& rect, Vec2 to, float seconds, TweenDesc desc) {
  // The target is a SizeOffset, which equals the size only when the anchors coincide. In a parent
  // 400 wide with anchors 0 and 1, a target of -100 ends at width 300.
  return Bind(tweens, rect, to, seconds, std::move(desc), [](RectNode& n) { return n.SizeOffset(); },
              [](RectNode& n, const Vec2& v) { n.SetSizeOffset(v); });
}

Tween TweenAlpha(TweenManager& tweens, Graphic& graphic, float to, float seconds, TweenDesc desc) {
  return Bind(tweens, graphic, to, seconds, std::move(desc), [](Graphic& g) { return g.Alpha(); },
              [](Graphic& g, const float& a) { g.SetAlpha(a); });
}

Tween TweenAlpha(TweenManager& tweens, GroupOpacity& group, float to, float seconds, TweenDesc desc) {
  return Bind(tweens, group, to, seconds, std::move(desc), [](GroupOpacity& g) { return g.Alpha(); },
              [](GroupOpacity& g, const float& a) { g.SetAlpha(a); });
}

}  // namespace engine::ui
