/*
 * Decides whether a dropped block lies in a free outline and takes that outline out of play. Awake
 * turns the child positions into edges and lists the outline under its kind. The static
 * CheckToZone searches that list and leaves a hit in _target, which Equip then consumes, so the
 * two must be called in that order. The lists and the target are shared by all outlines.
 */
#include "game/furniture_making/dot_line_block.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/reflect/type_registry.h"
#include "engine/ui/canvas.h"
#include "framework/core/k_event_handler.h"
#include "game/furniture_making/drag_block.h"
#include "game/furniture_making/furniture_making_events.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(DotLine_Block, "Kavo.Mossbrick.DotLine_Block");
MB_REGISTER_TYPE(DotLine_Block_Half_Circle, "Kavo.Mossbrick.DotLine_Block_Half_Circle");

std::array<std::vector<Engine::Ref<DotLine_Block>>, 4> DotLine_Block::_blocks;
Engine::Ref<DotLine_Block> DotLine_Block::_target;

namespace {

// Unit length, or zero for a vector too short to have a direction.
Engine::Vec3 Normalised(const Engine::Vec3& v) {
  const float length = glm::length(v);
  return length > 0.00001f ? v / length : Engine::Vec3(0);
}

}  // namespace

ColPoint::ColPoint(const Engine::Vec3& pos, const Engine::Vec3& dir) : _pos(pos) {
  const Engine::Vec3 d = Normalised(dir);
  // For an edge going straight up, d = (0, 1) gives the normal (1, 0), pointing right, which is
  // the inside of a clockwise outline.
  _dir = Engine::Vec3(d.y, -d.x, 0);
}

bool ColPoint::IsInside(const Engine::Vec3& mousePos) const {
  // A point exactly on the corner normalises to zero, so its dot product is 0 and it counts as
  // outside.
  return glm::dot(Normalised(mousePos - _pos), _dir) > 0;
}

void DotLine_Block::Awake() {
  Engine::SceneObject* owner = Owner();
  const int n = owner->ChildCount();
  _point_poss.assign(static_cast<std::size_t>(n), Engine::Vec3(0));
  _points.assign(static_cast<std::size_t>(n), ColPoint());
  for (int i = 0; i < n; ++i) _point_poss[i] = owner->Child(i)->GetTransform()->Position();
  // Needs all corners read first, since each edge looks at the next one. The modulo closes the
  // outline: with four corners, edge 3 runs from corner 3 to corner 0.
  for (int i = 0; i < n; ++i) _points[i] = ColPoint(_point_poss[i], _point_poss[(i + 1) % n] - _point_poss[i]);
  if (!IsCountedBlock(_type)) {
    // A drawing that names no counted kind: nothing could ever fit here.
    Engine::Log::Warning("DotLine_Block " + owner->Path() + ": block kind is not Block0..Block3; the outline is left out");
    return;
  }
  _blocks[static_cast<int>(_type)].emplace_back(this);
}

void DotLine_Block::OnDestroy() {
  // An outline that goes away while free (its drawing destroyed some other way) must not stay
  // on the list, or the board could never be completed by the outlines that are left.
  for (auto& list : _blocks)
    std::erase_if(list, [this](const Engine::Ref<DotLine_Block>& b) { return !b || b.Get() == this; });
}

bool DotLine_Block::CheckToZone(const Engine::Vec3& pos) const {
  for (const ColPoint& edge : _points)
    if (!edge.IsInside(pos)) return false;
  return true;
}

// A miss leaves _target as it was, so the caller must see true before calling Equip. The inner
// call is virtual, which brings in the half circle's radius test.
bool DotLine_Block::CheckToZone(const Engine::Vec3& pos, eBlockType type) {
  if (!IsCountedBlock(type)) return false;
  for (const auto& block : _blocks[static_cast<int>(type)]) {
    DotLine_Block* b = block.Get();
    if (b && b->CheckToZone(pos)) {
      _target = block;
      return true;
    }
  }
  return false;
}

bool DotLine_Block::Equip(Drag_Block* dragBlock) {
  DotLine_Block* target = _target.Get();
  // Cleared before the checks, so one successful search serves at most one Equip, even a failed
  // one.
  _target.Reset();
  if (!target || !dragBlock) return false;
  auto& list = _blocks[static_cast<int>(target->_type)];
  const auto it = std::find_if(list.begin(), list.end(), [target](const auto& b) { return b.Get() == target; });
  // Filled already (or cleared with its board): a second block must not go into the same place.
  if (it == list.end()) return false;
  // Removed before IsCompletion looks, otherwise the last outline would still count as free and
  // the event would not be raised.
  list.erase(it);
  dragBlock->Equip(target->GetTransform());
  if (IsCompletion()) KEventHandler::ExecuteEvent(FurnitureMakingEvents::ActiveMakeButton);
  return true;
}

bool DotLine_Block::IsCompletion() {
  return std::all_of(_blocks.begin(), _blocks.end(), [](const auto& list) { return list.empty(); });
}

// A target found earlier survives this, but Equip refuses it because it is no longer listed.
void DotLine_Block::ClearBlocks() {
  for (auto& list : _blocks) list.clear();
}

const std::vector<Engine::Ref<DotLine_Block>>& DotLine_Block::FreeBlocks(eBlockType type) {
  static const std::vector<Engine::Ref<DotLine_Block>> none;
  return IsCountedBlock(type) ? _blocks[static_cast<int>(type)] : none;
}

void DotLine_Block::Reset() {
  ClearBlocks();
  _target.Reset();
}

float DotLine_Block_Half_Circle::WorldRadius() const {
  const Engine::Canvas* canvas = Owner()->GetComponentInParent<Engine::Canvas>(true);
  // The root canvas supplies the scale when there is one: at a factor of 2 the radius is 126;
  // without any canvas it stays 63.
  if (canvas && canvas->RootCanvas()) canvas = canvas->RootCanvas();
  return kRadius * (canvas ? canvas->ScaleFactor() : 1.0f);
}

bool DotLine_Block_Half_Circle::CheckToZone(const Engine::Vec3& pos) const {
  const Engine::Vec3 c = GetTransform()->Position();
  const float r = WorldRadius();
  const float dx = c.x - pos.x, dy = c.y - pos.y;
  // Compares squares, ignoring z. With r = 63, an offset of (40, 50) gives 4100 against 3969 and
  // is refused.
  if (!(dx * dx + dy * dy < r * r)) return false;
  return DotLine_Block::CheckToZone(pos);
}

}  // namespace Kavo::Mossbrick
