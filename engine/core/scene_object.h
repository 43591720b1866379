#pragma once
// A scene object: name, layer, own active flag, ordered children and components (the first
// component is always its Transform or a subclass of it). The world owns every object.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/component_cast.h"
#include "engine/core/object.h"
#include "engine/core/ref.h"

namespace Engine {

class Component;
class Transform;
class Scene;
class World;
class Lifecycle;

class SceneObject : public Object {
 public:
  ~SceneObject() override;

  const std::string& Name() const { return _name; }
  void SetName(std::string name) { _name = std::move(name); }
  int Layer() const { return _layer; }
  // A new layer changes what cameras draw, so it counts as a change of the hierarchy.
  void SetLayer(int layer);
  // Tag text, used by some finds; empty by default.
  const std::string& Tag() const { return _tag; }
  void SetTag(std::string tag) { _tag = std::move(tag); }

  bool ActiveSelf() const { return _activeSelf; }
  bool ActiveInHierarchy() const { return _activeInHierarchy; }
  void SetActive(bool active);

  Transform* GetTransform() const { return _transform; }
  SceneObject* Parent() const { return _parent; }
  const std::vector<std::unique_ptr<SceneObject>>& Children() const { return _children; }
  int ChildCount() const { return static_cast<int>(_children.size()); }
  SceneObject* Child(int index) const;
  // Child by exact name, or descendant by "a/b/c" path; inactive ones included.
  SceneObject* FindChild(std::string_view path) const;
  int SiblingIndex() const;
  void SetSiblingIndex(int index);
  // Path from the scene root, "Root/Child/Grandchild".
  std::string Path() const;
  // The scene the object is in, or null for a detached template tree.
  Scene* GetScene() const;
  bool IsDestroyPending() const { return _destroyPending; }

  // For building detached trees (templates, clones) only: set the own active flag without
  // running the lifecycle, and append a detached child.
  void SetActiveSelfDetached(bool active);
  void AdoptDetached(std::unique_ptr<SceneObject> child);

  // Reparents in the hierarchy (world placement is handled by Transform::SetParent).
  void SetParentObject(SceneObject* parent, int index = -1);

  // Components.
  const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    AddComponentOwned(std::move(c));
    return raw;
  }
  Component* AddComponentOwned(std::unique_ptr<Component> component);
  // Replaces the transform (a rect transform for interface objects); keeps the local placement.
  Transform* ReplaceTransform(std::unique_ptr<Transform> transform);

  template <class T>
  T* GetComponent() const {
    for (auto& c : _components)
      if (!IsComponentDead(c.get()))
        if (auto* t = ComponentCast<T>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : _components)
      if (!IsComponentDead(c.get()))
        if (auto* t = ComponentCast<T>(c.get())) out.push_back(t);
    return out;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    T* found = nullptr;
    VisitTree([&](const SceneObject& o) {
      if (found) return false;
      if (!includeInactive && !o.ActiveInHierarchy()) return false;
      found = o.GetComponent<T>();
      return found == nullptr;
    });
    return found;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    VisitTree([&](const SceneObject& o) {
      if (!includeInactive && !o.ActiveInHierarchy()) return false;
      for (T* t : o.GetComponents<T>()) out.push_back(t);
      return true;
    });
    return out;
  }
  template <class T>
  T* GetComponentInParent(bool includeInactive = false) const {
    for (const SceneObject* o = this; o; o = o->_parent) {
      if (!includeInactive && !o->ActiveInHierarchy()) continue;
      if (auto* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInParent(bool includeInactive = false) const {
    std::vector<T*> out;
    for (const SceneObject* o = this; o; o = o->_parent) {
      if (!includeInactive && !o->ActiveInHierarchy()) continue;
      for (T* t : o->GetComponents<T>()) out.push_back(t);
    }
    return out;
  }

  // Depth-first, parent before children; the visitor returns false to skip an object's subtree.
  void VisitTree(const std::function<bool(const SceneObject&)>& visit) const;
  void VisitTreeMutable(const std::function<bool(SceneObject&)>& visit);

 private:
  friend class World;
  friend class Lifecycle;
  friend class Scene;
  explicit SceneObject(std::string name);
  // A template so that it is compiled inline where Component is complete (its users cast
  // components, which needs the whole class anyway).
  template <class C>
  static bool IsComponentDead(const C* c) {
    return c->_destroyed;
  }

  std::string _name;
  std::string _tag;
  int _layer = 0;
  bool _activeSelf = true;
  bool _activeInHierarchy = false;
  bool _destroyPending = false;
  SceneObject* _parent = nullptr;
  Scene* _scene = nullptr;  // set on roots only; children read it through their root
  Transform* _transform = nullptr;
  std::vector<std::unique_ptr<SceneObject>> _children;
  std::vector<std::unique_ptr<Component>> _components;
};

// A loaded scene: an ordered list of root objects.
class Scene {
 public:
  explicit Scene(std::string name, bool persistent) : _name(std::move(name)), _persistent(persistent) {}
  const std::string& Name() const { return _name; }
  void SetName(std::string name) { _name = std::move(name); }
  bool IsPersistent() const { return _persistent; }
  const std::vector<std::unique_ptr<SceneObject>>& Roots() const { return _roots; }

 private:
  friend class World;
  friend class SceneObject;
  friend class Lifecycle;
  std::string _name;
  bool _persistent;
  std::vector<std::unique_ptr<SceneObject>> _roots;
};

}  // namespace Engine
