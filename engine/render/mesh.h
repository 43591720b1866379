#pragma once
// Meshes as flat faces (triangles or quads, each with one normal, which is all flat shading
// needs), the built-in box and quad, and the components that place a mesh in the world
// (`MeshFilter`) and draw it with a material (`MeshRenderer`).
#include <memory>

#include <boost/describe.hpp>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/math.h"
#include "engine/render/material.h"

namespace Engine {

struct MeshFace {
  int count = 4;  // 3 or 4 corners, clockwise seen from the front
  Vec3 corners[4];
  Vec2 uv[4];  // 0-1, v up
  Vec3 normal{0, 0, -1};
};

BOOST_DEFINE_ENUM_CLASS(PrimitiveType, Box, Quad)

class Mesh {
 public:
  std::vector<MeshFace> faces;
  // A unit cube centred on the origin.
  static const std::shared_ptr<Mesh>& Box();
  // A unit square in the x-y plane facing -z (towards a camera that looks along +z).
  static const std::shared_ptr<Mesh>& Quad();
  static const std::shared_ptr<Mesh>& Primitive(PrimitiveType type);
  // Local bounds: min and max corners.
  std::pair<Vec3, Vec3> Bounds() const;
};

class MeshFilter : public Component {
 public:
  PrimitiveType primitive = PrimitiveType::Box;
  // A mesh made in code; when set it replaces the primitive.
  std::shared_ptr<Mesh> mesh;
  void SetPrimitive(PrimitiveType type) {
    primitive = type;
    mesh.reset();
  }
  std::shared_ptr<Mesh> GetMesh() const { return mesh ? mesh : Mesh::Primitive(primitive); }
  // The same without a copy of the pointer; valid while `mesh` stays.
  const std::shared_ptr<Mesh>& MeshRef() const { return mesh ? mesh : Mesh::Primitive(primitive); }
};
BOOST_DESCRIBE_STRUCT(MeshFilter, (Component), (primitive))

class MeshRenderer : public Behaviour {
 public:
  std::shared_ptr<Material> material;
  // World-space axis-aligned bounds of the mesh (min, max); zero-size when there is no mesh.
  std::pair<Vec3, Vec3> WorldBounds() const;
};
BOOST_DESCRIBE_STRUCT(MeshRenderer, (Behaviour), (material))

}  // namespace Engine
