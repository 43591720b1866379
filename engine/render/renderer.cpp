#include "engine/render/renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/platform/image_io.h"
#include "engine/platform/platform.h"
#include "engine/render/camera.h"
#include "engine/render/draw_list.h"
#include "engine/render/mesh.h"
#include "engine/render/screen.h"
#include "engine/render/sprite_renderer.h"

namespace Engine {

namespace {

struct PolyVertex {
  Vec3 view;  // camera space
  Vec2 uv;    // device convention (v down)
};

// One face ready to draw: up to eight corners after near-plane clipping.
struct Poly {
  float depth = 0;
  TextureId texture = 0;
  Color32 color;
  int count = 0;
  PolyVertex v[8];
};

struct OverlayEntry {
  int id;
  int order;
  Renderer::OverlayPass pass;
};

struct RenderState {
  std::vector<OverlayEntry> overlays;
  int nextOverlayId = 1;
  std::vector<std::filesystem::path> screenshots;
  Vec3 light = glm::normalize(Vec3(0.35f, -0.85f, 0.4f));
  float ambient = 0.45f;
  Renderer::Stats stats;
  std::vector<Poly> polys;
  std::vector<RenderVertex> vertices;
  std::vector<int> indices;
  // Drawing again only what changed (devices that keep their picture between frames): the 3D
  // view lives in a target of its own; this frame's and the last frame's commands of the view
  // and of the whole screen, and whether the screen and the target still show the last ones.
  // While no camera draws anything but its clear (screens of the interface alone) the screen
  // starts with that clear instead, and the target goes after a while without a 3D view.
  bool incremental = true;
  bool check = false;
  DrawList view, lastView, screen, lastScreen;
  TextureId target = 0;
  std::uint32_t targetGeneration = 0;
  int targetWidth = 0, targetHeight = 0;
  bool targetShowsLastView = false;
  int framesWithoutView = 0;
  bool valid = false;
  // The screen's first commands drawn once into an opaque picture of their own, while a large
  // area over them changes (a fade, the dim layer behind a window): such a frame copies the
  // picture and draws only the commands after it. It holds the commands of these hashes, and
  // goes when it has not been used for a while.
  TextureId backdrop = 0;
  std::uint32_t backdropGeneration = 0;
  std::vector<std::uint64_t> backdropHashes;
  bool backdropValid = false;
  int backdropIdleFrames = 0;
};

RenderState& S() {
  static RenderState s;
  return s;
}

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Keeps the part of a polygon in front of the near plane (Sutherland-Hodgman on one plane).
int ClipNear(const PolyVertex* in, int n, float nearZ, PolyVertex* out) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const PolyVertex& a = in[i];
    const PolyVertex& b = in[(i + 1) % n];
    const bool aIn = a.view.z >= nearZ, bIn = b.view.z >= nearZ;
    if (aIn) out[m++] = a;
    if (aIn != bIn && m < 8) {
      const float t = (nearZ - a.view.z) / (b.view.z - a.view.z);
      out[m++] = PolyVertex{a.view + (b.view - a.view) * t, a.uv + (b.uv - a.uv) * t};
    }
    if (m >= 8) break;
  }
  return m;
}

void AddPoly(const Camera& cam, const PolyVertex* corners, int n, TextureId tex, Color32 color) {
  PolyVertex clipped[8];
  const int m = ClipNear(corners, n, cam.nearClipPlane, clipped);
  if (m < 3) return;
  Poly p;
  p.texture = tex;
  p.color = color;
  p.count = m;
  // A face sorts by its farthest corner: a large floor under small boxes then draws before all of
  // them, where its centre would put the boxes on its far half beneath it.
  float farthest = 0, nearest = 1e30f;
  for (int i = 0; i < m; ++i) {
    p.v[i] = clipped[i];
    farthest = std::max(farthest, clipped[i].view.z);
    nearest = std::min(nearest, clipped[i].view.z);
  }
  p.depth = farthest;
  if (nearest > cam.farClipPlane) return;
  S().polys.push_back(p);
}

Vec3 FaceCorner(const MeshFace& f, float s, float t) {
  // Bilinear over the quad: corner 0 = (0,0), 1 = (0,1), 2 = (1,1), 3 = (1,0).
  const Vec3 bottom = f.corners[0] + (f.corners[3] - f.corners[0]) * s;
  const Vec3 top = f.corners[1] + (f.corners[2] - f.corners[1]) * s;
  return bottom + (top - bottom) * t;
}

void CollectMesh(const Camera& cam, const Mat4& view, MeshRenderer& r) {
  auto* filter = r.GetComponent<MeshFilter>();
  if (!filter) return;
  const std::shared_ptr<Mesh> mesh = filter->GetMesh();
  auto& s = S();
  const Mat4 model = r.GetTransform()->LocalToWorldMatrix();
  const Mat4 mv = view * model;
  const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(model)));
  const glm::mat3 viewRot = glm::mat3(view);
  const Material* mat = r.material.get();
  const Vec4 base = mat ? mat->color : Vec4(1, 1, 1, 1);
  const TextureId tex = (mat && mat->mainTexture) ? mat->mainTexture->DeviceTexture() : 0;
  const Vec2 scale = mat ? mat->mainTextureScale : Vec2(1, 1);
  for (const MeshFace& f : mesh->faces) {
    ++s.stats.faces;
    const Vec3 wn = glm::normalize(normalMatrix * f.normal);
    const Vec3 vn = viewRot * wn;
    const Vec3 v0 = Vec3(mv * Vec4(f.corners[0], 1));
    const bool back = cam.orthographic ? vn.z >= 0 : glm::dot(vn, v0) >= 0;
    if (back) {
      ++s.stats.culled;
      continue;
    }
    const float shade = s.ambient + (1.0f - s.ambient) * std::max(0.0f, glm::dot(wn, -s.light));
    const Color32 color = ToColor32(Vec4(Vec3(base) * shade, base.a));
    // Textures repeat by splitting the face into tiles, since the device clamps coordinates.
    const int nx = (tex && f.count == 4) ? std::max(1, static_cast<int>(std::ceil(std::abs(scale.x) - 1e-4f))) : 1;
    const int ny = (tex && f.count == 4) ? std::max(1, static_cast<int>(std::ceil(std::abs(scale.y) - 1e-4f))) : 1;
    if (nx == 1 && ny == 1) {
      PolyVertex pv[4];
      for (int i = 0; i < f.count; ++i) {
        const Vec2 uv = f.uv[i] * Vec2(std::min(1.0f, std::abs(scale.x)), std::min(1.0f, std::abs(scale.y)));
        pv[i] = PolyVertex{Vec3(mv * Vec4(f.corners[i], 1)), Vec2(uv.x, 1.0f - uv.y)};
      }
      AddPoly(cam, pv, f.count, tex, color);
      continue;
    }
    const float sx = std::abs(scale.x), sy = std::abs(scale.y);
    for (int i = 0; i < nx; ++i)
      for (int j = 0; j < ny; ++j) {
        const float s0 = i / sx, s1 = std::min(1.0f, (i + 1) / sx);
        const float t0 = j / sy, t1 = std::min(1.0f, (j + 1) / sy);
        const float u1 = (s1 - s0) * sx, v1 = (t1 - t0) * sy;
        const Vec3 c[4] = {FaceCorner(f, s0, t0), FaceCorner(f, s0, t1), FaceCorner(f, s1, t1), FaceCorner(f, s1, t0)};
        const Vec2 uv[4] = {{0, 1}, {0, 1 - v1}, {u1, 1 - v1}, {u1, 1}};
        PolyVertex pv[4];
        for (int k = 0; k < 4; ++k) pv[k] = PolyVertex{Vec3(mv * Vec4(c[k], 1)), uv[k]};
        AddPoly(cam, pv, 4, tex, color);
      }
  }
}

void CollectSprite(const Camera& cam, const Mat4& view, SpriteRenderer& r) {
  if (!r.sprite || !r.sprite->GetTexture()) return;
  const Sprite& sp = *r.sprite;
  const Vec2 size = sp.Size() / sp.PixelsPerUnit();
  const Vec2 lo = -sp.Pivot() * size;
  const Vec2 hi = lo + size;
  const Mat4 mv = view * r.GetTransform()->LocalToWorldMatrix();
  Vec4 uv = sp.DeviceUv();
  if (r.flipX) std::swap(uv.x, uv.z);
  if (r.flipY) std::swap(uv.y, uv.w);
  const Vec3 corners[4] = {{lo.x, lo.y, 0}, {lo.x, hi.y, 0}, {hi.x, hi.y, 0}, {hi.x, lo.y, 0}};
  const Vec2 uvs[4] = {{uv.x, uv.w}, {uv.x, uv.y}, {uv.z, uv.y}, {uv.z, uv.w}};
  PolyVertex pv[4];
  for (int i = 0; i < 4; ++i) pv[i] = PolyVertex{Vec3(mv * Vec4(corners[i], 1)), uvs[i]};
  AddPoly(cam, pv, 4, sp.GetTexture()->DeviceTexture(), ToColor32(r.color));
}

bool InMask(const Camera& cam, const Component& c) {
  return (cam.cullingMask >> (c.Owner()->Layer() & 31)) & 1u;
}

void DrawCamera(RenderDevice& device, Camera& cam) {
  auto& s = S();
  const Vec4 pr = cam.PixelRect();
  const float H = static_cast<float>(device.Height());
  const bool full = pr.x <= 0 && pr.y <= 0 && pr.z >= device.Width() && pr.w >= device.Height();
  DeviceRect clip{static_cast<int>(pr.x), static_cast<int>(H - pr.y - pr.w), static_cast<int>(pr.z),
                  static_cast<int>(pr.w)};
  if (!full) device.SetClip(&clip);
  if (cam.clearFlags == CameraClearFlags::SolidColor) {
    Vec4 bg = cam.backgroundColor;
    bg.a = 1;
    if (full)
      device.Clear(ToColor32(bg));
    else
      device.FillRect(pr.x, H - pr.y - pr.w, pr.z, pr.w, ToColor32(bg));
  }
  s.polys.clear();
  const Mat4 view = cam.WorldToCameraMatrix();
  for (MeshRenderer* r : World::FindObjectsOfType<MeshRenderer>())
    if (r->IsActiveAndEnabled() && InMask(cam, *r)) CollectMesh(cam, view, *r);
  for (SpriteRenderer* r : World::FindObjectsOfType<SpriteRenderer>())
    if (r->IsActiveAndEnabled() && InMask(cam, *r)) CollectSprite(cam, view, *r);
  // Painter's order: the farthest face first.
  std::stable_sort(s.polys.begin(), s.polys.end(), [](const Poly& a, const Poly& b) { return a.depth > b.depth; });
  // One call per face: a frame that moves one thing then differs from the last in that thing's
  // faces only, and the faces stay whole for the device's rectangle detection either way.
  for (const Poly& p : s.polys) {
    s.vertices.clear();
    s.indices.clear();
    for (int i = 0; i < p.count; ++i) {
      const Vec3 ndc = cam.CameraToNdc(p.v[i].view);
      const float x = pr.x + (ndc.x + 1) * 0.5f * pr.z;
      const float y = pr.y + (ndc.y + 1) * 0.5f * pr.w;
      s.vertices.push_back(RenderVertex{{x, H - y}, p.color, p.v[i].uv});
    }
    for (int i = 1; i + 1 < p.count; ++i) {
      s.indices.push_back(0);
      s.indices.push_back(i);
      s.indices.push_back(i + 1);
    }
    device.DrawGeometry(p.texture, s.vertices.data(), static_cast<int>(s.vertices.size()), s.indices.data(),
                        static_cast<int>(s.indices.size()));
    ++s.stats.drawCalls;
  }
  if (!full) device.SetClip(nullptr);
}

void WriteShot(const PixelImage& image, const std::filesystem::path& file) {
  std::string error;
  if (!ImageIO::SavePng(image, file, &error)) Log::Error("Could not write the screenshot " + file.string() + ": " + error);
}

class RenderService final : public EngineService {
 public:
  void OnPhase(FramePhase phase) override {
    Platform* p = Platform::Current();
    if (!p) return;
    if (phase == FramePhase::PlatformEvents) {
      Screen::SetSize(p->Device().Width(), p->Device().Height());
    } else if (phase == FramePhase::Render) {
      Renderer::RenderFrame(true);
    }
  }
  void Reset() override { Renderer::Reset(); }
};
RenderService s_service;

}  // namespace

int Renderer::AddOverlay(int order, OverlayPass pass) {
  auto& s = S();
  const int id = s.nextOverlayId++;
  s.overlays.push_back({id, order, std::move(pass)});
  std::stable_sort(s.overlays.begin(), s.overlays.end(),
                   [](const OverlayEntry& a, const OverlayEntry& b) { return a.order < b.order; });
  return id;
}

void Renderer::RemoveOverlay(int id) {
  std::erase_if(S().overlays, [id](const OverlayEntry& e) { return e.id == id; });
}

void Renderer::RequestScreenshot(std::filesystem::path file) { S().screenshots.push_back(std::move(file)); }

namespace {

void DrawCameras(RenderDevice& device) {
  auto cameras = Camera::AllCameras();
  if (cameras.empty()) device.Clear({0, 0, 0, 255});
  for (Camera* cam : cameras) DrawCamera(device, *cam);
}

void DrawOverlays(RenderDevice& device) {
  Painter painter(device);
  const auto overlays = S().overlays;
  for (const auto& o : overlays) {
    o.pass(painter);
    device.SetClip(nullptr);
  }
}

// The whole frame drawn straight onto the screen.
void DrawWhole(RenderDevice& device) {
  auto& s = S();
  const auto viewStart = std::chrono::steady_clock::now();
  device.SetClip(nullptr);
  DrawCameras(device);
  device.Finish();
  s.stats.viewMs = MillisecondsSince(viewStart);
  const auto interfaceStart = std::chrono::steady_clock::now();
  DrawOverlays(device);
  device.Finish();
  s.stats.interfaceMs = MillisecondsSince(interfaceStart);
  s.stats.redrawnPixels = static_cast<long long>(device.Width()) * device.Height();
}

long long Area(const std::vector<DeviceRect>& rects) {
  long long area = 0;
  for (const auto& r : rects) area += static_cast<long long>(r.w) * r.h;
  return area;
}

void ReplayWithin(const DrawList& list, RenderDevice& device, const std::vector<DeviceRect>& rects, int width,
                  int height) {
  for (const DeviceRect& r : rects) {
    const bool whole = r.x <= 0 && r.y <= 0 && r.x + r.w >= width && r.y + r.h >= height;
    list.Replay(device, whole ? nullptr : &r);
  }
}

// The backdrop goes in the first frame after its fade that does not use it: making it again
// costs one replay of the commands it holds, which a frame without it draws anyway, and it is a
// full-screen picture.
constexpr int kBackdropIdleFrames = 1;
// Frames without a 3D view after which its target goes.
constexpr int kTargetIdleFrames = 30;

void DropTarget(RenderDevice& device) {
  auto& s = S();
  if (s.target && s.targetGeneration == device.Generation()) device.DestroyTexture(s.target);
  s.target = 0;
  s.targetShowsLastView = false;
}

void DropBackdrop(RenderDevice& device) {
  auto& s = S();
  if (s.backdrop && s.backdropGeneration == device.Generation()) device.DestroyTexture(s.backdrop);
  s.backdrop = 0;
  s.backdropValid = false;
  s.backdropHashes.clear();
}

// How many of the screen's commands this frame may take from the backdrop (0: none), making or
// extending it where a large area is to be drawn again over commands that did not change since
// the last frame. The backdrop's commands are then drawn in its picture exactly as a whole
// redraw draws them, and a copy of it within a rectangle stands for replaying them there.
std::size_t PrepareBackdrop(RenderDevice& device, bool viewChanged, const std::vector<DeviceRect>& dirty,
                            int width, int height) {
  auto& s = S();
  if (s.backdrop && s.backdropGeneration != device.Generation()) {
    s.backdrop = 0;
    s.backdropValid = false;
  }
  // The first command copies the 3D view's target, whose picture changes under the same command.
  if (viewChanged || !s.valid) s.backdropValid = false;
  if (s.backdropValid && !s.screen.StartsWith(s.backdropHashes)) s.backdropValid = false;
  if (dirty.empty() || !s.valid || viewChanged) return s.backdropValid ? s.backdropHashes.size() : 0;
  // Small changes replay their few commands within small rectangles, which costs less than a
  // copy of the picture would; the picture is not kept for them.
  if (Area(dirty) * 4 < static_cast<long long>(width) * height) return 0;
  // Commands that stayed as they were since the last frame are worth keeping; the first
  // command alone is the view's picture, which is a copy already.
  const std::size_t stable = s.screen.CommonPrefix(s.lastScreen);
  std::size_t kept = s.backdropValid ? s.backdropHashes.size() : 0;
  if (stable < 2 || stable <= kept) return kept;
  if (!s.backdrop) {
    s.backdrop = device.CreateTarget(width, height);
    s.backdropGeneration = device.Generation();
    if (!s.backdrop) return 0;
  }
  device.SetTarget(s.backdrop);
  // A valid backdrop already shows the commands before `kept`; the rest are drawn on it.
  s.screen.Replay(device, nullptr, kept, stable);
  device.SetTarget(0);
  s.backdropHashes.assign(s.screen.Hashes().begin(), s.screen.Hashes().begin() + static_cast<std::ptrdiff_t>(stable));
  s.backdropValid = true;
  return stable;
}

// The screen within each rectangle: the backdrop's picture for its commands, then the rest.
void ReplayScreenWithin(RenderDevice& device, const std::vector<DeviceRect>& rects, std::size_t fromBackdrop,
                        int width, int height) {
  auto& s = S();
  if (!fromBackdrop) {
    ReplayWithin(s.screen, device, rects, width, height);
    return;
  }
  if (!rects.empty()) s.backdropIdleFrames = 0;
  for (const DeviceRect& r : rects) {
    const bool whole = r.x <= 0 && r.y <= 0 && r.x + r.w >= width && r.y + r.h >= height;
    device.SetClip(whole ? nullptr : &r);
    device.DrawTexture(s.backdrop, nullptr, 0, 0, static_cast<float>(width), static_cast<float>(height), Color32{});
    s.screen.Replay(device, whole ? nullptr : &r, fromBackdrop);
  }
  device.SetClip(nullptr);
}

// The frame drawn again only where it differs from the last one: the view's changed commands
// are drawn again into the view's target within the rectangles they cover now and covered
// before, then the screen (the target's picture under the interface) within those and the
// interface's own changed rectangles, every command that reaches into a rectangle in its order.
// Outside them every pixel is touched by the same commands in the same order as last frame, so
// the picture equals a whole redraw.
void DrawChanges(RenderDevice& device) {
  auto& s = S();
  const int width = device.Width(), height = device.Height();
  const DeviceRect whole{0, 0, width, height};
  const auto viewStart = std::chrono::steady_clock::now();
  s.view.Clear();
  {
    RecordingDevice recorder(device, s.view);
    DrawCameras(recorder);
  }
  // A camera that does not clear draws over whatever the screen showed, which no kept picture
  // can stand in for.
  if (s.view.Empty() || s.view.Commands().front().kind != DrawCommand::Kind::Clear) {
    s.valid = false;
    device.SetClip(nullptr);
    s.view.Replay(device);
    device.Finish();
    s.stats.viewMs = MillisecondsSince(viewStart);
    const auto interfaceStart = std::chrono::steady_clock::now();
    DrawOverlays(device);
    device.Finish();
    s.stats.interfaceMs = MillisecondsSince(interfaceStart);
    s.stats.redrawnPixels = static_cast<long long>(width) * height;
    return;
  }
  // The clear alone: the screen starts with it, and no target is needed.
  const bool clearOnly = s.view.Commands().size() == 1;
  std::vector<DeviceRect> dirty;
  if (clearOnly) {
    s.targetShowsLastView = false;
    if (s.target && ++s.framesWithoutView > kTargetIdleFrames) DropTarget(device);
  } else {
    s.framesWithoutView = 0;
    if (!s.target || s.targetGeneration != device.Generation() || s.targetWidth != width ||
        s.targetHeight != height) {
      if (s.target && s.targetGeneration == device.Generation()) device.DestroyTexture(s.target);
      s.target = device.CreateTarget(width, height);
      s.targetGeneration = device.Generation();
      s.targetWidth = width;
      s.targetHeight = height;
      s.targetShowsLastView = false;
      s.valid = false;
      if (!s.target) {
        DrawWhole(device);
        return;
      }
    }
    if (!s.valid || !s.targetShowsLastView) {
      dirty.push_back(whole);
    } else if (!s.view.SameAs(s.lastView)) {
      DrawList::Difference(s.lastView, s.view, width, height, dirty);
      s.view.GrowAroundScaledCopies(dirty);
    }
    if (!dirty.empty()) {
      device.SetTarget(s.target);
      ReplayWithin(s.view, device, dirty, width, height);
      device.SetTarget(0);
    }
    s.targetShowsLastView = true;
  }
  device.Finish();
  s.stats.viewMs = MillisecondsSince(viewStart);
  s.stats.viewRedrawnPixels = Area(dirty);
  const bool viewChanged = !dirty.empty();

  const auto interfaceStart = std::chrono::steady_clock::now();
  s.screen.Clear();
  DrawCommand base = s.view.Commands().front();
  if (!clearOnly) {
    base = DrawCommand{};
    base.kind = DrawCommand::Kind::Copy;
    base.texture = s.target;
    base.w = static_cast<float>(width);
    base.h = static_cast<float>(height);
    base.unscaled = true;
    base.bounds = whole;
  }
  s.screen.Add(base);
  {
    RecordingDevice recorder(device, s.screen);
    DrawOverlays(recorder);
  }
  if (!s.valid) {
    dirty.assign(1, whole);
  } else if (!s.screen.SameAs(s.lastScreen)) {
    DrawList::Difference(s.lastScreen, s.screen, width, height, dirty);
  }
  s.screen.GrowAroundScaledCopies(dirty);
  const std::size_t fromBackdrop = PrepareBackdrop(device, viewChanged, dirty, width, height);
  ReplayScreenWithin(device, dirty, fromBackdrop, width, height);
  s.stats.backdropCommands = dirty.empty() ? 0 : static_cast<int>(fromBackdrop);
  if (s.backdrop && ++s.backdropIdleFrames > kBackdropIdleFrames) DropBackdrop(device);
  device.Finish();
  s.stats.interfaceMs = MillisecondsSince(interfaceStart);
  s.stats.redrawnPixels = Area(dirty);
  std::swap(s.view, s.lastView);
  std::swap(s.screen, s.lastScreen);
  s.valid = true;
}

std::int64_t CountDifferingPixels(const PixelImage& a, const PixelImage& b) {
  if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size())
    return static_cast<std::int64_t>(std::max(a.width * a.height, b.width * b.height));
  std::int64_t n = 0;
  for (std::size_t i = 0; i < a.rgba.size(); i += 4)
    if (std::memcmp(&a.rgba[i], &b.rgba[i], 4) != 0) ++n;
  return n;
}

}  // namespace

void Renderer::RenderFrame(bool present) {
  Platform* platform = Platform::Current();
  if (!platform) return;
  auto& s = S();
  RenderDevice& device = platform->Device();
  Screen::SetSize(device.Width(), device.Height());
  s.stats = {};
  const bool incremental = s.incremental && device.RetainsFrame();
  if (incremental) {
    DrawChanges(device);
  } else {
    s.valid = false;
    DrawWhole(device);
  }
  if (incremental && s.check) {
    const Stats drawn = s.stats;
    const PixelImage changed = device.ReadPixels();
    DrawWhole(device);
    const PixelImage redrawn = device.ReadPixels();
    s.stats = drawn;
    s.stats.mismatchedPixels = CountDifferingPixels(changed, redrawn);
  }
  if (!present) return;
  if (!s.screenshots.empty()) {
    const PixelImage image = device.ReadPixels();
    for (const auto& f : s.screenshots) WriteShot(image, f);
    s.screenshots.clear();
  }
  const auto presentStart = std::chrono::steady_clock::now();
  device.Present();
  s.stats.presentMs = MillisecondsSince(presentStart);
}

void Renderer::SetIncremental(bool on) {
  S().incremental = on;
  S().valid = false;
}
bool Renderer::Incremental() { return S().incremental; }
void Renderer::SetCheckIncremental(bool on) { S().check = on; }
void Renderer::Invalidate() { S().valid = false; }

PixelImage Renderer::CaptureFrame() {
  Platform* platform = Platform::Current();
  if (!platform) return {};
  RenderFrame(false);
  return platform->Device().ReadPixels();
}

PixelImage Renderer::CaptureView() {
  Platform* platform = Platform::Current();
  if (!platform) return {};
  RenderDevice& device = platform->Device();
  Screen::SetSize(device.Width(), device.Height());
  device.SetClip(nullptr);
  auto cameras = Camera::AllCameras();
  if (cameras.empty()) device.Clear({0, 0, 0, 255});
  for (Camera* cam : cameras) DrawCamera(device, *cam);
  device.Finish();
  PixelImage view = device.ReadPixels();
  // The device now holds the view alone; the next frame must not build on it.
  S().valid = false;
  return view;
}

bool Renderer::CaptureNow(const std::filesystem::path& file) {
  const PixelImage image = CaptureFrame();
  if (image.Empty()) return false;
  std::string error;
  if (!ImageIO::SavePng(image, file, &error)) {
    Log::Error("Could not write the screenshot " + file.string() + ": " + error);
    return false;
  }
  return true;
}

Vec3 Renderer::LightDirection() { return S().light; }
void Renderer::SetLightDirection(const Vec3& d) {
  if (glm::length(d) > 0) S().light = glm::normalize(d);
}
void Renderer::SetAmbient(float a) { S().ambient = std::clamp(a, 0.0f, 1.0f); }
Renderer::Stats Renderer::LastStats() { return S().stats; }
int Renderer::HeldPictureCount() { return (S().target ? 1 : 0) + (S().backdrop ? 1 : 0); }

double Renderer::MeasureFullScreenCopy(int repeats) {
  Platform* platform = Platform::Current();
  if (!platform || repeats < 1) return 0;
  RenderDevice& device = platform->Device();
  PixelImage image;
  image.width = device.Width();
  image.height = device.Height();
  image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    image.rgba[i] = static_cast<std::uint8_t>(i >> 4);
    image.rgba[i + 1] = static_cast<std::uint8_t>(i >> 12);
    image.rgba[i + 2] = 128;
    image.rgba[i + 3] = 255;
  }
  const TextureId texture = device.CreateTexture(image);
  if (!texture) return 0;
  std::vector<double> times;
  device.SetClip(nullptr);
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    device.DrawTexture(texture, nullptr, 0, 0, static_cast<float>(image.width), static_cast<float>(image.height),
                       Color32{});
    device.Finish();
    times.push_back(MillisecondsSince(start));
  }
  device.DestroyTexture(texture);
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void Renderer::Install() { World::AddService(&s_service); }

void Renderer::Reset() {
  auto& s = S();
  if (Platform* p = Platform::Current()) DropTarget(p->Device());
  s.target = 0;
  s.targetShowsLastView = false;
  s.framesWithoutView = 0;
  if (Platform* p = Platform::Current()) DropBackdrop(p->Device());
  s.backdrop = 0;
  s.backdropValid = false;
  s.backdropHashes.clear();
  s.valid = false;
  s.view.Clear();
  s.lastView.Clear();
  s.screen.Clear();
  s.lastScreen.Clear();
  s.incremental = true;
  s.check = false;
  s.screenshots.clear();
  s.light = glm::normalize(Vec3(0.35f, -0.85f, 0.4f));
  s.ambient = 0.45f;
  s.stats = {};
}

}  // namespace Engine
