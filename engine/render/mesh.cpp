/*
 * Supplies the two built-in meshes and the bounds of any mesh, in local and in world space. The
 * built-ins are made on first use from quads that share one corner and texture layout, and are
 * then handed out again on later calls. World bounds are derived from the local ones through the
 * renderer's transform, not from the faces themselves.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <limits>

#include "engine/core/transform.h"

namespace Engine {

namespace {
// The normal is taken as given and not computed from the corners, so a caller must pass one that
// agrees with their clockwise order.
MeshFace MakeQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 normal) {
  // Corners: lower left, upper left, upper right, lower right as seen from the front.
  MeshFace f;
  f.count = 4;
  f.corners[0] = a;
  f.corners[1] = b;
  f.corners[2] = c;
  f.corners[3] = d;
  f.uv[0] = {0, 0};
  f.uv[1] = {0, 1};
  f.uv[2] = {1, 1};
  f.uv[3] = {1, 0};
  f.normal = normal;
  return f;
}
}  // namespace

const std::shared_ptr<Mesh>& Mesh::Box() {
  // Initialised once, on the first call. All callers share this mesh, so a change to its faces
  // would show in each box.
  static const std::shared_ptr<Mesh> box = [] {
    auto m = std::make_shared<Mesh>();
    const float h = 0.5f;
    // Front (-z), back (+z), left (-x), right (+x), bottom (-y), top (+y).
    m->faces.push_back(MakeQuad({-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}, {0, 0, -1}));
    // Seen from behind, left and right swap, so the lower left corner lies at +h in x.
    m->faces.push_back(MakeQuad({h, -h, h}, {h, h, h}, {-h, h, h}, {-h, -h, h}, {0, 0, 1}));
    m->faces.push_back(MakeQuad({-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-h, -h, -h}, {-1, 0, 0}));
    m->faces.push_back(MakeQuad({h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h}, {1, 0, 0}));
    m->faces.push_back(MakeQuad({-h, -h, h}, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {0, -1, 0}));
    m->faces.push_back(MakeQuad({-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}, {0, 1, 0}));
    return m;
  }();
  return box;
}

const std::shared_ptr<Mesh>& Mesh::Quad() {
  static const std::shared_ptr<Mesh> quad = [] {
    auto m = std::make_shared<Mesh>();
    const float h = 0.5f;
    m->faces.push_back(MakeQuad({-h, -h, 0}, {-h, h, 0}, {h, h, 0}, {h, -h, 0}, {0, 0, -1}));
    return m;
  }();
  return quad;
}

const std::shared_ptr<Mesh>& Mesh::Primitive(PrimitiveType type) { return type == PrimitiveType::Box ? Box() : Quad(); }

std::pair<Vec3, Vec3> Mesh::Bounds() const {
  if (faces.empty()) return {Vec3(0), Vec3(0)};
  // Starting inverted lets the first corner replace both limits. lowest() is needed for the upper
  // one, since min() is the smallest positive float.
  Vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
  // Only the first `count` corners are read, so a triangle's spare fourth corner cannot affect the
  // result.
  for (const auto& f : faces)
    for (int i = 0; i < f.count; ++i) {
      lo = glm::min(lo, f.corners[i]);
      hi = glm::max(hi, f.corners[i]);
    }
  return {lo, hi};
}

// Transforms the eight corners of the local box and bounds them again. Under rotation the result
// can be larger than the tightest box around the mesh.
std::pair<Vec3, Vec3> MeshRenderer::WorldBounds() const {
  auto* filter = GetComponent<MeshFilter>();
  const Vec3 p = GetTransform()->Position();
  if (!filter) return {p, p};
  const auto [lo, hi] = filter->GetMesh()->Bounds();
  const Mat4 m = GetTransform()->LocalToWorldMatrix();
  Vec3 wlo(std::numeric_limits<float>::max()), whi(std::numeric_limits<float>::lowest());
  for (int i = 0; i < 8; ++i) {
    // Each bit of i picks one axis's limit: i = 5 (binary 101) gives hi.x, lo.y, hi.z.
    const Vec3 c((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    const Vec3 w = Vec3(m * Vec4(c, 1));
    wlo = glm::min(wlo, w);
    whi = glm::max(whi, w);
  }
  return {wlo, whi};
}

}  // namespace Engine
