/*
 * Stores the screen size and calls the registered listeners one after another, in the order they
 * were added, when it changes.
 */
#include "engine/render/screen.h"

#include <utility>
#include <vector>

namespace Engine {

namespace {
struct Listener {
  int id;
  std::function<void()> fn;
};
std::vector<Listener>& Listeners() {
  static std::vector<Listener> l;
  return l;
}
int s_nextId = 1;
}  // namespace

void Screen::SetSize(int width, int height) {
  if (width <= 0 || height <= 0 || (width == s_width && height == s_height)) return;
  s_width = width;
  s_height = height;
  // Looping over a copy lets a listener add or remove listeners; one removed during the round is
  // still called.
  const auto copy = Listeners();
  for (const auto& l : copy) l.fn();
}

int Screen::AddListener(std::function<void()> listener) {
  const int id = s_nextId++;
  Listeners().push_back({id, std::move(listener)});
  return id;
}

void Screen::RemoveListener(int id) {
  std::erase_if(Listeners(), [id](const Listener& l) { return l.id == id; });
}

}  // namespace Engine
