#pragma once
// Frame time as components see it: scaled and unscaled delta and totals, the time scale, the
// frame count, and the cap on a single frame's time (1/3 s by default).
namespace Engine {

class Time {
 public:
  static float DeltaTime() { return s_deltaTime; }
  static float UnscaledDeltaTime() { return s_unscaledDeltaTime; }
  // Scaled seconds since start (sum of DeltaTime).
  static double TimeSinceStart() { return s_time; }
  static float TimeF() { return static_cast<float>(s_time); }
  static double UnscaledTime() { return s_unscaledTime; }
  static float TimeScale() { return s_timeScale; }
  static void SetTimeScale(float scale) { s_timeScale = scale < 0 ? 0 : scale; }
  static long long FrameCount() { return s_frameCount; }
  static float MaximumDeltaTime() { return s_maximumDeltaTime; }
  static void SetMaximumDeltaTime(float seconds) { s_maximumDeltaTime = seconds; }

  // Called by the frame loop at the start of a frame with the real time that passed.
  static void BeginFrame(float realDt);
  static void Reset();

 private:
  static inline float s_deltaTime = 0;
  static inline float s_unscaledDeltaTime = 0;
  static inline double s_time = 0;
  static inline double s_unscaledTime = 0;
  static inline float s_timeScale = 1;
  static inline long long s_frameCount = 0;
  static inline float s_maximumDeltaTime = 1.0f / 3.0f;
};

}  // namespace Engine
