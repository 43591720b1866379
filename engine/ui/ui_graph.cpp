#include "engine/ui/ui_graph.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "engine/core/world.h"
#include "engine/render/camera.h"
#include "engine/render/painter.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/text_cache.h"

namespace Engine {

namespace {

struct GroupState {
  float alpha = 1;
  bool blocks = true;
  bool hasClip = false;
  Vec4 clip{0};
};

Vec4 Intersect(Vec4 a, Vec4 b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.z, b.x + b.z), y1 = std::min(a.y + a.w, b.y + b.w);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// The live components of type T on `o` in order, as GetComponents lists them, without the list:
// the interface is collected twice a frame, object by object.
template <class T, class F>
void ForEachOf(const SceneObject& o, F&& f) {
  for (const auto& c : o.Components())
    if (!c->IsDestroyed())
      if (T* t = ComponentCast<T>(c.get())) f(t);
}

void ApplyGroup(const CanvasGroup& g, GroupState& state) {
  if (!g.Enabled()) return;
  if (g.ignoreParentGroups) {
    state.alpha = g.alpha;
    state.blocks = g.blocksRaycasts;
  } else {
    state.alpha *= g.alpha;
    state.blocks = state.blocks && g.blocksRaycasts;
  }
}

void ApplyMask(const RectMask2D& m, RectTransform& rt, GroupState& state, const Camera* camera) {
  if (!m.Enabled()) return;
  const Vec4 r = rt.ScreenRect(camera);
  state.clip = state.hasClip ? Intersect(state.clip, r) : r;
  state.hasClip = true;
}

// An enabled graphic's element as the state above it makes it.
void AddElement(Graphic* g, Canvas* root, const Camera* camera, const GroupState& state,
                std::vector<UiElement>& out) {
  if (!g->Enabled()) return;
  UiElement e;
  e.graphic = g;
  e.canvas = root;
  e.camera = camera;
  e.sortingOrder = root->sortingOrder;
  e.alpha = state.alpha;
  e.blocksRaycasts = state.blocks;
  e.hasClip = state.hasClip;
  e.clip = state.clip;
  out.push_back(e);
}

void ApplyGroups(SceneObject& o, GroupState& state, const Camera* camera) {
  ForEachOf<CanvasGroup>(o, [&](CanvasGroup* g) { ApplyGroup(*g, state); });
}

void ApplyMask(SceneObject& o, GroupState& state, const Camera* camera) {
  auto* rt = dynamic_cast<RectTransform*>(o.GetTransform());
  if (!rt) return;
  ForEachOf<RectMask2D>(o, [&](RectMask2D* m) { ApplyMask(*m, *rt, state, camera); });
}

void Walk(SceneObject& o, Canvas* root, const Camera* camera, GroupState state, std::vector<UiElement>& out,
          bool isRoot) {
  if (!o.ActiveInHierarchy()) return;
  if (!isRoot) {
    bool own = false;  // drawn as a canvas of its own
    ForEachOf<Canvas>(o, [&](Canvas* c) { own = own || (c->Enabled() && c->overrideSorting); });
    if (own) return;
  }
  ApplyGroups(o, state, camera);
  ForEachOf<Graphic>(o, [&](Graphic* g) { AddElement(g, root, camera, state, out); });
  ApplyMask(o, state, camera);
  for (const auto& child : o.Children()) Walk(*child, root, camera, state, out, false);
}

// What a sorting root's walk meets that can change without the hierarchy's version changing
// (groups' alpha, masks' rectangles, nested canvases' own sorting) kept as a flat list of steps
// in the walk's order, so that collecting the interface between changes of the hierarchy does
// not go through every object and its components again: only through the objects that add
// something to the list.
struct Step {
  enum class Kind : std::uint8_t { Enter, Leave, Group, Element, Mask } kind;
  Component* component;  // CanvasGroup, Graphic or RectMask2D
  RectTransform* rect;   // a mask's
};

struct Skeleton {
  std::vector<Step> steps;
  // The nested canvases met, and whether each drew on its own (enabled and sorting by itself)
  // when the steps were made: the walk skips what lies under one that does.
  std::vector<std::pair<Canvas*, bool>> canvases;
};

struct KeptSkeletons {
  bool on = true;
  std::uint64_t version = 0;
  std::unordered_map<const Canvas*, Skeleton> roots;
  std::vector<GroupState> stack;
};

KeptSkeletons& Kept() {
  static KeptSkeletons k;
  return k;
}

bool DrawsOnItsOwn(const Canvas* c) { return c->Enabled() && c->overrideSorting; }

void Build(SceneObject& o, Skeleton& k, bool isRoot) {
  if (!o.ActiveInHierarchy()) return;
  if (!isRoot) {
    bool own = false;
    ForEachOf<Canvas>(o, [&](Canvas* c) {
      k.canvases.emplace_back(c, DrawsOnItsOwn(c));
      own = own || k.canvases.back().second;
    });
    if (own) return;
  }
  const std::size_t enter = k.steps.size();
  k.steps.push_back({Step::Kind::Enter, nullptr, nullptr});
  bool changesState = false;
  ForEachOf<CanvasGroup>(o, [&](CanvasGroup* g) {
    k.steps.push_back({Step::Kind::Group, g, nullptr});
    changesState = true;
  });
  ForEachOf<Graphic>(o, [&](Graphic* g) { k.steps.push_back({Step::Kind::Element, g, nullptr}); });
  auto* rt = dynamic_cast<RectTransform*>(o.GetTransform());
  ForEachOf<RectMask2D>(o, [&](RectMask2D* m) {
    if (!rt) return;
    k.steps.push_back({Step::Kind::Mask, m, rt});
    changesState = true;
  });
  for (const auto& child : o.Children()) Build(*child, k, false);
  // An object that changes nothing for its children needs no state of its own.
  if (changesState)
    k.steps.push_back({Step::Kind::Leave, nullptr, nullptr});
  else
    k.steps.erase(k.steps.begin() + static_cast<std::ptrdiff_t>(enter));
}

const Skeleton& SkeletonOf(Canvas& root) {
  KeptSkeletons& kept = Kept();
  if (kept.version != World::StructureVersion()) {
    kept.roots.clear();
    kept.version = World::StructureVersion();
  }
  auto [it, made] = kept.roots.try_emplace(&root);
  Skeleton& k = it->second;
  bool current = !made;
  for (const auto& [canvas, own] : k.canvases) current = current && DrawsOnItsOwn(canvas) == own;
  if (!current) {
    k.steps.clear();
    k.canvases.clear();
    Build(*root.Owner(), k, true);
  }
  return k;
}

// The walk, from the kept steps: the same elements with the same state, in the same order.
void Replay(const Skeleton& k, Canvas* root, const Camera* camera, GroupState state, std::vector<UiElement>& out) {
  auto& stack = Kept().stack;
  stack.clear();
  for (const Step& step : k.steps) {
    switch (step.kind) {
      case Step::Kind::Enter:
        stack.push_back(state);
        break;
      case Step::Kind::Leave:
        state = stack.back();
        stack.pop_back();
        break;
      case Step::Kind::Group:
        ApplyGroup(*static_cast<CanvasGroup*>(step.component), state);
        break;
      case Step::Kind::Element:
        AddElement(static_cast<Graphic*>(step.component), root, camera, state, out);
        break;
      case Step::Kind::Mask:
        ApplyMask(*static_cast<RectMask2D*>(step.component), *step.rect, state, camera);
        break;
    }
  }
}

// Groups and masks above a nested sorting root.
GroupState InheritedState(Canvas& canvas, const Camera* camera) {
  std::vector<SceneObject*> chain;
  for (SceneObject* o = canvas.Owner()->Parent(); o; o = o->Parent()) chain.push_back(o);
  GroupState state;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    ApplyGroups(**it, state, camera);
    ApplyMask(**it, state, camera);
  }
  return state;
}

int s_overlay = 0;

}  // namespace

std::vector<UiElement> UiGraph::Collect() {
  LayoutRebuilder::RebuildAll();
  std::vector<Canvas*> roots;
  for (Canvas* c : World::ObjectsOfType<Canvas>())
    if (c->IsActiveAndEnabled() && c->IsSortingRoot()) roots.push_back(c);
  // World-space canvases sit behind every overlay; within each kind, sorting order, then
  // hierarchy order.
  std::stable_sort(roots.begin(), roots.end(), [](Canvas* a, Canvas* b) {
    const bool ao = a->RootCanvas()->IsOverlay(), bo = b->RootCanvas()->IsOverlay();
    if (ao != bo) return !ao;
    return a->sortingOrder < b->sortingOrder;
  });
  std::vector<UiElement> out;
  for (Canvas* c : roots) {
    const Camera* camera = c->EventCamera();
    if (!c->RootCanvas()->IsOverlay() && !camera) continue;  // nobody sees it
    const GroupState state = c->IsRootCanvas() ? GroupState{} : InheritedState(*c, camera);
    if (Kept().on)
      Replay(SkeletonOf(*c), c, camera, state, out);
    else
      Walk(*c->Owner(), c, camera, state, out, true);
  }
  return out;
}

void UiGraph::SetKeepsStructure(bool on) { Kept().on = on; }

void UiGraph::Draw(Painter& painter) {
  const auto elements = Collect();
  bool clipped = false;
  Vec4 current{0};
  for (const UiElement& e : elements) {
    if (e.alpha <= 0) continue;
    if (e.hasClip != clipped || (e.hasClip && e.clip != current)) {
      if (clipped) painter.PopClip();
      if (e.hasClip) painter.PushClip(e.clip);
      clipped = e.hasClip;
      current = e.clip;
    }
    UiDrawContext ctx{painter, e.alpha, e.camera};
    e.graphic->Draw(ctx);
  }
  if (clipped) painter.PopClip();
  TextCache::EndFrame();
}

void UiGraph::Install() {
  if (!s_overlay) s_overlay = Renderer::AddOverlay(100, [](Painter& p) { UiGraph::Draw(p); });
}

}  // namespace Engine
