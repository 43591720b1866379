/*
 * Advances the scaled and unscaled clocks once per frame from real elapsed time, and puts them
 * back to their starting values.
 */
#include "engine/core/time.h"

#include <algorithm>

namespace Engine {

void Time::BeginFrame(float realDt) {
  // With the default cap a 2 s stall adds 1/3 s to both totals; a negative step adds 0.
  const float capped = std::clamp(realDt, 0.0f, s_maximumDeltaTime);
  s_unscaledDeltaTime = capped;
  s_deltaTime = capped * s_timeScale;
  s_unscaledTime += capped;
  s_time += s_deltaTime;
  ++s_frameCount;
}

void Time::Reset() {
  s_deltaTime = s_unscaledDeltaTime = 0;
  s_time = s_unscaledTime = 0;
  s_timeScale = 1;
  s_frameCount = 0;
  s_maximumDeltaTime = 1.0f / 3.0f;
}

}  // namespace Engine
