/*
 * Maps clamped progress through a curve chosen by enumerator, and converts between curves and
 * their names. Evaluate is one switch over closed formulas; the power and bounce families share
 * helpers, with In and InOut forms built by mirroring and halving. Name lookup reduces both the
 * request and the table entries to one plain form before comparing. The enumeration, kAll and
 * kNames run in parallel, so a new curve needs an entry at the same position in each, plus a case
 * in Evaluate.
 */
#include "engine/math/easing.h"

#include <array>
#include <cmath>
#include <string>

#include "engine/math/types.h"

namespace engine::math {
namespace {

// Back's overshoot constant gives about 10 % overshoot; InOutBack scales it by 1.525 so
// that each half overshoots by the same ratio, as in the original set.
constexpr float kBack = 1.70158f;
constexpr float kBackInOut = kBack * 1.525f;
// Elastic rings with a period of 0.3 of the duration (0.45 for InOut).
constexpr float kElastic = 2.0f * kPi / 3.0f;
constexpr float kElasticInOut = 2.0f * kPi / 4.5f;

// Four parabolas of equal steepness, each shifted to its own lowest point. The arcs meet at height
// 1, where t is 1/d, 2/d and 2.5/d, because n equals d squared; at 2/d the second gives 0.25 +
// 0.75. The later low points rise from 0.75 to 0.9375 and 0.984375.
float OutBounce(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1.0f / d) return n * t * t;
  if (t < 2.0f / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

float Pow(float t, int n) {
  float r = 1.0f;
  for (int i = 0; i < n; ++i) r *= t;
  return r;
}

// The In curves of the power families; Out and InOut derive from them below.
float InPower(float t, int n) { return Pow(t, n); }
float OutPower(float t, int n) { return 1.0f - Pow(1.0f - t, n); }
// Each half is the In curve at double speed and half height, the second turned about (0.5, 0.5).
// With n = 2, t = 0.25 gives 0.125 and t = 0.75 gives 0.875; both branches give 0.5 in the middle.
float InOutPower(float t, int n) {
  return t < 0.5f ? 0.5f * Pow(2.0f * t, n) : 1.0f - 0.5f * Pow(2.0f - 2.0f * t, n);
}

constexpr std::array kAll = {
    Ease::Linear,
    Ease::InSine,    Ease::OutSine,    Ease::InOutSine,
    Ease::InQuad,    Ease::OutQuad,    Ease::InOutQuad,
    Ease::InCubic,   Ease::OutCubic,   Ease::InOutCubic,
    Ease::InQuart,   Ease::OutQuart,   Ease::InOutQuart,
    Ease::InQuint,   Ease::OutQuint,   Ease::InOutQuint,
    Ease::InExpo,    Ease::OutExpo,    Ease::InOutExpo,
    Ease::InCirc,    Ease::OutCirc,    Ease::InOutCirc,
    Ease::InBack,    Ease::OutBack,    Ease::InOutBack,
    Ease::InElastic, Ease::OutElastic, Ease::InOutElastic,
    Ease::InBounce,  Ease::OutBounce,  Ease::InOutBounce,
};

// The array takes its size from kAll, so surplus names fail to compile, but a forgotten one leaves
// an empty view at the end.
constexpr std::array<std::string_view, kAll.size()> kNames = {
    "linear",
    "easeInSine",    "easeOutSine",    "easeInOutSine",
    "easeInQuad",    "easeOutQuad",    "easeInOutQuad",
    "easeInCubic",   "easeOutCubic",   "easeInOutCubic",
    "easeInQuart",   "easeOutQuart",   "easeInOutQuart",
    "easeInQuint",   "easeOutQuint",   "easeInOutQuint",
    "easeInExpo",    "easeOutExpo",    "easeInOutExpo",
    "easeInCirc",    "easeOutCirc",    "easeInOutCirc",
    "easeInBack",    "easeOutBack",    "easeInOutBack",
    "easeInElastic", "easeOutElastic", "easeInOutElastic",
    "easeInBounce",  "easeOutBounce",  "easeInOutBounce",
};

// Lower case without separators and without a leading "ease", the form both sides of
// a name comparison are brought to.
std::string NormalisedName(std::string_view name) {
  std::string s;
  s.reserve(name.size());
  for (char c : name) {
    if (c == '_' || c == '-' || c == ' ') continue;
    s.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
  }
  // Separators are already gone here, so "ease_out_back" has become "easeoutback" and ends as
  // "outback". The length test keeps a bare "ease" from turning into an empty name.
  if (s.size() > 4 && s.compare(0, 4, "ease") == 0) s.erase(0, 4);
  return s;
}

}  // namespace

float Evaluate(Ease ease, float t) {
  t = Clamp01(t);
  switch (ease) {
    case Ease::Linear: return t;
    // Pinning the end gives exactly 1 without relying on the cosine of a rounded quarter turn.
    case Ease::InSine: return t >= 1.0f ? 1.0f : 1.0f - std::cos(t * kPi * 0.5f);
    case Ease::OutSine: return std::sin(t * kPi * 0.5f);
    case Ease::InOutSine: return t >= 1.0f ? 1.0f : 0.5f * (1.0f - std::cos(kPi * t));
    case Ease::InQuad: return InPower(t, 2);
    case Ease::OutQuad: return OutPower(t, 2);
    case Ease::InOutQuad: return InOutPower(t, 2);
    case Ease::InCubic: return InPower(t, 3);
    case Ease::OutCubic: return OutPower(t, 3);
    case Ease::InOutCubic: return InOutPower(t, 3);
    case Ease::InQuart: return InPower(t, 4);
    case Ease::OutQuart: return OutPower(t, 4);
    case Ease::InOutQuart: return InOutPower(t, 4);
    case Ease::InQuint: return InPower(t, 5);
    case Ease::OutQuint: return OutPower(t, 5);
    case Ease::InOutQuint: return InOutPower(t, 5);
    // The exponential curves reach their ends only asymptotically; the ends are pinned.
    case Ease::InExpo: return t <= 0.0f ? 0.0f : std::exp2(10.0f * t - 10.0f);
    case Ease::OutExpo: return t >= 1.0f ? 1.0f : 1.0f - std::exp2(-10.0f * t);
    case Ease::InOutExpo:
      // Unpinned, the start would be 0.5 * 2^-10, about 0.0005, and the end would fall short of 1
      // by the same amount. At t = 0.5 the exponent is 0, so the halves join at 0.5.
      if (t <= 0.0f || t >= 1.0f) return t;
      return t < 0.5f ? 0.5f * std::exp2(20.0f * t - 10.0f) : 1.0f - 0.5f * std::exp2(10.0f - 20.0f * t);
    case Ease::InCirc: return 1.0f - std::sqrt(1.0f - t * t);
    case Ease::OutCirc: return std::sqrt(1.0f - (t - 1.0f) * (t - 1.0f));
    case Ease::InOutCirc:
      return t < 0.5f ? 0.5f * (1.0f - std::sqrt(1.0f - 4.0f * t * t))
                      : 0.5f * (std::sqrt(1.0f - (2.0f - 2.0f * t) * (2.0f - 2.0f * t)) + 1.0f);
    // Written so that the ends come out exactly: the overshoot term vanishes at both.
    case Ease::InBack: return t * t * (t + kBack * (t - 1.0f));
    case Ease::OutBack: {
      // u runs from -1 to 0, which makes this the In curve turned about the centre. At t = 0.5 the
      // result is already about 1.088, past the target.
      const float u = t - 1.0f;
      return 1.0f + u * u * (u + kBack * (u + 1.0f));
    }
    case Ease::InOutBack: {
      if (t < 0.5f) {
        const float u = 2.0f * t;
        return 0.5f * u * u * (u + kBackInOut * (u - 1.0f));
      }
      const float u = 2.0f * t - 2.0f;
      return 0.5f * (u * u * (u + kBackInOut * (u + 1.0f)) + 2.0f);
    }
    case Ease::InElastic:
      // The sine does not vanish at t = 0, so without this the curve would start near -0.0005
      // instead of 0.
      if (t <= 0.0f || t >= 1.0f) return t;
      return -std::exp2(10.0f * t - 10.0f) * std::sin((10.0f * t - 10.75f) * kElastic);
    case Ease::OutElastic:
      if (t <= 0.0f || t >= 1.0f) return t;
      return std::exp2(-10.0f * t) * std::sin((10.0f * t - 0.75f) * kElastic) + 1.0f;
    case Ease::InOutElastic:
      if (t <= 0.0f || t >= 1.0f) return t;
      // The offset 11.125 puts the sine at -1 when t = 0.5, so this half and the next meet at 0.5.
      if (t < 0.5f) return -0.5f * std::exp2(20.0f * t - 10.0f) * std::sin((20.0f * t - 11.125f) * kElasticInOut);
      return 0.5f * std::exp2(10.0f - 20.0f * t) * std::sin((20.0f * t - 11.125f) * kElasticInOut) + 1.0f;
    case Ease::InBounce: return 1.0f - OutBounce(1.0f - t);
    case Ease::OutBounce: return OutBounce(t);
    case Ease::InOutBounce:
      // Each half squeezes a full bounce into half the time and height, the first one mirrored;
      // OutBounce(0) = 0 makes them join at 0.5.
      return t < 0.5f ? 0.5f * (1.0f - OutBounce(1.0f - 2.0f * t)) : 0.5f * (1.0f + OutBounce(2.0f * t - 1.0f));
  }
  // Reached only by a value outside the enumerators, which then behaves as linear.
  return t;
}

// The span views a constant with static storage, so it stays valid for the whole program.
std::span<const Ease> AllEases() { return kAll; }

std::string_view EaseName(Ease ease) {
  const auto i = static_cast<std::size_t>(ease);
  // The enumerator's value is the index; a value beyond the table yields an empty view.
  return i < kNames.size() ? kNames[i] : std::string_view{};
}

std::optional<Ease> EaseFromName(std::string_view name) {
  const std::string wanted = NormalisedName(name);
  // A name made only of separators also ends up empty and is rejected here.
  if (wanted.empty()) return std::nullopt;
  for (std::size_t i = 0; i < kAll.size(); ++i)
    if (NormalisedName(kNames[i]) == wanted) return kAll[i];
  return std::nullopt;
}

}  // namespace engine::math
