#pragma once
// The frame's drawing (frame phase 9): every enabled camera in depth order draws the meshes and
// sprites of its layers, flat-shaded and sorted back to front with back faces culled; then the
// overlay passes (the interface) draw on top; then the frame is presented. Also screenshots.
#include <cstdint>
#include <filesystem>
#include <functional>

#include "engine/math/math.h"
#include "engine/platform/render_device.h"
#include "engine/render/painter.h"

namespace Engine {

class Camera;

class Renderer {
 public:
  using OverlayPass = std::function<void(Painter&)>;
  // Overlay passes draw after the 3D view in increasing `order`.
  static int AddOverlay(int order, OverlayPass pass);
  static void RemoveOverlay(int id);

  // Writes a PNG of the frame right after the next frame has been drawn.
  static void RequestScreenshot(std::filesystem::path file);
  // Draws the current state now (without presenting) and writes it; false on failure.
  static bool CaptureNow(const std::filesystem::path& file);
  // Draws the current state now and returns its pixels (tests, golden images).
  static PixelImage CaptureFrame();
  // Draws only the cameras' 3D view, without the overlay passes (the interface), and returns its
  // pixels; the next frame draws everything again.
  static PixelImage CaptureView();
  // The same, leaving the view on the device to be read a band of rows at a time
  // (RenderDevice::ReadPixelRows); null without a platform.
  static RenderDevice* DrawViewAlone();

  // Draws a frame on the installed platform's device; presents it when asked. On a device that
  // keeps its picture between frames (the software renderer) only what changed since the last
  // frame is drawn again, with the same result as drawing it whole; a frame where nothing
  // changed only presents.
  static void RenderFrame(bool present);
  // Drawing only the changes (on by default); off draws every frame whole.
  static void SetIncremental(bool on);
  static bool Incremental();
  // Each frame drawn from its changes is compared with a whole redraw (Stats::mismatchedPixels).
  static void SetCheckIncremental(bool on);
  // The next frame is drawn whole (after something drew on the device behind the renderer).
  static void Invalidate();

  // The sun of flat shading: the direction the light travels, in world space.
  static Vec3 LightDirection();
  static void SetLightDirection(const Vec3& direction);
  static void SetAmbient(float ambient);

  struct Stats {
    int faces = 0;
    int culled = 0;
    int drawCalls = 0;
    // Wall time of the frame's parts in milliseconds: the 3D view (every camera), the overlay
    // passes (the interface) and handing the picture to the screen.
    double viewMs = 0;
    double interfaceMs = 0;
    double presentMs = 0;
    // Pixels drawn again this frame: the whole screen when drawn whole, 0 when nothing changed.
    long long redrawnPixels = 0;
    long long viewRedrawnPixels = 0;  // of the 3D view's own target
    // The view was drawn from the painter's order kept from the last frame, where only some
    // pieces moved or changed under unchanged cameras.
    bool viewFromKeptOrder = false;
    // Faces of the view not drawn again but copied from the picture kept under the moving pieces.
    int viewPatchFaces = 0;
    // Commands of the screen taken from the picture of those that did not change under a large
    // changing area (a fade) instead of being drawn again.
    int backdropCommands = 0;
    // With the check on: pixels where the frame drawn from its changes differs from a whole
    // redraw (-1 when not checked).
    std::int64_t mismatchedPixels = -1;
    // With the check on, on a device that hands only the changed rectangles to the screen:
    // pixels where what it was handed differs from the frame (-1 when not checked).
    std::int64_t unpresentedPixels = -1;
  };
  static Stats LastStats();
  // Full-screen pictures the renderer holds of its own now: the 3D view's target (while cameras
  // draw a view) and the backdrop (while a large area changes over a still screen).
  static int HeldPictureCount();

  // The time of one opaque copy of a full-screen picture on the installed device in milliseconds
  // (the median of `repeats`): the floor of a frame that shows anything. It draws over the
  // frame, so measure after the last one.
  static double MeasureFullScreenCopy(int repeats = 15);

  // Registers the render service with the world (idempotent).
  static void Install();
  static void Reset();
};

}  // namespace Engine
