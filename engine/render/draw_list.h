#pragma once
// A frame's drawing as a list of device commands (fills, copies, triangle lists, each with the
// clip it was drawn under), recorded instead of drawn so that a frame can be compared with the
// last one and drawn again only where it differs. Replaying a list issues the same device calls
// in the same order, so the picture is the one direct drawing gives; a replay limited to a
// rectangle changes only the pixels inside it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/platform/render_device.h"

namespace Engine {

struct DrawCommand {
  enum class Kind : std::uint8_t { Clear, Fill, Copy, Geometry };
  Kind kind = Kind::Clear;
  bool clipped = false;
  bool hasSource = false;
  bool unscaled = false;  // a copy the device makes pixel for pixel
  Color32 color;
  TextureId texture = 0;
  DeviceRect clip;
  DeviceRect source;
  float x = 0, y = 0, w = 0, h = 0;
  std::uint32_t firstVertex = 0, vertexCount = 0;
  std::uint32_t firstIndex = 0, indexCount = 0;
  DeviceRect bounds;  // pixels the command may touch, within its clip
};

// The box around a triangle list's corners on the device.
struct GeometryExtent {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
GeometryExtent ExtentOf(const RenderVertex* vertices, int vertexCount);

class DrawList {
 public:
  void Clear();
  bool Empty() const { return _commands.empty(); }
  const std::vector<DrawCommand>& Commands() const { return _commands; }

  void Add(DrawCommand command, const RenderVertex* vertices = nullptr, int vertexCount = 0,
           const int* indices = nullptr, int indexCount = 0);
  // `Add` for a triangle list whose `GeometryHash` is known (a face that stays where it was
  // keeps its hash from frame to frame).
  void AddGeometry(DrawCommand command, const RenderVertex* vertices, int vertexCount, const int* indices,
                   int indexCount, std::uint64_t geometryHash);
  // The part of a triangle list's command hash that its corners and indices make.
  static std::uint64_t GeometryHash(const RenderVertex* vertices, int vertexCount, const int* indices,
                                    int indexCount);
  // Same commands with the same data, in the same order.
  bool SameAs(const DrawList& other) const;

  // Issues every command on `device` (or those from `first` up to `end`); with `limit`, only
  // within that rectangle (and only the commands that reach into it).
  void Replay(RenderDevice& device, const DeviceRect* limit = nullptr, std::size_t first = 0,
              std::size_t end = SIZE_MAX) const;
  // How many commands from the first on the two lists share.
  std::size_t CommonPrefix(const DrawList& other) const;
  // Whether the list starts with commands of these hashes.
  bool StartsWith(const std::vector<std::uint64_t>& hashes) const;
  const std::vector<std::uint64_t>& Hashes() const { return _hashes; }

  // The union of the pixels the commands that differ between the two lists touch (commands of
  // either list that the other lacks, and kept commands whose order among the others changed).
  // False when the lists differ in a way a rectangle cannot bound.
  static bool Difference(const DrawList& before, const DrawList& after, int width, int height,
                         std::vector<DeviceRect>& dirty);

  // Grows each rectangle until every command of the list that could be drawn as a scaled copy
  // (SDL's scaled blits place their samples by the clipped rectangle) lies wholly inside or
  // wholly outside it, so that a limited replay samples exactly as a full one.
  void GrowAroundScaledCopies(std::vector<DeviceRect>& rects) const;

  // The same growth around the pixels of commands known to be drawable as scaled copies.
  static void GrowAround(const std::vector<DeviceRect>& scaled, std::vector<DeviceRect>& rects);
  // Whether the device may draw this triangle list as a scaled copy (see above).
  static bool MayDrawAsScaledCopy(TextureId texture, const RenderVertex* vertices, const int* indices,
                                  int indexCount);
  // The pixels a triangle list of this extent may touch, under `clip` (or none), as its command
  // records them.
  static DeviceRect GeometryBounds(const GeometryExtent& extent, const DeviceRect* clip, int width, int height);
  // Rectangles made into the few that `Difference` gives for them: clipped to the screen,
  // overlapping ones united, and many or most of the screen made one.
  static void MergeRects(std::vector<DeviceRect>& rects, int width, int height);

  std::uint64_t CommandHash(std::size_t i) const;

 private:
  void Append(DrawCommand& command, const RenderVertex* vertices, int vertexCount, const int* indices,
              int indexCount);
  static std::uint64_t HeaderHash(const DrawCommand& command);
  std::vector<DrawCommand> _commands;
  std::vector<RenderVertex> _vertices;
  std::vector<int> _indices;
  std::vector<std::uint64_t> _hashes;
};

// Records what is drawn on it into a list; textures and everything else go to the real device.
class RecordingDevice final : public RenderDevice {
 public:
  RecordingDevice(RenderDevice& device, DrawList& list) : _device(device), _list(list) {}
  int Width() const override { return _device.Width(); }
  int Height() const override { return _device.Height(); }
  TextureId CreateTexture(const PixelImage& image) override { return _device.CreateTexture(image); }
  TextureId CreateTextureFromRows(int width, int height, const RowFiller& rows) override {
    return _device.CreateTextureFromRows(width, height, rows);
  }
  void DestroyTexture(TextureId id) override { _device.DestroyTexture(id); }
  std::uint32_t Generation() const override { return _device.Generation(); }
  void Clear(Color32 color) override;
  void SetClip(const DeviceRect* rect) override;
  void DrawGeometry(TextureId texture, const RenderVertex* vertices, int vertexCount, const int* indices,
                    int indexCount) override;
  void DrawTexture(TextureId texture, const DeviceRect* source, float x, float y, float w, float h,
                   Color32 tint) override;
  void FillRect(float x, float y, float w, float h, Color32 color) override;
  // `DrawGeometry` with the corners' extent and the geometry hash known beforehand.
  void DrawKnownGeometry(TextureId texture, const RenderVertex* vertices, int vertexCount, const int* indices,
                         int indexCount, const GeometryExtent& extent, std::uint64_t geometryHash);
  void Present() override {}
  PixelImage ReadPixels() override { return _device.ReadPixels(); }
  bool ReadPixelRows(int y, int count, std::uint8_t* rgba) override { return _device.ReadPixelRows(y, count, rgba); }
  bool RetainsFrame() const override { return _device.RetainsFrame(); }
  TextureId CaptureScreen() override { return _device.CaptureScreen(); }

 private:
  DrawCommand Start(DrawCommand::Kind kind) const;
  RenderDevice& _device;
  DrawList& _list;
  bool _clipped = false;
  DeviceRect _clip;
};

// Helpers on device rectangles (x, y, w, h; empty when w or h is 0 or less).
DeviceRect IntersectRects(const DeviceRect& a, const DeviceRect& b);
DeviceRect UniteRects(const DeviceRect& a, const DeviceRect& b);
bool RectEmpty(const DeviceRect& r);
bool RectsOverlap(const DeviceRect& a, const DeviceRect& b);
bool RectContains(const DeviceRect& outer, const DeviceRect& inner);

}  // namespace Engine
