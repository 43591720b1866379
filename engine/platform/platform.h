#pragma once
// The narrow interface between the engine and the machine it runs on: a drawing device, the
// events of the window (pointer, touch, keys, text, resizing, low memory, quit) and text-input
// control. Two back ends implement it: a real window (`sdl`) and an off-screen twin (`headless`).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/math.h"
#include "engine/platform/render_device.h"

namespace Engine {

enum class PlatformEventType {
  Quit,
  MouseMove,
  MouseDown,
  MouseUp,
  MouseWheel,
  TouchDown,
  TouchMove,
  TouchUp,
  KeyDown,
  KeyUp,
  TextInput,    // committed text (UTF-8)
  TextEditing,  // the IME's composition string, replaced as a whole each time
  Resized,
  LowMemory,
};

// One event in engine terms: positions are screen pixels, origin lower left, y up.
struct PlatformEvent {
  PlatformEventType type = PlatformEventType::MouseMove;
  Vec2 position{0, 0};
  int button = 0;           // 0 left, 1 right, 2 middle
  Vec2 wheel{0, 0};         // scroll steps, +y away from the user
  int key = 0;              // an Engine::KeyCode value
  std::int64_t touchId = 0;
  std::string text;         // TextInput / TextEditing
  int width = 0, height = 0;  // Resized: drawable size in pixels
};

struct WindowOptions {
  int width = 1920;
  int height = 1080;
  std::string title = "Mossbrick";
  bool resizable = true;
};

class Platform {
 public:
  virtual ~Platform() = default;
  virtual const char* Name() const = 0;
  virtual RenderDevice& Device() = 0;
  // Moves the events that arrived since the last call into `out`.
  virtual void PollEvents(std::vector<PlatformEvent>& out) = 0;
  // Asks for text input (soft keyboard, IME) while an input field has the focus; `area` is the
  // field's screen rectangle so the IME window can sit beside it.
  virtual void SetTextInput(bool active, Vec4 area) = 0;
  virtual bool TextInputActive() const = 0;

  // The installed back end (null until the application or a test installs one).
  static Platform* Current();
  static void Install(std::unique_ptr<Platform> platform);
  static void Uninstall();
};

// The off-screen back end: SDL's software renderer into a surface of the given size, no window,
// no events of its own (input is injected). Output is byte-identical from run to run.
std::unique_ptr<Platform> CreateHeadlessPlatform(int width = 1920, int height = 1080);
// The windowed back end; null (with a logged error) when no display can be opened.
std::unique_ptr<Platform> CreateWindowPlatform(const WindowOptions& options);
// A message box of the system's own, for a failure before any window exists; false when none
// could be shown (no display).
bool ShowStartupError(const std::string& title, const std::string& message);

}  // namespace Engine
