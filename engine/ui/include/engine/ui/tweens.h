#pragma once
// Tweens of UI properties on the engine's TweenManager: anchored position, size, the
// alpha of a graphic or of a group. Each is owned by the UI component it moves, so it ends
// silently when that component is destroyed; the start value is read when it begins.

#include "engine/anim/tween.h"
#include "engine/ui/graphic.h"
#include "engine/ui/group.h"
#include "engine/ui/rect_node.h"

namespace engine::ui {

/// Moves rect's anchored position to `to` (canvas pixels) over `seconds`.
Tween TweenAnchoredPosition(TweenManager& tweens, RectNode& rect, Vec2 to, float seconds, TweenDesc desc = {});
/// Changes rect's size delta to `to` (canvas pixels) over `seconds`.
Tween TweenSize(TweenManager& tweens, RectNode& rect, Vec2 to, float seconds, TweenDesc desc = {});
/// Fades a graphic's colour alpha to `to` (0..1).
Tween TweenAlpha(TweenManager& tweens, Graphic& graphic, float to, float seconds, TweenDesc desc = {});
/// Fades a group's alpha to `to` (0..1).
Tween TweenAlpha(TweenManager& tweens, GroupOpacity& group, float to, float seconds, TweenDesc desc = {});

}  // namespace engine::ui
