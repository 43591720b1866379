#pragma once
// RenderDevice over an SDL_Renderer: the window's accelerated renderer, or the software renderer
// drawing into a surface: an off-screen one for headless runs, or the window's own.
#include <SDL.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/platform/render_device.h"

namespace Engine {

class X11WindowPixels;

class SdlRenderDevice final : public RenderDevice {
 public:
  // Takes ownership of `renderer` (and of `surface` when given: the headless target).
  SdlRenderDevice(SDL_Renderer* renderer, SDL_Surface* surface);
  ~SdlRenderDevice() override;

  // The software renderer drawing straight on the window's own pixels, as on the off-screen
  // surface, and handing only the changed rectangles to the screen: on an X server pixels shared
  // with it and handed over without waiting (X11WindowPixels), elsewhere SDL's window surface;
  // null when neither is 32-bit RGB without alpha (the caller then takes SDL's own software
  // renderer for the window).
  static std::unique_ptr<SdlRenderDevice> OnWindowSurface(SDL_Window* window);
  // The window's surface is made again when the window changes size (and on some other window
  // events); this takes the new one up. `remade`: what it showed was lost, so the next frame is
  // drawn whole and handed to the screen whole.
  void FollowWindowSurface(bool remade);
  // What the window shows was damaged (uncovered, shown again): the next frame is handed to the
  // screen whole.
  void PresentWholeNext() { _presentWhole = true; }
  // Whether the window's pixels are shared with the X server (handed over without waiting).
  bool SharesPixelsWithServer() const { return _shared != nullptr; }

  int Width() const override;
  int Height() const override;
  TextureId CreateTexture(const PixelImage& image) override;
  void DestroyTexture(TextureId id) override;
  std::uint32_t Generation() const override { return _generation; }
  void Clear(Color32 color) override;
  void SetClip(const DeviceRect* rect) override;
  void DrawGeometry(TextureId texture, const RenderVertex* vertices, int vertexCount, const int* indices,
                    int indexCount) override;
  void DrawTexture(TextureId texture, const DeviceRect* source, float x, float y, float w, float h,
                   Color32 tint) override;
  void FillRect(float x, float y, float w, float h, Color32 color) override;
  void Finish() override;
  bool RetainsFrame() const override { return _software; }
  TextureId CreateTarget(int width, int height) override;
  void SetTarget(TextureId target) override;
  TextureId CaptureScreen() override;
  TextureId CapturePart(const DeviceRect& rect) override;
  bool TextureCopiesUnscaled(TextureId texture, const DeviceRect* source, float w, float h,
                             Color32 tint) const override;
  void Present() override;
  void PresentChanged(const DeviceRect* rects, int count) override;
  void BeginFrame() override;
  bool ScreenWasLost() override;
  void KeepPresentedCopy(bool on) override;
  PixelImage PresentedCopy() override;
  PixelImage ReadPixels() override;
  bool ReadPixelRows(int y, int count, std::uint8_t* rgba) override;
  TextureId CreateTextureFromRows(int width, int height, const RowFiller& rows) override;

  SDL_Renderer* Renderer() const { return _renderer; }
  // Drops every texture, for a renderer that is being replaced.
  void Release();

 private:
  struct Entry {
    SDL_Texture* texture = nullptr;
    bool opaque = false;
    int width = 0, height = 0;
    // Made for streaming (software renderer): its pixels can be read where the device blends
    // a copy of it itself.
    bool lockable = false;
    // Copies already multiplied by a face's shade (software renderer, opaque pictures): a shaded
    // triangle then takes SDL's straight copy instead of its per-pixel modulating loop.
    std::vector<std::pair<std::uint32_t, SDL_Texture*>> shaded;
    // Copies scaled to the sizes the picture is drawn at (software renderer): drawing one is a
    // straight copy, and a copy cut by a clip samples the picture where the whole copy would.
    struct Scaled {
      DeviceRect source;
      int width, height;
      SDL_Texture* texture;
      std::uint64_t lastUsed;
      // For an untinted translucent picture, its blend in two passes that round as SDL's
      // scaling blend does: what is behind times (255 - alpha) / 255, then plus the picture
      // times alpha / 255.
      SDL_Texture* keep = nullptr;
      SDL_Texture* add = nullptr;
      // For the same picture blended on the off-screen surface: the picture's column (row)
      // that SDL's scaled copy takes for each column (row) of the drawn size, counted from the
      // source rectangle. Both passes are then worked out from the picture itself as it is
      // drawn, without a copy of the drawn size.
      std::vector<int> columns, rows;
    };
    std::vector<Scaled> scaled;
    // A large opaque picture made of long runs of one colour (a background) is kept as those
    // runs on the off-screen device: copied pixel for pixel onto the surface it is written
    // straight from them, and its texture is made from them only for other uses (scaling, a
    // target, a tint, triangles) and goes again a few frames after the last of them.
    struct Run {
      std::uint32_t colour;  // ARGB8888
      std::uint32_t length;
    };
    std::vector<Run> runs;
    std::vector<std::uint32_t> rowStart;  // the first run of each row, and the end
    std::uint64_t textureUsed = 0;        // the frame its texture made from the runs was last needed
  };
  SDL_Texture* Find(TextureId id) const;
  // The entry's texture, made from its runs when it has none.
  SDL_Texture* TextureOf(Entry& entry);
  // Keeps a picture that comes as runs as those runs (software renderer, off-screen surface);
  // false where it is not kept so.
  bool TakeRuns(const PixelImage& image);
  // Keeps a large picture as its runs when they take far less room than its pixels (RGBA32
  // bytes, or ARGB8888 rows `pitch` bytes apart).
  static bool EncodeRuns(const PixelImage& image, Entry& entry);
  static bool EncodeRuns(const std::uint8_t* pixels, int pitch, bool argb, Entry& entry);
  // Where an unscaled copy of `source` at (x, y) lands on the off-screen surface (`area`) and
  // the part of the picture it takes (`from`); kNotHere when the device cannot copy it there
  // itself, kNothing when none of it shows.
  enum class Placement { kNotHere, kNothing, kArea };
  Placement PlaceCopy(const Entry& entry, const SDL_Rect& source, float x, float y, SDL_Rect& area, SDL_Rect& from);
  bool CopyRunsOnSurface(const Entry& entry, const SDL_Rect& source, float x, float y);
  bool CopyRunsInStrips(const Entry& entry, const SDL_Rect& source, float x, float y);
  // Lets go of the copies made for a moment that were not used for a few frames.
  void DropUnusedCopies();
  SDL_Texture* Shaded(Entry& entry, Color32 shade);
  bool UsesScaledCopy(const Entry& entry, Color32 tint) const;
  enum class ScaledKind { kPlain, kTwoPasses, kSampled };
  Entry::Scaled* ScaledCopy(Entry& entry, const DeviceRect& source, int width, int height, ScaledKind kind);
  // Which of `count` source columns (or rows) SDL's scaled copy takes for each of `drawn`.
  std::vector<int> SampledIndices(int count, int drawn, bool rows);
  void DestroyCopies(Entry& entry);
  // Scaled copies not drawn for this many frames are let go (looked for every so many frames).
  static constexpr std::uint64_t kScaledIdleFrames = 30, kScaledLookEvery = 10;
  void DropStaleScaledCopies();
  static void DestroyScaled(const Entry::Scaled& copy);
  void DrawShadedRuns(Entry& entry, const int* indices, int indexCount);
  bool BlendFillOnSurface(float x, float y, float w, float h, Color32 color);
  bool BlendCopyOnSurface(Entry& entry, const SDL_Rect& source, float x, float y, Color32 tint);
  bool KeepAddOnSurface(const Entry::Scaled& copy, float x, float y);
  bool KeepAddSampledOnSurface(Entry& entry, const Entry::Scaled& sampling, float x, float y);
  // Whether the device may blend on the off-screen surface itself (the screen is drawn on).
  bool BlendsOnSurface() const;
  // The part of the off-screen surface a w x h rectangle at (x, y) may draw on now (within the
  // clip); false when the device cannot blend there itself.
  bool SurfaceArea(int x, int y, int w, int h, SDL_Rect& area) const;

  // After each frame: copies made for a moment that go, and the frame count.
  void EndFrame();
  // Hands the window's surface to the screen, whole (count < 0) or within the rectangles.
  void UpdateWindow(const DeviceRect* rects, int count);

  SDL_Renderer* _renderer = nullptr;
  SDL_Surface* _surface = nullptr;
  // Drawing on the window's own surface: `_surface` then describes the window's pixels as
  // ARGB8888 (the top byte, which the screen ignores, carries the alpha the off-screen surface
  // would), and the pixels stay the window's.
  SDL_Window* _window = nullptr;
  // The window's pixels shared with the X server in place of SDL's surface (null: SDL's).
  std::unique_ptr<X11WindowPixels> _shared;
  bool _presentWhole = true;
  bool _screenLost = false;
  bool _followPending = false;  // the window's surface changed while drawing went to a target
  // What was handed to the screen, kept for checks (RGBA rows; empty until a whole present).
  bool _keepPresented = false;
  PixelImage _presented;
  bool _software = false;
  std::uint64_t _frame = 0;
  int _targetWidth = 0, _targetHeight = 0;  // of what is drawn on now
  bool _onTexture = false;                  // drawing goes to a target texture, not the screen
  bool _clipped = false;
  SDL_Rect _clip{};
  std::unordered_map<TextureId, Entry> _textures;
  TextureId _nextId = 1;
  std::uint32_t _generation;
  std::vector<SDL_Vertex> _scratch;
  std::vector<std::uint8_t> _convert;
  int _texturesFromRuns = 0;  // entries holding a texture made from their runs
  SDL_Surface* _runRow = nullptr;  // a row of a picture kept as runs, for SDL's blended copy
  std::vector<std::uint32_t> _runScratch;
  // Rows of a picture kept as runs on their way to a target.
  SDL_Texture* _strip = nullptr;
  int _stripWidth = 0;
  std::uint64_t _stripUsed = 0;
  std::vector<std::uint32_t> _sampledRow;
};

}  // namespace Engine
