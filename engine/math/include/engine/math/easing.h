#pragma once
// The standard easing curves (Penner's set): f(0) = 0 and f(1) = 1 for every curve.
// Back overshoots (In below 0, Out above 1), Elastic rings around its ends, Bounce
// stays inside [0, 1]; every other curve rises monotonically.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace engine {

enum class Ease : std::uint8_t {
  Linear,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InBack, OutBack, InOutBack,
  InElastic, OutElastic, InOutElastic,
  InBounce, OutBounce, InOutBounce,
};

namespace math {

/// The eased progress of ease at t; t is clamped to [0, 1] first.
float Evaluate(Ease ease, float t);

/// Every curve, in enumeration order.
std::span<const Ease> AllEases();

/// The curve's canonical name, "linear" or "easeOutBack" style.
std::string_view EaseName(Ease ease);

/// The curve named name: "easeOutBack", "EaseOutBack", "OutBack", "outback" and
/// "ease_out_back" all name OutBack (case is ignored, so are '_', '-' and ' ', and the
/// "ease" prefix is optional); "linear" names Linear. Empty when nothing matches.
std::optional<Ease> EaseFromName(std::string_view name);

}  // namespace math
}  // namespace engine
