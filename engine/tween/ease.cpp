/*
 * Turns linear progress into eased progress with closed-form curves, and gives the printable name
 * of a curve. EaseEvaluate picks a formula for the curve and hands the bounce and elastic families
 * to two helpers, each written in one direction. Their other directions come from mirroring: the
 * opposite curve is 1 - f(1 - t), and an in-out curve joins two half-size copies at t = 0.5.
 * Nothing is remembered between calls, so a result depends on the arguments alone.
 */
#include "engine/tween/ease.h"

#include <cmath>
#include <numbers>

namespace Engine {

namespace {
constexpr float kPi = std::numbers::pi_v<float>;

// Four arcs of equal steepness that touch 1 where they meet. At t = 1 / 2.75 the first gives 1 and
// the second starts at 0.25 + 0.75 = 1. The offsets 0.75, 0.9375 and 0.984375 are the low points
// of the rebounds, so changing one constant alone breaks the joins.
float OutBounce(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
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

float InElastic(float t, float amplitude, float period) {
  // The ends are returned exactly: at t = 0 the formula below can leave a rest of up to amplitude
  // / 1024.
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  float s;
  // s shifts the sine so that the curve arrives at 1, which needs amplitude * sin(2 * pi * s /
  // period) = 1. An amplitude below 1 cannot reach that, so it is raised to 1, where the shift is
  // a quarter period.
  if (amplitude < 1) {
    amplitude = 1;
    s = period / 4;
  } else {
    s = period / (2 * kPi) * std::asin(1 / amplitude);
  }
  t -= 1;
  return -(amplitude * std::pow(2.0f, 10 * t) * std::sin((t - s) * (2 * kPi) / period));
}
}  // namespace

float EaseEvaluate(Ease ease, float t, float overshoot, float period) {
  // A period of 0 would mean a division by zero in InElastic. t itself is not clamped.
  if (period <= 0) period = 0.3f;
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::InSine: return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine: return std::sin(t * kPi / 2);
    case Ease::InOutSine: return -(std::cos(kPi * t) - 1) / 2;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return -t * (t - 2);
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: {
      const float u = t - 1;
      return u * u * u + 1;
    }
    case Ease::InOutCubic: {
      if (t < 0.5f) return 4 * t * t * t;
      const float u = 2 * t - 2;
      return 0.5f * u * u * u + 1;
    }
    case Ease::InQuart: return t * t * t * t;
    case Ease::OutQuart: {
      const float u = t - 1;
      return 1 - u * u * u * u;
    }
    case Ease::InOutQuart: {
      if (t < 0.5f) return 8 * t * t * t * t;
      const float u = t - 1;
      return 1 - 8 * u * u * u * u;
    }
    case Ease::InQuint: return t * t * t * t * t;
    case Ease::OutQuint: {
      const float u = t - 1;
      return 1 + u * u * u * u * u;
    }
    case Ease::InOutQuint: {
      if (t < 0.5f) return 16 * t * t * t * t * t;
      const float u = 2 * t - 2;
      return 0.5f * u * u * u * u * u + 1;
    }
    case Ease::InExpo: return t <= 0 ? 0 : std::pow(2.0f, 10 * (t - 1));
    case Ease::OutExpo: return t >= 1 ? 1 : 1 - std::pow(2.0f, -10 * t);
    case Ease::InOutExpo:
      if (t <= 0) return 0;
      if (t >= 1) return 1;
      return t < 0.5f ? std::pow(2.0f, 20 * t - 10) / 2 : (2 - std::pow(2.0f, -20 * t + 10)) / 2;
    // The max keeps the square root from giving NaN when t lies slightly outside 0 to 1.
    case Ease::InCirc: return 1 - std::sqrt(std::max(0.0f, 1 - t * t));
    case Ease::OutCirc: {
      const float u = t - 1;
      return std::sqrt(std::max(0.0f, 1 - u * u));
    }
    case Ease::InOutCirc:
      if (t < 0.5f) return (1 - std::sqrt(std::max(0.0f, 1 - 4 * t * t))) / 2;
      return (std::sqrt(std::max(0.0f, 1 - (-2 * t + 2) * (-2 * t + 2))) + 1) / 2;
    case Ease::InBack: return t * t * ((overshoot + 1) * t - overshoot);
    case Ease::OutBack: {
      const float u = t - 1;
      return u * u * ((overshoot + 1) * u + overshoot) + 1;
    }
    case Ease::InOutBack: {
      const float s = overshoot * 1.525f;
      float u = t * 2;
      if (u < 1) return 0.5f * (u * u * ((s + 1) * u - s));
      u -= 2;
      return 0.5f * (u * u * ((s + 1) * u + s) + 2);
    }
    case Ease::InElastic: return InElastic(t, overshoot, period);
    case Ease::OutElastic: return 1 - InElastic(1 - t, overshoot, period);
    case Ease::InOutElastic:
      if (t < 0.5f) return InElastic(2 * t, overshoot, period * 1.5f) / 2;
      // 2 - 2 * t runs from 1 down to 0 in the second half, so the in curve is read backwards and
      // flipped.
      return 0.5f + (1 - InElastic(2 - 2 * t, overshoot, period * 1.5f)) / 2;
    case Ease::InBounce: return 1 - OutBounce(1 - t);
    case Ease::OutBounce: return OutBounce(t);
    case Ease::InOutBounce: return t < 0.5f ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
  }
  return t;
}

const char* EaseName(Ease ease) {
  // Indexed by the enum's value, so the order must match Ease entry for entry.
  static const char* names[] = {"Linear",     "InSine",     "OutSine",      "InOutSine",  "InQuad",    "OutQuad",
                                "InOutQuad",  "InCubic",    "OutCubic",     "InOutCubic", "InQuart",   "OutQuart",
                                "InOutQuart", "InQuint",    "OutQuint",     "InOutQuint", "InExpo",    "OutExpo",
                                "InOutExpo",  "InCirc",     "OutCirc",      "InOutCirc",  "InBack",    "OutBack",
                                "InOutBack",  "InElastic",  "OutElastic",   "InOutElastic", "InBounce", "OutBounce",
                                "InOutBounce"};
  const int i = static_cast<int>(ease);
  return i >= 0 && i < static_cast<int>(sizeof(names) / sizeof(names[0])) ? names[i] : "?";
}

}  // namespace Engine
