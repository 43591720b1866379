#pragma once
// The drawing surface the renderer and the interface toolkit draw on: textures made from RGBA
// pixels, textured triangle lists, clipping and read-back. Coordinates here are device pixels
// with the origin at the upper left (the renderer converts from the engine's y-up screen).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/math/math.h"

namespace Engine {

struct Color32 {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
  friend bool operator==(const Color32&, const Color32&) = default;
};

// Converts a 0-1 RGBA colour (Vec4) to bytes, rounding and clamping.
Color32 ToColor32(const Vec4& c);

// A colour repeated along a row: ARGB8888, the form the device keeps pixels in.
struct PixelRun {
  std::uint32_t colour = 0;  // ARGB8888
  std::uint32_t length = 0;
};

// RGBA8 pixels, rows from top to bottom. A large picture of long runs of one colour (a
// background) may come as those runs instead, with `rgba` empty: each row's runs in order,
// `rowStart[y]` the first of row y and `rowStart[height]` how many there are. The drawing device
// keeps such a picture as it is, without the whole picture's pixels ever being written out.
struct PixelImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  std::vector<PixelRun> runs;
  std::vector<std::uint32_t> rowStart;
  bool Empty() const { return width <= 0 || height <= 0; }
  bool InRuns() const { return !rowStart.empty(); }
  // Whether the pixels (or the runs) cover the picture's size exactly.
  bool Complete() const;
  // Writes the pixels out from the runs and lets the runs go (no pixels when the runs do not
  // cover the picture exactly).
  void ExpandRuns();
  Color32 At(int x, int y) const;
};

struct RenderVertex {
  Vec2 position;  // device pixels, origin upper left
  Color32 color;
  Vec2 uv;  // 0-1 across the texture
};

struct DeviceRect {
  int x = 0, y = 0, w = 0, h = 0;
};

using TextureId = std::uint32_t;  // 0 means "no texture"

class RenderDevice {
 public:
  virtual ~RenderDevice() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;

  virtual TextureId CreateTexture(const PixelImage& image) = 0;
  // Fills rows y .. y + count - 1 of a picture being made (RGBA8, width * 4 bytes each) into
  // `rgba`; false stops it.
  using RowFiller = std::function<bool(int y, int count, std::uint8_t* rgba)>;
  // A texture whose pixels are asked for a band of rows at a time, so that a picture worked out
  // on the way (one read from a file and scaled) is never held whole beside its texture; 0 when a
  // band cannot be made. The default gathers the rows and makes the texture as CreateTexture.
  virtual TextureId CreateTextureFromRows(int width, int height, const RowFiller& rows);
  virtual void DestroyTexture(TextureId id) = 0;
  // Every texture the device made is lost when it is re-created; assets compare this number.
  virtual std::uint32_t Generation() const = 0;

  virtual void Clear(Color32 color) = 0;
  // Clipping for the draws that follow; null switches it off.
  virtual void SetClip(const DeviceRect* rect) = 0;
  // Triangles (three indices each). `texture` 0 draws vertex colours only.
  virtual void DrawGeometry(TextureId texture, const RenderVertex* vertices, int vertexCount, const int* indices,
                            int indexCount) = 0;
  // An axis-aligned copy of a whole texture or a part of it (x, y, w, h in texture pixels) into a
  // destination rectangle; much cheaper than geometry for unrotated interface images.
  virtual void DrawTexture(TextureId texture, const DeviceRect* source, float x, float y, float w, float h,
                           Color32 tint) = 0;
  virtual void FillRect(float x, float y, float w, float h, Color32 color) = 0;
  // Runs the drawing queued so far (the software renderer batches it until the picture is used),
  // so that timing a part of the frame measures that part.
  virtual void Finish() {}

  // Whether the picture stays on the screen from one frame to the next, so that a frame may draw
  // again only what changed (the software renderer); an accelerated renderer's back buffer does
  // not, and gets every frame drawn whole.
  virtual bool RetainsFrame() const { return false; }
  // An off-screen picture of the given size that drawing can be sent to and that copies like any
  // texture; 0 when the device has none.
  virtual TextureId CreateTarget(int width, int height) { return 0; }
  // Sends the drawing that follows to `target`, or back to the screen with 0.
  virtual void SetTarget(TextureId target) {}
  // A picture of what the screen shows now, which copies back without blending (every pixel,
  // its alpha included, as it was); 0 when the device cannot make one.
  virtual TextureId CaptureScreen() { return 0; }
  // A picture of a part of what the drawing goes to now (the screen or a target), which copies
  // back without blending; 0 when the device cannot make one.
  virtual TextureId CapturePart(const DeviceRect& rect) { return 0; }
  // Whether DrawTexture of this texture (or part) into a w x h rectangle with this tint copies
  // pixel for pixel (so that a clip cutting the copy does not move its samples).
  virtual bool TextureCopiesUnscaled(TextureId texture, const DeviceRect* source, float w, float h,
                                     Color32 tint) const {
    return false;
  }
  virtual void Present() = 0;
  // Presents a frame that differs from the one presented last only within `rects` (none: a
  // frame where nothing changed). A device that hands its picture over whole presents it all.
  virtual void PresentChanged(const DeviceRect* rects, int count) { Present(); }
  // Whether what the screen showed was lost since the last call (a window's surface made anew),
  // so that the next frame must be drawn whole.
  virtual bool ScreenWasLost() { return false; }
  // A frame is about to be drawn: a device that hands its picture over without waiting waits
  // here until it may write the pixels again.
  virtual void BeginFrame() {}
  // For checks of presenting only the changes: keeps a copy of what was handed to the screen
  // (from the next whole present on), which PresentedCopy returns; empty where the device does
  // not present in parts or has no copy yet.
  virtual void KeepPresentedCopy(bool on) {}
  virtual PixelImage PresentedCopy() { return {}; }
  // The pixels of the frame drawn so far.
  virtual PixelImage ReadPixels() = 0;
  // Rows y .. y + count - 1 of the frame drawn so far, as RGBA8 into `rgba` (Width() * 4 bytes a
  // row), so that a picture of the screen can be written a band at a time; false when they
  // cannot be read. The default reads the whole frame for each band.
  virtual bool ReadPixelRows(int y, int count, std::uint8_t* rgba);
};

}  // namespace Engine
