#include "engine/platform/sdl/x11_window_pixels.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "engine/core/log.h"

// Xlib's headers last: their macros (None, Success, Bool) would clash with names above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <sys/ipc.h>
#include <poll.h>
#include <sys/shm.h>

namespace Engine {

// Xlib and its shared-memory extension, opened when a window first needs them (SDL has them
// loaded already where it runs on X11); nothing links them, so a start without a window does not
// pay for them.
struct X11WindowPixels::Api {
  decltype(&XOpenDisplay) openDisplay = nullptr;
  decltype(&XCloseDisplay) closeDisplay = nullptr;
  decltype(&XGetWindowAttributes) getWindowAttributes = nullptr;
  decltype(&XCreateGC) createGC = nullptr;
  decltype(&XFreeGC) freeGC = nullptr;
  decltype(&XFlush) flush = nullptr;
  decltype(&XSync) sync = nullptr;
  decltype(&XCheckIfEvent) checkIfEvent = nullptr;
  decltype(&XSetErrorHandler) setErrorHandler = nullptr;
  decltype(&XShmQueryExtension) shmQueryExtension = nullptr;
  decltype(&XShmGetEventBase) shmGetEventBase = nullptr;
  decltype(&XShmCreateImage) shmCreateImage = nullptr;
  decltype(&XShmAttach) shmAttach = nullptr;
  decltype(&XShmDetach) shmDetach = nullptr;
  decltype(&XShmPutImage) shmPutImage = nullptr;
  decltype(&XShmGetImage) shmGetImage = nullptr;

  static const Api* Get() {
    static const Api api = [] {
      Api a;
      void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
      void* xext = dlopen("libXext.so.6", RTLD_NOW | RTLD_LOCAL);
      if (!x11 || !xext) return a;
      const auto get = [](void* lib, auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      };
      get(x11, a.openDisplay, "XOpenDisplay");
      get(x11, a.closeDisplay, "XCloseDisplay");
      get(x11, a.getWindowAttributes, "XGetWindowAttributes");
      get(x11, a.createGC, "XCreateGC");
      get(x11, a.freeGC, "XFreeGC");
      get(x11, a.flush, "XFlush");
      get(x11, a.sync, "XSync");
      get(x11, a.checkIfEvent, "XCheckIfEvent");
      get(x11, a.setErrorHandler, "XSetErrorHandler");
      get(xext, a.shmQueryExtension, "XShmQueryExtension");
      get(xext, a.shmGetEventBase, "XShmGetEventBase");
      get(xext, a.shmCreateImage, "XShmCreateImage");
      get(xext, a.shmAttach, "XShmAttach");
      get(xext, a.shmDetach, "XShmDetach");
      get(xext, a.shmPutImage, "XShmPutImage");
      get(xext, a.shmGetImage, "XShmGetImage");
      return a;
    }();
    const bool complete = api.openDisplay && api.closeDisplay && api.getWindowAttributes && api.createGC &&
                          api.freeGC && api.flush && api.sync && api.checkIfEvent && api.setErrorHandler &&
                          api.shmQueryExtension && api.shmGetEventBase && api.shmCreateImage && api.shmAttach &&
                          api.shmDetach && api.shmPutImage && api.shmGetImage;
    return complete ? &api : nullptr;
  }
};

// A shared-memory segment and the image over it, for the window's pixels or a read-back.
struct X11WindowPixels::Segment {
  XShmSegmentInfo info{};
  XImage* image = nullptr;
};

namespace {

Display* Dpy(void* d) { return static_cast<Display*>(d); }

// A server error during a request we check (attaching a segment, reading the window back) is
// caught here instead of ending the program, as Xlib's own handler would.
bool s_xError = false;
int NoteError(Display*, XErrorEvent*) {
  s_xError = true;
  return 0;
}

// Runs `request` and a round trip after it with errors caught; true when none came.
template <class Fn>
bool Checked(const X11WindowPixels::Api& x, Display* dpy, Fn request) {
  x.sync(dpy, False);
  s_xError = false;
  auto* previous = x.setErrorHandler(NoteError);
  const bool sent = request();
  x.sync(dpy, False);
  x.setErrorHandler(previous);
  return sent && !s_xError;
}

// A ZPixmap image of `width` x `height` in a new segment the server has attached; null (and
// nothing left behind) on failure. The segment goes away by itself once both sides detach.
std::unique_ptr<X11WindowPixels::Segment> MakeSegment(const X11WindowPixels::Api& x, Display* dpy, Visual* visual,
                                                      int depth, int width, int height) {
  auto seg = std::make_unique<X11WindowPixels::Segment>();
  seg->image = x.shmCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &seg->info,
                                static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (!seg->image) return nullptr;
  const auto fail = [&] {
    seg->image->data = nullptr;
    XDestroyImage(seg->image);
    return nullptr;
  };
  const std::size_t bytes = static_cast<std::size_t>(seg->image->bytes_per_line) * seg->image->height;
  seg->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (seg->info.shmid < 0) return fail();
  seg->info.shmaddr = static_cast<char*>(shmat(seg->info.shmid, nullptr, 0));
  if (seg->info.shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(seg->info.shmid, IPC_RMID, nullptr);
    return fail();
  }
  seg->info.readOnly = False;
  seg->image->data = seg->info.shmaddr;
  const bool attached = Checked(x, dpy, [&] { return x.shmAttach(dpy, &seg->info) != 0; });
  shmctl(seg->info.shmid, IPC_RMID, nullptr);
  if (!attached) {
    shmdt(seg->info.shmaddr);
    return fail();
  }
  return seg;
}

void DropSegment(const X11WindowPixels::Api& x, Display* dpy, std::unique_ptr<X11WindowPixels::Segment>& seg) {
  if (!seg) return;
  x.shmDetach(dpy, &seg->info);
  x.sync(dpy, False);
  shmdt(seg->info.shmaddr);
  seg->image->data = nullptr;
  XDestroyImage(seg->image);
  seg.reset();
}

}  // namespace

std::unique_ptr<X11WindowPixels> X11WindowPixels::Open(SDL_Window* window) {
  const char* wanted = std::getenv("MB_WINDOW_SHM");
  if (wanted && std::strcmp(wanted, "0") == 0) return nullptr;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!window || !driver || std::strcmp(driver, "x11") != 0) return nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  const Api* x = Api::Get();
  if (!x) return nullptr;
  // A connection of our own: the server's notes come to it, not into SDL's event queue.
  Display* dpy = x->openDisplay(nullptr);
  if (!dpy) return nullptr;
  XWindowAttributes attributes{};
  if (!x->shmQueryExtension(dpy) || !x->getWindowAttributes(dpy, info.info.x11.window, &attributes)) {
    x->closeDisplay(dpy);
    return nullptr;
  }
  std::unique_ptr<X11WindowPixels> p(new X11WindowPixels);
  p->_x = x;
  p->_window = window;
  p->_display = dpy;
  p->_xwindow = info.info.x11.window;
  p->_visual = attributes.visual;
  p->_depth = attributes.depth;
  p->_gc = x->createGC(dpy, info.info.x11.window, 0, nullptr);
  p->_completion = x->shmGetEventBase(dpy) + ShmCompletion;
  if (!p->_gc || !p->FollowWindowSize()) return nullptr;
  Log::Info("The window's pixels are shared with the X server");
  return p;
}

X11WindowPixels::~X11WindowPixels() {
  if (!_display) return;
  DropImage();
  if (_gc) _x->freeGC(Dpy(_display), static_cast<GC>(_gc));
  _x->closeDisplay(Dpy(_display));
}

bool X11WindowPixels::MakeImage(int width, int height) {
  DropImage();
  if (width <= 0 || height <= 0) return false;
  auto seg = MakeSegment(*_x, Dpy(_display), static_cast<Visual*>(_visual), _depth, width, height);
  if (!seg) return false;
  const XImage& img = *seg->image;
  // The devices draw 32-bit pixels with red, green and blue where ARGB8888 has them.
  const bool drawable = img.bits_per_pixel == 32 && img.byte_order == LSBFirst && img.red_mask == 0x00ff0000u &&
                        img.green_mask == 0x0000ff00u && img.blue_mask == 0x000000ffu;
  if (!drawable) {
    DropSegment(*_x, Dpy(_display), seg);
    return false;
  }
  _segment = std::move(seg);
  _pixels = _segment->info.shmaddr;
  _width = width;
  _height = height;
  _pitch = img.bytes_per_line;
  return true;
}

void X11WindowPixels::DropImage() {
  WaitForServer();
  DropSegment(*_x, Dpy(_display), _segment);
  _pixels = nullptr;
  _width = _height = _pitch = 0;
}

bool X11WindowPixels::FollowWindowSize() {
  int w = 0, h = 0;
  SDL_GetWindowSize(_window, &w, &h);
  if (_pixels && w == _width && h == _height) return true;
  if (MakeImage(w, h)) return true;
  Log::Error("The window's pixels could not be shared with the X server at " + std::to_string(w) + " x " +
             std::to_string(h));
  return false;
}

void X11WindowPixels::Put(const SDL_Rect* rects, int count) {
  if (!_segment || count <= 0) return;
  Display* dpy = Dpy(_display);
  for (int i = 0; i < count; ++i) {
    const SDL_Rect& r = rects[i];
    // Only the last rectangle asks for a note: the server reads them in order.
    _x->shmPutImage(dpy, _xwindow, static_cast<GC>(_gc), _segment->image, r.x, r.y, r.x, r.y,
                    static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), i + 1 == count ? True : False);
  }
  ++_pending;
  _x->flush(dpy);
}

void X11WindowPixels::WaitForServer() {
  if (_pending == 0) return;
  Display* dpy = Dpy(_display);
  XEvent e;
  auto isNote = [](Display*, XEvent* ev, XPointer type) -> Bool {
    return ev->type == *reinterpret_cast<int*>(type) ? True : False;
  };
  // Usually the notes came long ago and wait in the connection. A server that never sends one
  // (it failed the request) must not stop the game: after a second the pixels are written again
  // anyway, which at worst shows one frame torn.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (_pending > 0) {
    if (_x->checkIfEvent(dpy, &e, isNote, reinterpret_cast<XPointer>(&_completion))) {
      --_pending;
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
    if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count()) + 1) < 0) {
      Log::Warning("The X server did not say it had read the window's pixels");
      _pending = 0;
    }
  }
}

PixelImage X11WindowPixels::ReadBack(const PixelImage& frame) {
  PixelImage shown;
  if (!_segment || frame.width != _width || frame.height != _height || frame.rgba.empty()) return shown;
  WaitForServer();
  Display* dpy = Dpy(_display);
  auto seg = MakeSegment(*_x, dpy, static_cast<Visual*>(_visual), _depth, _width, _height);
  if (!seg) return shown;
  const bool read = Checked(*_x, dpy, [&] { return _x->shmGetImage(dpy, _xwindow, seg->image, 0, 0, AllPlanes) != 0; });
  if (read) {
    shown.width = _width;
    shown.height = _height;
    shown.rgba.resize(static_cast<std::size_t>(_width) * _height * 4);
    for (int y = 0; y < _height; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(seg->info.shmaddr + static_cast<std::ptrdiff_t>(y) *
                                                                                       seg->image->bytes_per_line);
      for (int x = 0; x < _width; ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * _width + x) * 4;
        shown.rgba[i] = static_cast<std::uint8_t>(row[x] >> 16);
        shown.rgba[i + 1] = static_cast<std::uint8_t>(row[x] >> 8);
        shown.rgba[i + 2] = static_cast<std::uint8_t>(row[x]);
        shown.rgba[i + 3] = frame.rgba[i + 3];
      }
    }
  }
  DropSegment(*_x, dpy, seg);
  return shown;
}

}  // namespace Engine
