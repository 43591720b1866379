#pragma once
// The dotted outlines of the making board. Each outline is a scene object whose children are its
// corners, listed clockwise with x to the right and y up; a point is inside when it lies strictly
// on the inner side of every edge. Free outlines are kept per block kind in the order they were
// created, so a dropped block goes to the first free outline of its kind that holds the point.
// Positions are in the world space of the board's canvas, whose units are screen pixels.
#include <array>
#include <vector>

#include <boost/describe.hpp>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/math/math.h"
#include "game/server/mb_net_data.h"

namespace Kavo::Mossbrick {

class Drag_Block;

// One edge of an outline: its start corner and its inward unit normal in the board plane.
struct ColPoint {
  Engine::Vec3 _pos{0};
  Engine::Vec3 _dir{0};

  ColPoint() = default;
  // `dir` runs along the edge; the normal is the edge direction turned a quarter clockwise.
  ColPoint(const Engine::Vec3& pos, const Engine::Vec3& dir);
  // Strictly on the inner side of the edge's line (a point on the line is outside).
  bool IsInside(const Engine::Vec3& mousePos) const;
};

class DotLine_Block : public Engine::Behaviour {
 public:
  // The block kind that fits this outline (set by the drawing).
  eBlockType _type = eBlockType::Block0;

  // Corner positions at creation, one per child, and the edges between them.
  std::vector<Engine::Vec3> _point_poss;
  std::vector<ColPoint> _points;

  // Tests `pos` against the free outlines of `type` in creation order; the first that holds it
  // becomes the target of the next Equip.
  static bool CheckToZone(const Engine::Vec3& pos, eBlockType type);
  // This outline's own inside test.
  virtual bool CheckToZone(const Engine::Vec3& pos) const;
  // Fits the block into the target of the last successful CheckToZone and takes that outline
  // off the free list; raises "ActiveMakeButton" when it was the last free one. Without a live
  // target it does nothing and returns false.
  static bool Equip(Drag_Block* dragBlock);
  // True when no outline of any kind is free.
  static bool IsCompletion();
  static void ClearBlocks();
  // Free outlines of a kind (tests and the board).
  static const std::vector<Engine::Ref<DotLine_Block>>& FreeBlocks(eBlockType type);
  static DotLine_Block* Target() { return _target.Get(); }
  // Back to no outlines and no target (World::Reset).
  static void Reset();

  BOOST_DESCRIBE_CLASS(DotLine_Block, (), (_type), (), ())

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  static std::array<std::vector<Engine::Ref<DotLine_Block>>, 4> _blocks;
  static Engine::Ref<DotLine_Block> _target;
};

// A half-circle outline: the point must also lie within the circle's radius of the outline's own
// position (the middle of the flat side); the corners mark the straight side(s).
class DotLine_Block_Half_Circle : public DotLine_Block {
 public:
  // The radius in the drawing's reference units; the test scales it by the canvas, so it matches
  // the drawing at every screen size.
  static constexpr float kRadius = 63.0f;

  bool CheckToZone(const Engine::Vec3& pos) const override;
  // The radius in world units (screen pixels) for this outline's canvas.
  float WorldRadius() const;

  BOOST_DESCRIBE_CLASS(DotLine_Block_Half_Circle, (DotLine_Block), (), (), ())
};

}  // namespace Kavo::Mossbrick
