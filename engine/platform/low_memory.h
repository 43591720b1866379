#pragma once
// The operating system's low-memory notice. The window back end raises it when the system asks
// the application to free memory; the resources module subscribes to empty its caches.
#include <functional>

namespace Engine {

class LowMemory {
 public:
  static int Subscribe(std::function<void()> listener);
  static void Unsubscribe(int id);
  // Calls every listener; a listener may unsubscribe itself while it runs.
  static void Raise();
  static void Reset();
};

}  // namespace Engine
