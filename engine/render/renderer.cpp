#include "engine/render/renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/platform/png_stream.h"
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

// One face projected onto the screen, ready to draw: a fan of up to eight corners after
// near-plane clipping, its depth for the painter's order, and what recording it needs.
struct ScreenFace {
  float depth = 0;
  TextureId texture = 0;
  int count = 0;
  RenderVertex v[8];
  GeometryExtent extent;
  std::uint64_t hash = 0;  // DrawList::GeometryHash of the corners and the fan (when recorded)
  bool scaled = false;     // the device may draw it as a scaled copy (when recorded)
};

// The fan's triangles of a face with up to eight corners: (0, i, i + 1).
constexpr int kFan[18] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 6, 0, 6, 7};

// Floats compared by their bits: equal bits project to equal bits.
template <typename T>
bool SameBits(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Everything a camera's projection of a face depends on besides the face and its piece.
struct ViewKey {
  Mat4 view{1};
  Vec4 pixelRect{0};
  float height = 0;
  Camera::Projection projection;
  float nearClip = 0, farClip = 0;
  Vec3 light{0};
  float ambient = 0;
  std::uint32_t generation = 0;

  bool operator==(const ViewKey& o) const {
    return SameBits(view, o.view) && SameBits(pixelRect, o.pixelRect) && SameBits(height, o.height) &&
           projection.orthographic == o.projection.orthographic && SameBits(projection.aspect, o.projection.aspect) &&
           SameBits(projection.size, o.projection.size) && SameBits(projection.focal, o.projection.focal) &&
           SameBits(nearClip, o.nearClip) && SameBits(farClip, o.farClip) && SameBits(light, o.light) &&
           SameBits(ambient, o.ambient) && generation == o.generation;
  }
};

// What a piece's faces are made from besides the camera: its world placement, its mesh and its
// material's colour, texture and repeat (a mesh made in code also by its faces, see PieceFaces).
struct PieceLook {
  Mat4 model{1};
  const Mesh* mesh = nullptr;
  Vec4 color{0};
  TextureId texture = 0;
  Vec2 scale{0};

  bool operator==(const PieceLook& o) const {
    return mesh == o.mesh && SameBits(model, o.model) && SameBits(color, o.color) && texture == o.texture &&
           SameBits(scale, o.scale);
  }
};

// A piece's faces as a camera saw them, with what they were made from: while neither the piece
// (its world placement, mesh and material) nor the camera changes, the same faces are drawn
// without being transformed and projected again.
struct PieceFaces {
  PieceLook look;
  std::shared_ptr<Mesh> mesh;  // held, so that no other mesh takes `look.mesh`'s address
  std::vector<MeshFace> meshFaces;  // a mesh made in code, as it was (the built-in ones stay)
  int faces = 0, culled = 0;
  std::vector<ScreenFace> out;
  std::uint64_t frame = 0;  // the last frame that drew it whole (DrawCamera)
};

// A piece drawn under a camera, beside CameraFaces::drawn, with what a frame that only moves
// pieces reads of it packed in one array: its transform and its parent's (as an index into
// CameraFaces::parents, -1 at the root), so that its placement takes no walk up the owners,
// and a copy of its PieceFaces' look and counts, so that an unchanged piece's PieceFaces (a node
// of its own in the map) is not touched at all. The transforms hold while the hierarchy's
// version stays (every change of a parent, an object or a component moves it on).
struct DrawnPiece {
  PieceLook look;
  bool builtIn = true;  // a built-in mesh: the look alone decides
  int faces = 0, culled = 0;
  const Transform* transform = nullptr;
  int parent = -1;
};

// How a camera's part of the view begins: its clip (unless it covers the screen) and its clear.
struct CameraStart {
  bool full = true;
  DeviceRect clip;
  bool clears = false;
  Color32 color;
  Vec4 pixelRect{0};
  float height = 0;

  bool operator==(const CameraStart& o) const {
    return full == o.full && clip.x == o.clip.x && clip.y == o.clip.y && clip.w == o.clip.w && clip.h == o.clip.h &&
           clears == o.clears && color.r == o.color.r && color.g == o.color.g && color.b == o.color.b &&
           color.a == o.color.a && SameBits(pixelRect, o.pixelRect) && SameBits(height, o.height);
  }
};

// A face in a camera's painter's order: the farthest first, faces as far in the order their
// pieces and they were met (`piece`, `index`), as a stable sort by depth leaves them.
struct OrderedFace {
  float depth;
  std::uint32_t piece, index;
  DeviceRect bounds;  // as its command records them
  bool scaled;
  const ScreenFace* face;
};

bool DrawnBefore(const OrderedFace& a, const OrderedFace& b) {
  if (a.depth != b.depth) return a.depth > b.depth;
  return a.piece != b.piece ? a.piece < b.piece : a.index < b.index;
}

struct CameraFaces {
  ViewKey key;
  bool valid = false;
  std::unordered_map<const MeshRenderer*, PieceFaces> pieces;
  std::uint64_t frame = 0;
  // The last recorded frame's part of the view under this camera, for a frame that only moves
  // or changes some of its pieces: how it began, the pieces drawn in the order met (with their
  // kept faces) and every face in the painter's order. `ordered` is false when faces that are
  // not kept (sprites) were among them.
  bool ordered = false;
  CameraStart start;
  int width = 0;
  std::vector<const MeshRenderer*> drawn;
  std::vector<const MeshFilter*> drawnFilters;
  std::vector<PieceFaces*> drawnFaces;
  std::vector<DrawnPiece> drawnPieces;
  // The parents of the drawn pieces, each once, in the order met.
  std::vector<const Transform*> parents;
  // The hierarchy's version and the camera's layers when `drawn` was made: while both stay, the
  // same pieces are drawn.
  std::uint64_t drawnVersion = 0;
  std::uint32_t drawnMask = 0;
  std::vector<OrderedFace> order;
};

struct SortedFace {
  float depth;
  const ScreenFace* face;
  std::uint32_t piece, index;  // kept faces only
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
  // The 3D view's faces: made this frame (sprites, and everything when not recording), kept per
  // camera and piece (when recording), and all of them in the painter's order.
  std::vector<ScreenFace> loose;
  std::unordered_map<const Camera*, CameraFaces> kept;
  std::vector<SortedFace> sorted;
  std::uint64_t recordedFrames = 0;
  // World matrices of the pieces' parents, worked out once a frame; `keptParentWorlds` holds
  // those of a camera's CameraFaces::parents, in their order.
  std::unordered_map<const Transform*, Mat4> parentWorlds;
  std::vector<Mat4> keptParentWorlds;
  // Drawing again only what changed (devices that keep their picture between frames): the 3D
  // view lives in a target of its own; this frame's and the last frame's commands of the view
  // and of the whole screen, and whether the screen and the target still show the last ones.
  // While no camera draws anything but its clear (screens of the interface alone) the screen
  // starts with that clear instead, and the target goes after a while without a 3D view.
  bool incremental = true;
  bool check = false;
  // What was drawn since the last present, which is all a device that presents in parts hands
  // to the screen (the whole screen when a frame was drawn whole).
  std::vector<DeviceRect> unpresented;
  bool unpresentedWhole = true;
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
  // The cameras of the last recorded frame, when every one of them kept its faces in order
  // (see CameraFaces). A frame drawn from those orders leaves `lastView` behind, which is made
  // from them again before a frame that needs it. `viewPart` holds the commands such a frame
  // draws again.
  std::vector<const Camera*> orderedCameras;
  bool viewOrdered = false;
  bool lastViewStale = false;
  DrawList viewPart;
  // Under a single camera, a small picture of the view around the moving pieces as far as the
  // painter's order goes before their first face (the clear, the floor, the walls behind): a
  // frame that moves them within it copies it instead of drawing those faces again. `faces`
  // are the ones it holds, every face of the order reaching into `rect` up to there.
  struct PatchFace {
    const ScreenFace* face;
    std::uint32_t piece, index;
  };
  TextureId patch = 0;
  std::uint32_t patchGeneration = 0;
  std::uint64_t patchFrame = 0;  // the last recorded frame it held for; it serves only the next
  DeviceRect patchRect;
  std::vector<PatchFace> patchFaces;
  std::vector<const OrderedFace*> patchRest;
  std::vector<const MeshRenderer*> meshes;
  std::vector<std::vector<const MeshFilter*>> filters;  // per camera, beside `meshes`
  std::vector<std::uint8_t> changed;
  std::vector<OrderedFace> newFaces, merged;
  std::vector<DeviceRect> scaledBounds;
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

// What projecting a camera's faces onto the screen takes, worked out once per camera and frame.
struct Projector {
  const Camera& cam;
  Mat4 view;
  Vec4 pixelRect;
  float height;
  Camera::Projection projection;
  bool hashed;  // the faces are recorded and need their geometry hash

  // Clips a polygon at the near plane and projects it onto the screen (dropped when nothing of
  // it is left or it lies wholly beyond the far plane).
  void Add(const PolyVertex* corners, int n, TextureId tex, Color32 color, std::vector<ScreenFace>& out) const {
    PolyVertex clipped[8];
    const int m = ClipNear(corners, n, cam.nearClipPlane, clipped);
    if (m < 3) return;
    // A face sorts by its farthest corner: a large floor under small boxes then draws before all
    // of them, where its centre would put the boxes on its far half beneath it.
    float farthest = 0, nearest = 1e30f;
    for (int i = 0; i < m; ++i) {
      farthest = std::max(farthest, clipped[i].view.z);
      nearest = std::min(nearest, clipped[i].view.z);
    }
    if (nearest > cam.farClipPlane) return;
    ScreenFace& f = out.emplace_back();
    f.depth = farthest;
    f.texture = tex;
    f.count = m;
    const Vec4& pr = pixelRect;
    for (int i = 0; i < m; ++i) {
      const Vec3 ndc = projection.ToNdc(clipped[i].view);
      const float x = pr.x + (ndc.x + 1) * 0.5f * pr.z;
      const float y = pr.y + (ndc.y + 1) * 0.5f * pr.w;
      f.v[i] = RenderVertex{{x, height - y}, color, clipped[i].uv};
    }
    f.extent = ExtentOf(f.v, m);
    if (hashed) {
      f.hash = DrawList::GeometryHash(f.v, m, kFan, 3 * (m - 2));
      f.scaled = DrawList::MayDrawAsScaledCopy(tex, f.v, kFan, 3 * (m - 2));
    }
  }
};

Vec3 FaceCorner(const MeshFace& f, float s, float t) {
  // Bilinear over the quad: corner 0 = (0,0), 1 = (0,1), 2 = (1,1), 3 = (1,0).
  const Vec3 bottom = f.corners[0] + (f.corners[3] - f.corners[0]) * s;
  const Vec3 top = f.corners[1] + (f.corners[2] - f.corners[1]) * s;
  return bottom + (top - bottom) * t;
}

// The world matrix of a transform, as `LocalToWorldMatrix` gives it, with the parents' taken
// once a frame: the pieces of a room share a handful of parents.
Mat4 WorldOf(const Transform& t);

const Mat4& ParentWorld(const Transform& parent) {
  auto& worlds = S().parentWorlds;
  if (auto it = worlds.find(&parent); it != worlds.end()) return it->second;
  const Mat4 world = WorldOf(parent);
  return worlds.emplace(&parent, world).first->second;
}

Mat4 WorldOf(const Transform& t) {
  const Transform* p = t.Parent();
  return p ? ParentWorld(*p) * t.LocalMatrix() : t.LocalMatrix();
}

// A mesh's faces that face the camera, shaded, split into tiles where the texture repeats, and
// projected; returns how many faces the mesh has and how many were culled.
std::pair<int, int> CollectMesh(const Projector& proj, const Mat4& model, const Mesh& mesh, const Material* mat,
                                TextureId tex, std::vector<ScreenFace>& out) {
  auto& s = S();
  const Camera& cam = proj.cam;
  const Mat4 mv = proj.view * model;
  const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(model)));
  const glm::mat3 viewRot = glm::mat3(proj.view);
  const Vec4 base = mat ? mat->color : Vec4(1, 1, 1, 1);
  const Vec2 scale = mat ? mat->mainTextureScale : Vec2(1, 1);
  int culled = 0;
  for (const MeshFace& f : mesh.faces) {
    const Vec3 wn = glm::normalize(normalMatrix * f.normal);
    const Vec3 vn = viewRot * wn;
    const Vec3 v0 = Vec3(mv * Vec4(f.corners[0], 1));
    const bool back = cam.orthographic ? vn.z >= 0 : glm::dot(vn, v0) >= 0;
    if (back) {
      ++culled;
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
        pv[i] = PolyVertex{i == 0 ? v0 : Vec3(mv * Vec4(f.corners[i], 1)), Vec2(uv.x, 1.0f - uv.y)};
      }
      proj.Add(pv, f.count, tex, color, out);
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
        proj.Add(pv, 4, tex, color, out);
      }
  }
  return {static_cast<int>(mesh.faces.size()), culled};
}

bool IsBuiltIn(const Mesh* mesh) {
  static const Mesh* const box = Mesh::Box().get();
  static const Mesh* const quad = Mesh::Quad().get();
  return mesh == box || mesh == quad;
}

PieceLook LookOf(const MeshRenderer& r, const Mesh* mesh, const Mat4& model) {
  const Material* mat = r.material.get();
  PieceLook look;
  look.model = model;
  look.mesh = mesh;
  look.color = mat ? mat->color : Vec4(1, 1, 1, 1);
  look.texture = (mat && mat->mainTexture) ? mat->mainTexture->DeviceTexture() : 0;
  look.scale = mat ? mat->mainTextureScale : Vec2(1, 1);
  return look;
}

// The faces of a piece as the camera sees it now (`look` being LookOf the piece): those kept
// from an earlier frame while nothing they were made from changed, otherwise made again.
bool KeptPiece(const Projector& proj, PieceFaces& e, const MeshRenderer& r, const std::shared_ptr<Mesh>& mesh,
               const PieceLook& look) {
  const bool builtIn = IsBuiltIn(mesh.get());
  const bool same = e.look == look && (builtIn || (e.meshFaces.size() == mesh->faces.size() &&
                                                    (mesh->faces.empty() ||
                                                     std::memcmp(e.meshFaces.data(), mesh->faces.data(),
                                                                 mesh->faces.size() * sizeof(MeshFace)) == 0)));
  if (same) return false;
  e.look = look;
  e.mesh = mesh;
  if (builtIn)
    e.meshFaces.clear();
  else
    e.meshFaces = mesh->faces;
  e.out.clear();
  std::tie(e.faces, e.culled) = CollectMesh(proj, look.model, *mesh, r.material.get(), look.texture, e.out);
  return true;
}

// The packed copy of a drawn piece's kept faces' look and counts.
void CopyLook(DrawnPiece& d, const PieceFaces& e) {
  d.look = e.look;
  d.builtIn = IsBuiltIn(e.look.mesh);
  d.faces = e.faces;
  d.culled = e.culled;
}

// The drawn pieces' transforms and parents, made again with `drawn` or a new hierarchy.
void NoteTransforms(CameraFaces& kept) {
  kept.parents.clear();
  kept.drawnPieces.resize(kept.drawn.size());
  const Transform* lastParent = nullptr;
  int lastIndex = -1;
  for (std::size_t p = 0; p < kept.drawn.size(); ++p) {
    DrawnPiece& d = kept.drawnPieces[p];
    d.transform = kept.drawn[p]->GetTransform();
    const Transform* parent = d.transform->Parent();
    // The pieces of a room come one after another under the same parent.
    if (parent && parent != lastParent) {
      lastIndex = static_cast<int>(std::find(kept.parents.begin(), kept.parents.end(), parent) - kept.parents.begin());
      if (lastIndex == static_cast<int>(kept.parents.size())) kept.parents.push_back(parent);
      lastParent = parent;
    }
    d.parent = parent ? lastIndex : -1;
  }
}

void CollectSprite(const Projector& proj, SpriteRenderer& r, std::vector<ScreenFace>& out) {
  if (!r.sprite || !r.sprite->GetTexture()) return;
  const Sprite& sp = *r.sprite;
  const Vec2 size = sp.Size() / sp.PixelsPerUnit();
  const Vec2 lo = -sp.Pivot() * size;
  const Vec2 hi = lo + size;
  const Mat4 mv = proj.view * WorldOf(*r.GetTransform());
  Vec4 uv = sp.DeviceUv();
  if (r.flipX) std::swap(uv.x, uv.z);
  if (r.flipY) std::swap(uv.y, uv.w);
  const Vec3 corners[4] = {{lo.x, lo.y, 0}, {lo.x, hi.y, 0}, {hi.x, hi.y, 0}, {hi.x, lo.y, 0}};
  const Vec2 uvs[4] = {{uv.x, uv.w}, {uv.x, uv.y}, {uv.z, uv.y}, {uv.z, uv.w}};
  PolyVertex pv[4];
  for (int i = 0; i < 4; ++i) pv[i] = PolyVertex{Vec3(mv * Vec4(corners[i], 1)), uvs[i]};
  proj.Add(pv, 4, sp.GetTexture()->DeviceTexture(), ToColor32(r.color), out);
}

bool InMask(const Camera& cam, const Component& c) {
  return (cam.cullingMask >> (c.Owner()->Layer() & 31)) & 1u;
}

CameraStart StartOf(const RenderDevice& device, const Camera& cam) {
  CameraStart st;
  const Vec4 pr = cam.PixelRect();
  const float H = static_cast<float>(device.Height());
  st.pixelRect = pr;
  st.height = H;
  st.full = pr.x <= 0 && pr.y <= 0 && pr.z >= device.Width() && pr.w >= device.Height();
  st.clip = DeviceRect{static_cast<int>(pr.x), static_cast<int>(H - pr.y - pr.w), static_cast<int>(pr.z),
                       static_cast<int>(pr.w)};
  st.clears = cam.clearFlags == CameraClearFlags::SolidColor;
  if (st.clears) {
    Vec4 bg = cam.backgroundColor;
    bg.a = 1;
    st.color = ToColor32(bg);
  }
  return st;
}

// The camera's clip and clear; the faces follow.
void BeginCamera(RenderDevice& device, const CameraStart& st) {
  if (!st.full) device.SetClip(&st.clip);
  if (!st.clears) return;
  const Vec4& pr = st.pixelRect;
  if (st.full)
    device.Clear(st.color);
  else
    device.FillRect(pr.x, st.height - pr.y - pr.w, pr.z, pr.w, st.color);
}

ViewKey KeyOf(const Projector& proj, const Camera& cam, const RenderDevice& device) {
  ViewKey key;
  key.view = proj.view;
  key.pixelRect = proj.pixelRect;
  key.height = proj.height;
  key.projection = proj.projection;
  key.nearClip = cam.nearClipPlane;
  key.farClip = cam.farClipPlane;
  key.light = S().light;
  key.ambient = S().ambient;
  key.generation = device.Generation();
  return key;
}

// The pieces a camera draws, in the order met, with their meshes' filters.
void DrawnMeshes(const Camera& cam, std::vector<const MeshRenderer*>& out, std::vector<const MeshFilter*>& filters) {
  out.clear();
  filters.clear();
  for (MeshRenderer* r : World::FindObjectsOfType<MeshRenderer>()) {
    if (!r->IsActiveAndEnabled() || !InMask(cam, *r)) continue;
    if (const auto* filter = r->GetComponent<MeshFilter>()) {
      out.push_back(r);
      filters.push_back(filter);
    }
  }
}

bool DrawsSprites(const Camera& cam) {
  for (SpriteRenderer* r : World::FindObjectsOfType<SpriteRenderer>())
    if (r->IsActiveAndEnabled() && InMask(cam, *r) && r->sprite && r->sprite->GetTexture()) return true;
  return false;
}

void RecordFace(RecordingDevice& recorder, const ScreenFace& f) {
  recorder.DrawKnownGeometry(f.texture, f.v, f.count, kFan, 3 * (f.count - 2), f.extent, f.hash);
}

// Draws a camera's view on `device`. With `recorder` (which `device` then is) the pieces' faces
// are kept from frame to frame and recorded with their known hashes; without, every face is
// made afresh, as a whole redraw that the kept faces are checked against does.
void DrawCamera(RenderDevice& device, Camera& cam, RecordingDevice* recorder) {
  auto& s = S();
  const CameraStart start = StartOf(device, cam);
  BeginCamera(device, start);
  const Projector proj{cam, cam.WorldToCameraMatrix(), start.pixelRect, start.height, cam.GetProjection(),
                       recorder != nullptr};
  CameraFaces* kept = nullptr;
  if (recorder) {
    kept = &s.kept[&cam];
    const ViewKey key = KeyOf(proj, cam, device);
    if (!kept->valid || !(kept->key == key)) {
      kept->pieces.clear();
      kept->key = key;
      kept->valid = true;
    }
    kept->frame = s.recordedFrames;
    kept->start = start;
    kept->width = device.Width();
    kept->drawn.clear();
    kept->drawnFaces.clear();
    kept->drawnPieces.clear();
    kept->drawnVersion = World::StructureVersion();
    kept->drawnMask = cam.cullingMask;
  }
  s.loose.clear();
  s.sorted.clear();
  DrawnMeshes(cam, s.meshes, s.filters.emplace_back());
  for (std::size_t m = 0; m < s.meshes.size(); ++m) {
    const MeshRenderer* r = s.meshes[m];
    const std::shared_ptr<Mesh>& mesh = s.filters.back()[m]->MeshRef();
    const Mat4 model = WorldOf(*r->GetTransform());
    if (kept) {
      PieceFaces& piece = kept->pieces[r];
      KeptPiece(proj, piece, *r, mesh, LookOf(*r, mesh.get(), model));
      piece.frame = s.recordedFrames;
      const auto p = static_cast<std::uint32_t>(kept->drawn.size());
      kept->drawn.push_back(r);
      kept->drawnFaces.push_back(&piece);
      CopyLook(kept->drawnPieces.emplace_back(), piece);
      s.stats.faces += piece.faces;
      s.stats.culled += piece.culled;
      for (std::size_t i = 0; i < piece.out.size(); ++i)
        s.sorted.push_back({piece.out[i].depth, &piece.out[i], p, static_cast<std::uint32_t>(i)});
    } else {
      const Material* mat = r->material.get();
      const TextureId tex = (mat && mat->mainTexture) ? mat->mainTexture->DeviceTexture() : 0;
      const auto [faces, culled] = CollectMesh(proj, model, *mesh, mat, tex, s.loose);
      s.stats.faces += faces;
      s.stats.culled += culled;
    }
  }
  if (kept) {
    kept->drawnFilters = s.filters.back();
    NoteTransforms(*kept);
  }
  const std::size_t keptFaces = s.sorted.size();
  for (SpriteRenderer* r : World::FindObjectsOfType<SpriteRenderer>())
    if (r->IsActiveAndEnabled() && InMask(cam, *r)) CollectSprite(proj, *r, s.loose);
  for (const ScreenFace& f : s.loose) s.sorted.push_back({f.depth, &f, 0, 0});
  // Pieces that were not drawn this frame are forgotten.
  if (kept && kept->pieces.size() != kept->drawn.size())
    std::erase_if(kept->pieces, [&](const auto& e) { return e.second.frame != s.recordedFrames; });
  // Painter's order: the farthest face first.
  std::stable_sort(s.sorted.begin(), s.sorted.end(),
                   [](const SortedFace& a, const SortedFace& b) { return a.depth > b.depth; });
  if (kept) {
    kept->ordered = s.sorted.size() == keptFaces;
    kept->order.clear();
    if (kept->ordered) {
      const int W = device.Width(), H = device.Height();
      kept->order.reserve(s.sorted.size());
      for (const SortedFace& sf : s.sorted)
        kept->order.push_back({sf.depth, sf.piece, sf.index,
                               DrawList::GeometryBounds(sf.face->extent, start.full ? nullptr : &start.clip, W, H),
                               sf.face->scaled, sf.face});
    }
  }
  // One call per face: a frame that moves one thing then differs from the last in that thing's
  // faces only, and the faces stay whole for the device's rectangle detection either way.
  for (const SortedFace& sf : s.sorted) {
    const ScreenFace& f = *sf.face;
    if (recorder)
      RecordFace(*recorder, f);
    else
      device.DrawGeometry(f.texture, f.v, f.count, kFan, 3 * (f.count - 2));
    ++s.stats.drawCalls;
  }
  if (!start.full) device.SetClip(nullptr);
}

// The screen is encoded a band of rows at a time, straight from the device.
bool WriteShot(RenderDevice& device, const std::filesystem::path& file) {
  std::string error;
  const bool written = PngStream::Write(
      file, device.Width(), device.Height(),
      [&device](int y, int count, std::uint8_t* rgba) { return device.ReadPixelRows(y, count, rgba); }, &error);
  if (!written) Log::Error("Could not write the screenshot " + file.string() + ": " + error);
  return written;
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

void DrawCameras(RenderDevice& device, RecordingDevice* recorder = nullptr) {
  auto& s = S();
  s.parentWorlds.clear();
  s.filters.clear();
  if (recorder) ++s.recordedFrames;
  auto cameras = Camera::AllCameras();
  if (cameras.empty()) device.Clear({0, 0, 0, 255});
  for (Camera* cam : cameras) DrawCamera(device, *cam, recorder);
  if (!recorder) return;
  // The faces kept for cameras that no longer draw go with them.
  std::erase_if(s.kept, [&](const auto& e) { return e.second.frame != s.recordedFrames; });
  s.orderedCameras.assign(cameras.begin(), cameras.end());
  s.viewOrdered = !cameras.empty();
  for (Camera* cam : cameras) s.viewOrdered = s.viewOrdered && s.kept[cam].ordered;
  s.lastViewStale = false;
}

// Records the view the kept orders hold, as the frame that made them recorded it.
void RecordKeptView(RenderDevice& device, DrawList& list) {
  auto& s = S();
  list.Clear();
  RecordingDevice recorder(device, list);
  for (const Camera* cam : s.orderedCameras) {
    const CameraFaces& kept = s.kept[cam];
    BeginCamera(recorder, kept.start);
    for (const OrderedFace& o : kept.order) RecordFace(recorder, *o.face);
    if (!kept.start.full) recorder.SetClip(nullptr);
  }
}

bool OverlapsAny(const DeviceRect& r, const std::vector<DeviceRect>& rects) {
  for (const DeviceRect& d : rects)
    if (RectsOverlap(r, d)) return true;
  return false;
}

void ReplayWithin(const DrawList& list, RenderDevice& device, const std::vector<DeviceRect>& rects, int width,
                  int height);
void DropPatch(RenderDevice& device);

// How far around the moving pieces a patch reaches, so that an idle or slowly moving piece
// stays within it for many frames; and the largest patch, as a part of the screen.
constexpr int kPatchMargin = 24;
constexpr int kPatchScreenShare = 16;

// Draws the view's target within `dirty` over the patch, making the patch first where it is
// missing or no longer holds the start of the order within its rectangle; `dirty` then grows to
// the patch's rectangle, which is drawn whole. False, with nothing drawn, where no patch can
// serve (a large change, a moving piece's face first in the order, a device without parts).
bool DrawOverPatch(RenderDevice& device, const CameraFaces& kept, std::vector<DeviceRect>& dirty) {
  auto& s = S();
  const int W = device.Width(), H = device.Height();
  bool usable = s.patch && s.patchGeneration == device.Generation() && s.patchFrame + 1 == s.recordedFrames;
  for (const DeviceRect& d : dirty) usable = usable && RectContains(s.patchRect, d);
  s.patchRest.clear();
  if (usable) {
    std::size_t matched = 0;
    for (const OrderedFace& o : kept.order) {
      if (!RectsOverlap(o.bounds, s.patchRect)) continue;
      if (matched == s.patchFaces.size()) {
        s.patchRest.push_back(&o);
        continue;
      }
      const auto& held = s.patchFaces[matched];
      if (s.changed[o.piece] || held.face != o.face || held.piece != o.piece || held.index != o.index) {
        usable = false;
        break;
      }
      ++matched;
    }
    usable = usable && matched == s.patchFaces.size();
  }
  if (usable) {
    s.viewPart.Clear();
    RecordingDevice recorder(device, s.viewPart);
    recorder.DrawTexture(s.patch, nullptr, static_cast<float>(s.patchRect.x), static_cast<float>(s.patchRect.y),
                         static_cast<float>(s.patchRect.w), static_cast<float>(s.patchRect.h), Color32{});
    for (const OrderedFace* o : s.patchRest)
      if (OverlapsAny(o->bounds, dirty)) RecordFace(recorder, *o->face);
    ReplayWithin(s.viewPart, device, dirty, W, H);
    s.stats.viewPatchFaces = static_cast<int>(s.patchFaces.size());
    s.patchFrame = s.recordedFrames;
    return true;
  }
  // A new patch around the change, grown around faces drawn as scaled copies so that each lies
  // wholly inside or outside it.
  DropPatch(device);
  if (!kept.start.full) return false;
  DeviceRect around = dirty.front();
  for (const DeviceRect& d : dirty) around = UniteRects(around, d);
  around = IntersectRects(DeviceRect{around.x - kPatchMargin, around.y - kPatchMargin, around.w + 2 * kPatchMargin,
                                     around.h + 2 * kPatchMargin},
                          DeviceRect{0, 0, W, H});
  std::vector<DeviceRect> grown{around};
  DrawList::GrowAround(s.scaledBounds, grown);
  const DeviceRect rect = grown.front();
  if (RectEmpty(rect) || static_cast<long long>(rect.w) * rect.h * kPatchScreenShare > static_cast<long long>(W) * H)
    return false;
  std::size_t heldCount = 0;
  bool open = true;
  for (const OrderedFace& o : kept.order) {
    if (!RectsOverlap(o.bounds, rect)) continue;
    if (open && s.changed[o.piece]) open = false;
    if (open)
      ++heldCount;
    else
      s.patchRest.push_back(&o);
  }
  // A patch of the clear alone saves nothing.
  if (heldCount == 0) return false;
  s.viewPart.Clear();
  {
    RecordingDevice recorder(device, s.viewPart);
    BeginCamera(recorder, kept.start);
    for (const OrderedFace& o : kept.order) {
      if (!RectsOverlap(o.bounds, rect)) continue;
      if (s.patchFaces.size() == heldCount) break;
      RecordFace(recorder, *o.face);
      s.patchFaces.push_back({o.face, o.piece, o.index});
    }
  }
  s.viewPart.Replay(device, &rect);
  s.patch = device.CapturePart(rect);
  s.patchGeneration = device.Generation();
  s.patchFrame = s.recordedFrames;
  s.patchRect = rect;
  if (!s.patch) s.patchFaces.clear();
  s.viewPart.Clear();
  {
    RecordingDevice recorder(device, s.viewPart);
    for (const OrderedFace* o : s.patchRest) RecordFace(recorder, *o->face);
  }
  s.viewPart.Replay(device, &rect);
  dirty.assign(1, rect);
  return true;
}

// A frame under the cameras of the last one, unchanged, that draws the same pieces, some of
// them moved or changed: each camera's kept painter's order loses the changed pieces' faces and
// takes in their new ones where a stable sort by depth puts them, and `dirty` gets the pixels
// those faces cover now and covered before (grown around faces drawn as scaled copies). Outside
// it every pixel is touched by the same faces in the same order as last frame. `viewPart` gets
// the commands that reach into `dirty`, in order. False, with nothing changed, for any other
// frame.
constexpr std::size_t kPrefetchAhead = 8;

bool DrawMovedPieces(RenderDevice& device, std::vector<DeviceRect>& dirty) {
  auto& s = S();
  if (!s.viewOrdered) return false;
  const auto cameras = Camera::AllCameras();
  if (cameras.size() != s.orderedCameras.size() || !std::equal(cameras.begin(), cameras.end(), s.orderedCameras.begin()))
    return false;
  s.filters.clear();
  const int W = device.Width(), H = device.Height();
  std::vector<Projector> projectors;
  projectors.reserve(cameras.size());
  for (Camera* cam : cameras) {
    auto it = s.kept.find(cam);
    if (it == s.kept.end() || !it->second.ordered || !it->second.valid) return false;
    const CameraFaces& kept = it->second;
    const CameraStart start = StartOf(device, *cam);
    if (!(start == kept.start) || kept.width != W) return false;
    projectors.push_back(Projector{*cam, cam->WorldToCameraMatrix(), start.pixelRect, start.height,
                                   cam->GetProjection(), true});
    if (!(KeyOf(projectors.back(), *cam, device) == kept.key)) return false;
    if (kept.drawnVersion != World::StructureVersion() || kept.drawnMask != cam->cullingMask) {
      DrawnMeshes(*cam, s.meshes, s.filters.emplace_back());
      if (s.meshes != kept.drawn) return false;
    } else {
      s.filters.push_back(kept.drawnFilters);
    }
    if (DrawsSprites(*cam)) return false;
  }
  // From here on the frame is drawn from the orders.
  for (std::size_t c = 0; c < cameras.size(); ++c) {
    CameraFaces& kept = s.kept[cameras[c]];
    if (kept.drawnVersion != World::StructureVersion()) NoteTransforms(kept);
    kept.drawnVersion = World::StructureVersion();
    kept.drawnMask = cameras[c]->cullingMask;
    kept.drawnFilters = s.filters[c];
  }
  s.parentWorlds.clear();
  ++s.recordedFrames;
  s.scaledBounds.clear();
  for (std::size_t c = 0; c < cameras.size(); ++c) {
    CameraFaces& kept = s.kept[cameras[c]];
    kept.frame = s.recordedFrames;
    const Projector& proj = projectors[c];
    s.changed.assign(kept.drawn.size(), 0);
    s.newFaces.clear();
    const DeviceRect* clip = kept.start.full ? nullptr : &kept.start.clip;
    // The parents' world matrices once, as WorldOf takes them.
    s.keptParentWorlds.clear();
    for (const Transform* parent : kept.parents) s.keptParentWorlds.push_back(WorldOf(*parent));
    const std::size_t count = kept.drawn.size();
    const MeshRenderer* const* drawn = kept.drawn.data();
    const MeshFilter* const* filters = s.filters[c].data();
    DrawnPiece* pieces = kept.drawnPieces.data();
    for (std::size_t p = 0; p < count; ++p) {
      // Each piece reads its renderer, filter and transform and, through the renderer, its
      // material: fetched some pieces ahead, those misses overlap instead of following one another.
      if (p + kPrefetchAhead < count) {
        __builtin_prefetch(&drawn[p + kPrefetchAhead]->material);
        __builtin_prefetch(&filters[p + kPrefetchAhead]->mesh);
        // A transform reaches over two cache lines: its table of virtual functions, its scale.
        const Transform* t = pieces[p + kPrefetchAhead].transform;
        __builtin_prefetch(t);
        __builtin_prefetch(reinterpret_cast<const char*>(t) + sizeof(Transform) - 1);
      }
      if (p + kPrefetchAhead / 2 < count)
        if (const Material* mat = drawn[p + kPrefetchAhead / 2]->material.get()) __builtin_prefetch(&mat->mainTexture);
      const MeshRenderer& r = *drawn[p];
      DrawnPiece& d = pieces[p];
      const Mat4 local = d.transform->LocalMatrix();
      const Mat4 model = d.parent < 0 ? local : s.keptParentWorlds[d.parent] * local;
      const std::shared_ptr<Mesh>& mesh = filters[p]->MeshRef();
      const PieceLook look = LookOf(r, mesh.get(), model);
      // A built-in mesh's piece that looks as it did keeps its faces.
      const bool same = d.builtIn && look == d.look;
      if (!same && KeptPiece(proj, *kept.drawnFaces[p], r, mesh, look)) {
        PieceFaces& piece = *kept.drawnFaces[p];
        CopyLook(d, piece);
        s.changed[p] = 1;
        for (std::size_t i = 0; i < piece.out.size(); ++i) {
          const ScreenFace& f = piece.out[i];
          s.newFaces.push_back({f.depth, static_cast<std::uint32_t>(p), static_cast<std::uint32_t>(i),
                                DrawList::GeometryBounds(f.extent, clip, W, H), f.scaled, &f});
        }
      }
      s.stats.faces += d.faces;
      s.stats.culled += d.culled;
    }
    if (std::find(s.changed.begin(), s.changed.end(), 1) != s.changed.end()) {
      // The changed pieces' faces of the last frame are gone (their bounds were kept with them).
      s.merged.clear();
      s.merged.reserve(kept.order.size() + s.newFaces.size());
      std::size_t keptCount = 0;
      for (const OrderedFace& o : kept.order) {
        if (s.changed[o.piece])
          dirty.push_back(o.bounds);
        else
          kept.order[keptCount++] = o;
      }
      kept.order.resize(keptCount);
      for (const OrderedFace& o : s.newFaces) dirty.push_back(o.bounds);
      std::stable_sort(s.newFaces.begin(), s.newFaces.end(), DrawnBefore);
      std::merge(kept.order.begin(), kept.order.end(), s.newFaces.begin(), s.newFaces.end(),
                 std::back_inserter(s.merged), DrawnBefore);
      std::swap(kept.order, s.merged);
    }
    s.stats.drawCalls += static_cast<int>(kept.order.size());
    for (const OrderedFace& o : kept.order)
      if (o.scaled) s.scaledBounds.push_back(o.bounds);
  }
  s.lastViewStale = true;
  // Nothing changed: the patch still holds what it held.
  if (dirty.empty()) {
    s.patchFrame = s.recordedFrames;
    return true;
  }
  DrawList::MergeRects(dirty, W, H);
  DrawList::GrowAround(s.scaledBounds, dirty);
  device.SetTarget(s.target);
  if (cameras.size() != 1 || !DrawOverPatch(device, s.kept[cameras.front()], dirty)) {
    DropPatch(device);
    s.viewPart.Clear();
    RecordingDevice recorder(device, s.viewPart);
    for (const Camera* cam : cameras) {
      const CameraFaces& kept = s.kept[cam];
      BeginCamera(recorder, kept.start);
      for (const OrderedFace& o : kept.order)
        if (OverlapsAny(o.bounds, dirty)) RecordFace(recorder, *o.face);
      if (!kept.start.full) recorder.SetClip(nullptr);
    }
    ReplayWithin(s.viewPart, device, dirty, W, H);
  }
  device.SetTarget(0);
  return true;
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
  s.unpresentedWhole = true;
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

void DropPatch(RenderDevice& device) {
  auto& s = S();
  if (s.patch && s.patchGeneration == device.Generation()) device.DestroyTexture(s.patch);
  s.patch = 0;
  s.patchFaces.clear();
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
std::size_t PrepareBackdrop(RenderDevice& device, bool viewChanged, std::vector<DeviceRect>& dirty, int width,
                            int height) {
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
  // The commands are drawn on the screen itself, with the device's own ways of drawing there,
  // and the device keeps what they show (a valid backdrop stands for those before `kept`); the
  // frame is then drawn whole over it.
  device.SetClip(nullptr);
  if (kept) device.DrawTexture(s.backdrop, nullptr, 0, 0, static_cast<float>(width), static_cast<float>(height), {});
  s.screen.Replay(device, nullptr, kept, stable);
  device.SetClip(nullptr);
  device.Finish();
  dirty.assign(1, DeviceRect{0, 0, width, height});
  DropBackdrop(device);
  s.backdrop = device.CaptureScreen();
  s.backdropGeneration = device.Generation();
  if (!s.backdrop) return 0;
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

void DrawScreen(RenderDevice& device, std::vector<DeviceRect>& dirty,
                std::chrono::steady_clock::time_point viewStart, bool clearOnly);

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
  std::vector<DeviceRect> dirty;
  const bool targetReady = s.valid && s.targetShowsLastView && s.target && s.targetGeneration == device.Generation() &&
                           s.targetWidth == width && s.targetHeight == height;
  if (targetReady && DrawMovedPieces(device, dirty)) {
    s.stats.viewFromKeptOrder = true;
    DrawScreen(device, dirty, viewStart, false);
    return;
  }
  DropPatch(device);
  // The last frame was drawn from the kept orders: its view is recorded again to compare with.
  if (s.lastViewStale && targetReady) RecordKeptView(device, s.lastView);
  s.lastViewStale = false;
  s.view.Clear();
  {
    RecordingDevice recorder(device, s.view);
    DrawCameras(recorder, &recorder);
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
    s.unpresentedWhole = true;
    return;
  }
  // The clear alone: the screen starts with it, and no target is needed.
  const bool clearOnly = s.view.Commands().size() == 1;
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
  std::swap(s.view, s.lastView);
  DrawScreen(device, dirty, viewStart, clearOnly);
}

// The screen drawn again where it differs from the last frame, over a view whose target (or,
// with `clearOnly`, whose clear) is drawn already and changed within `dirty`.
void DrawScreen(RenderDevice& device, std::vector<DeviceRect>& dirty,
                std::chrono::steady_clock::time_point viewStart, bool clearOnly) {
  auto& s = S();
  const int width = device.Width(), height = device.Height();
  const DeviceRect whole{0, 0, width, height};
  device.Finish();
  s.stats.viewMs = MillisecondsSince(viewStart);
  s.stats.viewRedrawnPixels = Area(dirty);
  const bool viewChanged = !dirty.empty();

  const auto interfaceStart = std::chrono::steady_clock::now();
  s.screen.Clear();
  DrawCommand base = s.lastView.Commands().empty() ? DrawCommand{} : s.lastView.Commands().front();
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
  s.unpresented.insert(s.unpresented.end(), dirty.begin(), dirty.end());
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
  // A device that handed the last frame over without waiting may have to wait before drawing
  // this one: that wait is part of presenting.
  const auto waitStart = std::chrono::steady_clock::now();
  device.BeginFrame();
  const double waitMs = MillisecondsSince(waitStart);
  // A window's surface made anew (resized) shows nothing of the last frame.
  if (device.ScreenWasLost()) s.valid = false;
  device.KeepPresentedCopy(s.check);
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
    const bool unpresentedWhole = s.unpresentedWhole;
    DrawWhole(device);
    s.unpresentedWhole = unpresentedWhole;
    const PixelImage redrawn = device.ReadPixels();
    s.stats = drawn;
    s.stats.mismatchedPixels = CountDifferingPixels(changed, redrawn);
    // The whole redraw left the picture as it was only where the two agree.
    if (s.stats.mismatchedPixels != 0) s.unpresentedWhole = true;
  }
  if (!present) return;
  if (!s.screenshots.empty()) {
    for (const auto& f : s.screenshots) WriteShot(device, f);
    s.screenshots.clear();
  }
  const auto presentStart = std::chrono::steady_clock::now();
  // Many small rectangles cost more to hand over one by one than the screen at once.
  constexpr std::size_t kMostPresentedRects = 64;
  if (!incremental || s.unpresentedWhole || s.unpresented.size() > kMostPresentedRects)
    device.Present();
  else
    device.PresentChanged(s.unpresented.data(), static_cast<int>(s.unpresented.size()));
  s.unpresented.clear();
  s.unpresentedWhole = false;
  s.stats.presentMs = waitMs + MillisecondsSince(presentStart);
  if (s.check) {
    const PixelImage presented = device.PresentedCopy();
    if (!presented.Empty()) s.stats.unpresentedPixels = CountDifferingPixels(presented, device.ReadPixels());
  }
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

RenderDevice* Renderer::DrawViewAlone() {
  Platform* platform = Platform::Current();
  if (!platform) return nullptr;
  RenderDevice& device = platform->Device();
  Screen::SetSize(device.Width(), device.Height());
  device.SetClip(nullptr);
  DrawCameras(device);
  device.Finish();
  // The device now holds the view alone; the next frame must not build on it.
  S().valid = false;
  return &device;
}

PixelImage Renderer::CaptureView() {
  RenderDevice* device = DrawViewAlone();
  return device ? device->ReadPixels() : PixelImage{};
}

bool Renderer::CaptureNow(const std::filesystem::path& file) {
  Platform* platform = Platform::Current();
  if (!platform) return false;
  RenderFrame(false);
  return WriteShot(platform->Device(), file);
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
  s.kept.clear();
  s.orderedCameras.clear();
  s.viewOrdered = false;
  s.lastViewStale = false;
  s.viewPart.Clear();
  if (Platform* p = Platform::Current()) DropPatch(p->Device());
  s.patch = 0;
  s.patchFaces.clear();
  s.loose.clear();
  s.sorted.clear();
  s.parentWorlds.clear();
  s.incremental = true;
  s.check = false;
  s.screenshots.clear();
  s.light = glm::normalize(Vec3(0.35f, -0.85f, 0.4f));
  s.ambient = 0.45f;
  s.stats = {};
}

}  // namespace Engine
