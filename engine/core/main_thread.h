#pragma once
// The main-thread queue: work posted from any thread runs on the main thread in the frame
// loop's web-request phase (step 7). Also the worker pool for background I/O.
#include <functional>

namespace Engine {

class MainThread {
 public:
  // Posts work for the main thread; safe from any thread.
  static void Post(std::function<void()> work);
  // Runs everything posted so far (work posted while draining waits for the next drain).
  static void Drain();
  static bool IsMainThread();
  // The thread that runs the frame loop; set at the first frame or by the application.
  static void MarkMainThread();
  static size_t Pending();
  static void Reset();
};

class WorkerPool {
 public:
  // Runs work on a background thread.
  static void Post(std::function<void()> work);
  static int ThreadCount();
};

}  // namespace Engine
