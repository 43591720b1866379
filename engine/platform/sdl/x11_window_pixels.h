#pragma once
// The window's pixels in memory shared with the X server, handed over without waiting.
//
// SDL's own window surface hands its changed rectangles to the X server and then waits for the
// server's answer (a round trip to another process, most of a still frame's cost in a window).
// Here the pixels live in a shared-memory image of our own, the rectangles go to the server on a
// connection of our own with a note to tell us when it has read them, and the wait comes before
// the pixels are next written, by which time the server is long done: a frame that draws little
// no longer waits for another process.
#include <SDL.h>

#include <memory>
#include <vector>

#include "engine/platform/render_device.h"

namespace Engine {

class X11WindowPixels {
 public:
  // Null where the window is not on an X server, the server cannot share memory with us (a
  // remote display) or MB_WINDOW_SHM=0 asks for SDL's own window surface; the caller keeps that.
  static std::unique_ptr<X11WindowPixels> Open(SDL_Window* window);
  ~X11WindowPixels();
  X11WindowPixels(const X11WindowPixels&) = delete;
  X11WindowPixels& operator=(const X11WindowPixels&) = delete;

  // The pixels, 32 bits each as XRGB8888, `Pitch()` bytes a row; null after a failed Resize.
  void* Pixels() const { return _pixels; }
  int Width() const { return _width; }
  int Height() const { return _height; }
  int Pitch() const { return _pitch; }

  // Makes the pixels again at the window's size when it changed (their old contents are gone);
  // false, with no pixels, when that failed.
  bool FollowWindowSize();
  // Hands the rectangles (within the pixels) to the server without waiting for it.
  void Put(const SDL_Rect* rects, int count);
  // Returns once the server has read everything handed over (at once when it has already).
  void WaitForServer();
  // What the window shows on the server, as RGBA with the alpha of `frame` (the screen shows
  // none); empty where the server cannot give it (the window covered or off the screen).
  PixelImage ReadBack(const PixelImage& frame);

  struct Api;
  struct Segment;

 private:
  X11WindowPixels() = default;
  bool MakeImage(int width, int height);
  void DropImage();

  const Api* _x = nullptr;
  SDL_Window* _window = nullptr;
  void* _display = nullptr;  // our own connection
  unsigned long _xwindow = 0;
  void* _visual = nullptr;
  int _depth = 0;
  void* _gc = nullptr;
  int _completion = 0;  // the event type of the server's note
  std::unique_ptr<Segment> _segment;
  void* _pixels = nullptr;
  int _width = 0, _height = 0, _pitch = 0;
  int _pending = 0;  // notes still to come
};

}  // namespace Engine
