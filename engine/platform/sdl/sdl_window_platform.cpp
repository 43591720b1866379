// The windowed back end: a resizable, high-DPI aware SDL window with SDL's accelerated renderer
// where the machine has real graphics, and the software renderer where OpenGL would only run on
// a CPU rasteriser (Xvfb, llvmpipe): there it is both faster per frame and deterministic.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/log.h"
#include "engine/platform/key_code.h"
#include "engine/platform/platform.h"
#include "engine/platform/sdl/sdl_render_device.h"

namespace Engine {

// Opens an SDL window, puts a render device on it and turns SDL's event queue into PlatformEvents.
// CreateWindowPlatform hands a platform out only once Open has succeeded, so the other methods use
// the window and device without null checks. SDL gives mouse positions in window points with y
// growing downwards; they leave here in drawable pixels with y growing upwards, and PointsPerPixel
// supplies the scale both for that and for the way back in SetTextInput. Audio is allowed as the
// last step of Open and disallowed again in the destructor.
bool SdlAudioAllowed();
void SdlSetAudioAllowed(bool allowed);

namespace {

// Letters, digits and function keys are mapped by their distance from the first of their run, so
// KeyCode must keep A to Z, Alpha0 to Alpha9 and F1 to F12 consecutive and in SDL's order. SDLK_c,
// for instance, lies 2 past SDLK_a and becomes KeyCode::A + 2.
KeyCode TranslateKey(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
  switch (k) {
    case SDLK_BACKSPACE: return KeyCode::Backspace;
    case SDLK_TAB: return KeyCode::Tab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return KeyCode::Return;
    case SDLK_ESCAPE: return KeyCode::Escape;
    case SDLK_SPACE: return KeyCode::Space;
    case SDLK_DELETE: return KeyCode::Delete;
    case SDLK_UP: return KeyCode::UpArrow;
    case SDLK_DOWN: return KeyCode::DownArrow;
    case SDLK_LEFT: return KeyCode::LeftArrow;
    case SDLK_RIGHT: return KeyCode::RightArrow;
    case SDLK_HOME: return KeyCode::Home;
    case SDLK_END: return KeyCode::End;
    case SDLK_PAGEUP: return KeyCode::PageUp;
    case SDLK_PAGEDOWN: return KeyCode::PageDown;
    case SDLK_INSERT: return KeyCode::Insert;
    case SDLK_LSHIFT: return KeyCode::LeftShift;
    case SDLK_RSHIFT: return KeyCode::RightShift;
    case SDLK_LCTRL: return KeyCode::LeftControl;
    case SDLK_RCTRL: return KeyCode::RightControl;
    case SDLK_LALT: return KeyCode::LeftAlt;
    case SDLK_RALT: return KeyCode::RightAlt;
    case SDLK_AC_BACK: return KeyCode::AndroidBack;
    default: return KeyCode::None;
  }
}

// True when the OpenGL renderer that SDL picked rasterises on the CPU.
bool IsCpuRasteriser(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);
  // A failed query leaves the name null from the zeroed struct. The six-character prefix takes in
  // the OpenGL ES renderers too, while other back ends answer false before any GL call is tried.
  if (!info.name || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  // Looked up at run time, so nothing here links against OpenGL. The call relies on the context
  // SDL made current when it created the renderer.
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!getString) return false;
  const unsigned char* name = getString(0x1F01 /* GL_RENDERER */);
  if (!name) return false;
  const std::string text(reinterpret_cast<const char*>(name));
  return text.find("llvmpipe") != std::string::npos || text.find("softpipe") != std::string::npos ||
         text.find("Software") != std::string::npos;
}

class WindowPlatform final : public Platform {
 public:
  // The device goes first because its renderer draws on the window. This also runs after an Open
  // that failed halfway, when either may still be null.
  ~WindowPlatform() override {
    _device.reset();
    if (_window) SDL_DestroyWindow(_window);
    SdlSetAudioAllowed(false);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool Open(const WindowOptions& options) {
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      Log::Error(std::string("Could not start the video system: ") + SDL_GetError());
      return false;
    }
    // "software" skips the accelerated attempt, "auto" (also used when unset) gives it up on a CPU
    // rasteriser, and any other value keeps the accelerated renderer even there. If none can be
    // created, every choice ends at the software path below.
    const char* choice = std::getenv("MB_RENDER_DRIVER");
    const std::string driver = choice ? choice : "auto";
    if (driver != "software") {
      if (!CreateWindow(options)) return false;
      SDL_Renderer* r = SDL_CreateRenderer(_window, -1, SDL_RENDERER_ACCELERATED);
      if (r && driver == "auto" && IsCpuRasteriser(r)) {
        Log::Info("OpenGL runs on a CPU rasteriser here; using the software renderer");
        SDL_DestroyRenderer(r);
        SDL_DestroyWindow(_window);
        // Nulling the pointer makes the software path open a fresh window instead of using the
        // destroyed one.
        _window = nullptr;
        r = nullptr;
      }
      if (r) _device = std::make_unique<SdlRenderDevice>(r, nullptr);
    }
    if (!_device) {
      // The window's own surface, in memory the software renderer writes, with no texture of
      // the window's in between.
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      // A window is still open here when the accelerated renderer could not be created, and it is
      // then reused.
      if (!_window && !CreateWindow(options)) return false;
      // Drawn like the off-screen surface, only the changed rectangles handed to the screen;
      // SDL's software renderer for the window otherwise.
      _device = SdlRenderDevice::OnWindowSurface(_window);
      if (!_device) {
        SDL_Renderer* r = SDL_CreateRenderer(_window, -1, SDL_RENDERER_SOFTWARE);
        if (!r) {
          Log::Error(std::string("Could not create a renderer: ") + SDL_GetError());
          return false;
        }
        _device = std::make_unique<SdlRenderDevice>(r, nullptr);
      }
    }
    // SDL can start text input by itself along with the video system; stopping it holds text
    // events back until SetTextInput asks for them.
    SDL_StopTextInput();
    SdlSetAudioAllowed(true);
    return true;
  }

  const char* Name() const override { return "sdl"; }
  RenderDevice& Device() override { return *_device; }

  // Appends to `out` without clearing it; one SDL event adds at most one entry.
  void PollEvents(std::vector<PlatformEvent>& out) override {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Translate(e, out);
  }

  // `area` holds x, y, width (z) and height (w) in pixels, with y at the lower edge, while SDL
  // wants the upper edge in points. With a device 1000 high, y 100 and height 40, the top is 1000
  // - 100 - 40 = 860 pixels down, or 430 points at a scale of 0.5.
  void SetTextInput(bool active, Vec4 area) override {
    if (active) {
      const Vec2 scale = PointsPerPixel();
      const int h = _device->Height();
      SDL_Rect r{static_cast<int>(area.x * scale.x), static_cast<int>((h - area.y - area.w) * scale.y),
                 static_cast<int>(area.z * scale.x), static_cast<int>(area.w * scale.y)};
      SDL_SetTextInputRect(&r);
      // The rectangle above is refreshed on every active call, so it can follow a moving field,
      // but input is started only when it is not already running.
      if (!SDL_IsTextInputActive()) SDL_StartTextInput();
    } else if (SDL_IsTextInputActive()) {
      SDL_StopTextInput();
    }
  }
  bool TextInputActive() const override { return SDL_IsTextInputActive(); }

 private:
  bool CreateWindow(const WindowOptions& options) {
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    _window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                               options.height, flags);
    if (!_window) Log::Error(std::string("Could not open a window: ") + SDL_GetError());
    return _window != nullptr;
  }

  // Window points per drawable pixel (below 1 on high-DPI screens).
  Vec2 PointsPerPixel() const {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(_window, &ww, &wh);
    const int pw = _device->Width(), ph = _device->Height();
    // A window 800 points wide with 1600 drawable pixels gives 0.5. A drawable size of zero falls
    // back to 1 rather than dividing by it.
    return {pw > 0 ? static_cast<float>(ww) / pw : 1.0f, ph > 0 ? static_cast<float>(wh) / ph : 1.0f};
  }

  // At a scale of 0.5 and a device height of 1200, the point (100, 50) becomes pixel (200, 100)
  // from the top and is returned as (200, 1100). A scale of zero leaves the coordinate undivided.
  Vec2 FromWindowPoint(int x, int y) const {
    const Vec2 s = PointsPerPixel();
    const float px = s.x > 0 ? x / s.x : x;
    const float py = s.y > 0 ? y / s.y : y;
    return {px, static_cast<float>(_device->Height()) - py};
  }

  // A case either fills `ev` and breaks, to be queued at the end, or returns and so drops the
  // event.
  void Translate(const SDL_Event& e, std::vector<PlatformEvent>& out) {
    PlatformEvent ev;
    switch (e.type) {
      case SDL_QUIT:
        ev.type = PlatformEventType::Quit;
        break;
      case SDL_APP_LOWMEMORY:
        ev.type = PlatformEventType::LowMemory;
        break;
      case SDL_WINDOWEVENT:
        // Uncovered or shown again, the window needs its whole picture.
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
            e.window.event == SDL_WINDOWEVENT_RESTORED)
          _device->PresentWholeNext();
        // Other window events stop here, including SDL_WINDOWEVENT_RESIZED, which SDL sends
        // alongside this one for a resize by the user and which would report it twice.
        if (e.window.event != SDL_WINDOWEVENT_SIZE_CHANGED) return;
        // SDL makes the window's surface again at the new size.
        _device->FollowWindowSurface(true);
        ev.type = PlatformEventType::Resized;
        // Asked of the device after it has followed the new surface, since the event itself
        // carries the size in points.
        ev.width = _device->Width();
        ev.height = _device->Height();
        break;
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) return;  // touches arrive as touches
        ev.type = PlatformEventType::MouseMove;
        ev.position = FromWindowPoint(e.motion.x, e.motion.y);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        // Without this a tap would arrive both as a touch and as a mouse button.
        if (e.button.which == SDL_TOUCH_MOUSEID) return;
        ev.type = e.type == SDL_MOUSEBUTTONDOWN ? PlatformEventType::MouseDown : PlatformEventType::MouseUp;
        ev.position = FromWindowPoint(e.button.x, e.button.y);
        // Left is 0 and right is 1; the middle button and any side buttons all become 2.
        ev.button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
        break;
      case SDL_MOUSEWHEEL:
        if (e.wheel.which == SDL_TOUCH_MOUSEID) return;
        ev.type = PlatformEventType::MouseWheel;
        ev.wheel = Vec2(e.wheel.preciseX, e.wheel.preciseY);
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        ev.type = e.type == SDL_FINGERDOWN   ? PlatformEventType::TouchDown
                  : e.type == SDL_FINGERUP ? PlatformEventType::TouchUp
                                           : PlatformEventType::TouchMove;
        ev.touchId = static_cast<std::int64_t>(e.tfinger.fingerId);
        // Finger positions are normalised to the window.
        ev.position = Vec2(e.tfinger.x * _device->Width(), (1.0f - e.tfinger.y) * _device->Height());
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        ev.type = e.type == SDL_KEYDOWN ? PlatformEventType::KeyDown : PlatformEventType::KeyUp;
        ev.key = static_cast<int>(TranslateKey(e.key.keysym.sym));
        // Drops keys whose code is 0. Held keys are not filtered, so SDL's repeats come through as
        // further KeyDown events.
        if (ev.key == 0) return;
        break;
      case SDL_TEXTINPUT:
        ev.type = PlatformEventType::TextInput;
        ev.text = e.text.text;
        break;
      case SDL_TEXTEDITING:
        // Text still being composed in an input method; the cursor and selection range SDL sends
        // with it are not passed on.
        ev.type = PlatformEventType::TextEditing;
        ev.text = e.edit.text;
        break;
      default:
        return;
    }
    out.push_back(std::move(ev));
  }

  // Owned here and destroyed by hand, after the device.
  SDL_Window* _window = nullptr;
  std::unique_ptr<SdlRenderDevice> _device;
};

}  // namespace

// True when the box could be shown. It has no parent window, so it also works when none could be
// opened.
bool ShowStartupError(const std::string& title, const std::string& message) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), nullptr) == 0;
}

std::unique_ptr<Platform> CreateWindowPlatform(const WindowOptions& options) {
  auto platform = std::make_unique<WindowPlatform>();
  // On failure the platform is destroyed on return, and its destructor clears up whatever Open had
  // already made.
  if (!platform->Open(options)) return nullptr;
  return platform;
}

}  // namespace Engine
