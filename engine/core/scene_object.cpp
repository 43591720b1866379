/*
 * Maintains the tree of scene objects and the components on each one. A parent owns its children
 * and a scene owns its roots, so moving an object means moving its owning pointer between lists.
 * The object's own active flag is kept apart from its effective state in the hierarchy, and
 * `Lifecycle` is called only when the effective state has to change. Edits to the structure are
 * reported through `World::NoteStructureChange`, before any activation callbacks run.
 */
#include "engine/core/scene_object.h"

#include <algorithm>

#include "engine/core/component.h"
#include "engine/core/lifecycle.h"
#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"

namespace Engine {

SceneObject::SceneObject(std::string name) : _name(std::move(name)) {}

SceneObject::~SceneObject() {
  // Children first, then components in reverse order, so nothing outlives what it points at.
  _children.clear();
  while (!_components.empty()) _components.pop_back();
  World::NoteStructureChange();
}

void SceneObject::SetActive(bool active) {
  if (_activeSelf == active) return;
  _activeSelf = active;
  World::NoteStructureChange();
  // Effective activity needs the object's own flag, an active parent and no pending destruction.
  // Turning on a child of an inactive parent therefore only records the flag.
  const bool now = active && Lifecycle::ParentActive(this) && !_destroyPending;
  if (now == _activeInHierarchy) return;
  if (now)
    Lifecycle::Activate(this);
  else
    Lifecycle::Deactivate(this);
}

// For an object that is not active in the hierarchy, this stores the flag without starting
// activation, even if its parent is active.
void SceneObject::SetActiveSelfDetached(bool active) {
  if (_activeInHierarchy) {
    SetActive(active);
    return;
  }
  _activeSelf = active;
  World::NoteStructureChange();
}

void SceneObject::AdoptDetached(std::unique_ptr<SceneObject> child) {
  child->_parent = this;
  // Only roots carry a scene pointer; `GetScene` finds it for a descendant by climbing to the
  // root.
  child->_scene = nullptr;
  SceneObject* raw = child.get();
  _children.push_back(std::move(child));
  World::NoteStructureChange();
  if (_activeInHierarchy && raw->_activeSelf) Lifecycle::Activate(raw);
}

SceneObject* SceneObject::Child(int index) const {
  if (index < 0 || index >= static_cast<int>(_children.size())) return nullptr;
  return _children[index].get();
}

// Walks one name per level, taking the first child that matches and not backtracking to a later
// sibling of the same name. For "a/b" it finds child "a", cuts the path to "b" and searches below
// "a". An empty path gives null, and "a/" gives the same result as "a".
SceneObject* SceneObject::FindChild(std::string_view path) const {
  const SceneObject* current = this;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    const SceneObject* next = nullptr;
    for (auto& c : current->_children)
      if (c->_name == part) {
        next = c.get();
        break;
      }
    if (!next) return nullptr;
    current = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return current == this ? nullptr : const_cast<SceneObject*>(current);
}

int SceneObject::SiblingIndex() const {
  const auto* list = _parent ? &_parent->_children : (_scene ? &_scene->_roots : nullptr);
  if (!list) return 0;
  for (size_t i = 0; i < list->size(); ++i)
    if ((*list)[i].get() == this) return static_cast<int>(i);
  return 0;
}

void SceneObject::SetSiblingIndex(int index) {
  auto* list = _parent ? &_parent->_children : (_scene ? &_scene->_roots : nullptr);
  if (!list) return;
  auto it = std::find_if(list->begin(), list->end(), [&](auto& p) { return p.get() == this; });
  if (it == list->end()) return;
  auto self = std::move(*it);
  list->erase(it);
  // Clamped after the removal, so the upper bound is the last place: with three siblings the list
  // now holds two, and an index of 5 becomes 2.
  index = std::clamp(index, 0, static_cast<int>(list->size()));
  list->insert(list->begin() + index, std::move(self));
  World::NoteStructureChange();
}

std::string SceneObject::Path() const {
  std::string path = _name;
  for (const SceneObject* p = _parent; p; p = p->_parent) path = p->_name + "/" + path;
  return path;
}

Scene* SceneObject::GetScene() const {
  const SceneObject* o = this;
  while (o->_parent) o = o->_parent;
  return o->_scene;
}

void SceneObject::SetParentObject(SceneObject* parent, int index) {
  // Naming the current parent again changes nothing, even with a different index. A null parent
  // goes on, so a root can be repositioned among the roots.
  if (parent == _parent && parent) return;
  for (SceneObject* p = parent; p; p = p->_parent)
    if (p == this) return;  // would make a cycle
  // Read before unlinking, because a child's scene is found through the parent it is about to
  // leave.
  Scene* oldScene = GetScene();
  // Take ownership out of the current container.
  std::unique_ptr<SceneObject> self;
  auto* list = _parent ? &_parent->_children : (_scene ? &_scene->_roots : nullptr);
  if (list) {
    auto it = std::find_if(list->begin(), list->end(), [&](auto& p) { return p.get() == this; });
    if (it != list->end()) {
      self = std::move(*it);
      list->erase(it);
    }
  }
  if (!self) {
    Log::Error("SetParent: '" + _name + "' is not owned by a scene; attach it with World::Attach");
    return;
  }
  const bool wasActive = _activeInHierarchy;
  // A child leaves its own scene pointer null. An object moved to the top level becomes a root of
  // the scene it was in, or of the engine scene if it had none.
  Scene* targetScene = parent ? nullptr : (oldScene ? oldScene : &World::EngineScene());
  _parent = parent;
  _scene = targetScene;
  auto& target = parent ? parent->_children : targetScene->_roots;
  // An index that is negative or past the end means append. The size is taken after the removal,
  // which matters when a root moves within the same list.
  if (index < 0 || index > static_cast<int>(target.size())) index = static_cast<int>(target.size());
  target.insert(target.begin() + index, std::move(self));
  World::NoteStructureChange();
  // Compared with the state before the move, so going from one active parent to another triggers
  // neither activation nor deactivation.
  const bool nowActive = _activeSelf && Lifecycle::ParentActive(this) && !_destroyPending;
  if (nowActive && !wasActive) Lifecycle::Activate(this);
  if (!nowActive && wasActive) Lifecycle::Deactivate(this);
}

Component* SceneObject::AddComponentOwned(std::unique_ptr<Component> component) {
  Component* raw = component.get();
  raw->_owner = this;
  // The first transform added becomes the object's transform; later ones are stored as plain
  // components. The pointer and the list are both set before `ComponentAdded` can run callbacks.
  if (!_transform) {
    if (auto* t = dynamic_cast<Transform*>(raw)) _transform = t;
  }
  _components.push_back(std::move(component));
  World::NoteStructureChange();
  if (_activeInHierarchy) Lifecycle::ComponentAdded(raw);
  return raw;
}

// The new transform inherits the local position, rotation and scale and takes over the old one's
// slot, keeping component order. The values must be copied first, because the assignment into the
// slot destroys the old transform. Without an old one it goes to the front.
Transform* SceneObject::ReplaceTransform(std::unique_ptr<Transform> transform) {
  Transform* raw = transform.get();
  raw->_owner = this;
  if (_transform) {
    raw->SetLocalPosition(_transform->LocalPosition());
    raw->SetLocalRotation(_transform->LocalRotation());
    raw->SetLocalScale(_transform->LocalScale());
    for (auto& c : _components)
      if (c.get() == _transform) {
        c = std::move(transform);
        break;
      }
  } else {
    _components.insert(_components.begin(), std::move(transform));
  }
  _transform = raw;
  World::NoteStructureChange();
  return raw;
}

void SceneObject::SetLayer(int layer) {
  // Layers stay within 0 to 31: -3 becomes 0 and 40 becomes 31.
  _layer = layer < 0 ? 0 : (layer > 31 ? 31 : layer);
  World::NoteStructureChange();
}

// Parents are visited before children. Returning false skips the object's descendants, while its
// siblings are still visited.
void SceneObject::VisitTree(const std::function<bool(const SceneObject&)>& visit) const {
  if (!visit(*this)) return;
  for (size_t i = 0; i < _children.size(); ++i) _children[i]->VisitTree(visit);
}

void SceneObject::VisitTreeMutable(const std::function<bool(SceneObject&)>& visit) {
  if (!visit(*this)) return;
  // Indexing with a fresh size check tolerates a callback that appends children, which would
  // invalidate iterators; the added ones are visited too.
  for (size_t i = 0; i < _children.size(); ++i) _children[i]->VisitTreeMutable(visit);
}

}  // namespace Engine
