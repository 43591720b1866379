#pragma once
// Easing curves: map a tween's linear progress t in [0, 1] to the eased progress. Back, elastic
// and bounce overshoot or rebound, so their results may leave [0, 1] in between; every curve
// gives 0 at t = 0 and 1 at t = 1.
namespace Engine {

enum class Ease {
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

// The ease every new tween gets unless told otherwise; the game's animations assume out-quad.
constexpr Ease kDefaultEase = Ease::OutQuad;

// `overshoot` is the back curves' overshoot (1.70158 by default) and the elastic curves'
// amplitude; `period` is the elastic curves' period (0 picks 0.3).
float EaseEvaluate(Ease ease, float t, float overshoot = 1.70158f, float period = 0.0f);

const char* EaseName(Ease ease);

}  // namespace Engine
