/*
 * Holds the process-wide table of reflected classes and enums and answers lookups by name, by C++
 * type or by live object. Insert and InsertEnum take ownership of each description in its own
 * allocation, so pointers to it stay put as more types arrive. A class names its base by type
 * index, and field, method and IsA lookups walk that chain when called. The engine's own base
 * types are registered here during static initialisation.
 */
#include "engine/reflect/type_registry.h"

#include <algorithm>
#include <unordered_map>

#include "engine/core/log.h"
#include "engine/core/transform.h"

namespace Engine {

namespace {
struct RegistryState {
  std::vector<std::unique_ptr<TypeInfo>> types;
  std::unordered_map<std::string, TypeInfo*> byName;  // simple and qualified
  std::unordered_map<std::type_index, TypeInfo*> byType;
  std::vector<std::unique_ptr<EnumInfo>> enums;
  std::unordered_map<std::string, EnumInfo*> enumsByName;
  std::unordered_map<std::type_index, EnumInfo*> enumsByType;
  // Parameter names by class and method name, kept after use so they also reach a class registered
  // after its names were given.
  std::map<std::pair<std::type_index, std::string>, std::vector<std::string>> pendingParams;
};
// A function-local static is built on first use, so registrations run by static initialisers in
// other source files find it ready whatever their order.
RegistryState& R() {
  static RegistryState s;
  return s;
}

void ApplyParamNames(TypeInfo& info) {
  for (auto& m : info.methods) {
    auto it = R().pendingParams.find({info.type, m.name});
    if (it != R().pendingParams.end()) m.paramNames = it->second;
  }
}

const TypeInfo* ByIndex(const std::type_index& t) {
  auto it = R().byType.find(t);
  return it == R().byType.end() ? nullptr : it->second;
}
}  // namespace

// Looked up on each call, so a base may be registered after its derived class; until then the
// chain ends here.
const TypeInfo* TypeInfo::Base() const { return baseType ? ByIndex(*baseType) : nullptr; }

// Walks up to the root, then emits in reverse, so base fields come first and each class keeps its
// registration order: a Transform gives Component's fields, then localPosition, localEulerAngles,
// localRotation and localScale.
std::vector<const FieldInfo*> TypeInfo::AllFields() const {
  std::vector<const TypeInfo*> chain;
  for (const TypeInfo* t = this; t; t = t->Base()) chain.push_back(t);
  std::vector<const FieldInfo*> out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (auto& f : (*it)->fields) out.push_back(&f);
  return out;
}

// Starts at the class itself, so a derived field hides a base field of the same name.
const FieldInfo* TypeInfo::FindField(std::string_view fieldName) const {
  for (const TypeInfo* t = this; t; t = t->Base())
    for (auto& f : t->fields)
      if (f.name == fieldName) return &f;
  return nullptr;
}

// A negative arity matches any parameter count. With an exact arity, a derived method taking a
// different number of arguments does not hide the base's matching one.
const MethodInfo* TypeInfo::FindMethod(std::string_view methodName, int arity) const {
  for (const TypeInfo* t = this; t; t = t->Base())
    for (auto& m : t->methods)
      if (m.name == methodName && (arity < 0 || m.Arity() == arity)) return &m;
  return nullptr;
}

// Comparing addresses is enough because Insert keeps one description per C++ type. A type is
// itself too, and a null other gives false.
bool TypeInfo::IsA(const TypeInfo* other) const {
  for (const TypeInfo* t = this; t; t = t->Base())
    if (t == other) return true;
  return false;
}

std::optional<std::int64_t> EnumInfo::ValueOf(std::string_view n) const {
  for (auto& [name, value] : values)
    if (name == n) return value;
  return std::nullopt;
}

// Where two names share a value, the first in the list wins. The pointer refers into this enum's
// own list.
const std::string* EnumInfo::NameOf(std::int64_t v) const {
  for (auto& [name, value] : values)
    if (value == v) return &name;
  return nullptr;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) {
  auto it = R().byName.find(std::string(name));
  return it == R().byName.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::Of(const std::type_info& info) { return ByIndex(std::type_index(info)); }

// typeid on the reference gives the object's dynamic type, so a registered class is found exactly
// even through a base reference.
const TypeInfo* TypeRegistry::Of(const Object& object) {
  if (auto* t = Of(typeid(object))) return t;
  // An unregistered class: fall back to the engine's base kinds.
  if (dynamic_cast<const Transform*>(&object)) return Of(typeid(Transform));
  // The derived kind is tested first: a Behaviour is also a Component, so testing Component
  // earlier would hide it.
  if (dynamic_cast<const Behaviour*>(&object)) return Of(typeid(Behaviour));
  if (dynamic_cast<const Component*>(&object)) return Of(typeid(Component));
  if (dynamic_cast<const SceneObject*>(&object)) return Of(typeid(SceneObject));
  return nullptr;
}

const EnumInfo* TypeRegistry::FindEnum(std::string_view name) {
  auto it = R().enumsByName.find(std::string(name));
  return it == R().enumsByName.end() ? nullptr : it->second;
}

const EnumInfo* TypeRegistry::EnumOf(const std::type_info& info) {
  auto it = R().enumsByType.find(std::type_index(info));
  return it == R().enumsByType.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> TypeRegistry::All() {
  std::vector<const TypeInfo*> out;
  for (auto& t : R().types) out.push_back(t.get());
  return out;
}

std::unique_ptr<Component> TypeRegistry::Create(std::string_view name) {
  const TypeInfo* t = Find(name);
  if (!t || !t->create) return nullptr;
  return t->create();
}

TypeInfo& TypeRegistry::Insert(TypeInfo info) {
  auto& r = R();
  // A second registration of the same C++ type is dropped and the first description returned;
  // their fields and methods are not merged.
  if (auto it = r.byType.find(info.type); it != r.byType.end()) return *it->second;
  auto owned = std::make_unique<TypeInfo>(std::move(info));
  TypeInfo* raw = owned.get();
  // Picks up names given before the class was registered; SetParamNames handles the other order.
  ApplyParamNames(*raw);
  r.types.push_back(std::move(owned));
  r.byType[raw->type] = raw;
  r.byName[raw->qualifiedName] = raw;
  // A simple name shared by two classes resolves to neither; the qualified names still work.
  if (auto it = r.byName.find(raw->name); it != r.byName.end() && it->second != raw && raw->name != raw->qualifiedName) {
    Log::Warning("Type name '" + raw->name + "' is registered twice; use the qualified names");
  } else {
    r.byName[raw->name] = raw;
  }
  return *raw;
}

TypeInfo& TypeRegistry::RegisterManual(TypeInfo info) { return Insert(std::move(info)); }

EnumInfo& TypeRegistry::InsertEnum(EnumInfo info) {
  auto& r = R();
  if (auto it = r.enumsByType.find(info.type); it != r.enumsByType.end()) return *it->second;
  auto owned = std::make_unique<EnumInfo>(std::move(info));
  EnumInfo* raw = owned.get();
  r.enums.push_back(std::move(owned));
  r.enumsByType[raw->type] = raw;
  r.enumsByName[raw->qualifiedName] = raw;
  // emplace leaves an existing entry alone, so a simple name shared by two enums keeps meaning the
  // first, while the qualified name above is assigned and follows the latest.
  r.enumsByName.emplace(raw->name, raw);
  return *raw;
}

void TypeRegistry::SetParamNames(const std::type_info& type, std::string_view method, std::vector<std::string> names) {
  auto& r = R();
  // Stored even when the class is already known, replacing names given earlier. The loop below
  // then updates the methods present now, overloads of the same name alike.
  r.pendingParams[{std::type_index(type), std::string(method)}] = names;
  if (auto it = r.byType.find(std::type_index(type)); it != r.byType.end())
    for (auto& m : it->second->methods)
      if (m.name == method) m.paramNames = names;
}

std::string RegisteredTypeName(const std::type_info& info) {
  if (auto* t = TypeRegistry::Of(info)) return t->name;
  if (auto* e = TypeRegistry::EnumOf(info)) return e->name;
  std::string n = DemangledTypeName(info);
  // Keeps what follows the last scope: in "Engine::Transform" the last :: is at 6, so the text
  // from 8 gives "Transform".
  const auto colon = n.rfind("::");
  return colon == std::string::npos ? n : n.substr(colon + 2);
}

// ---- the engine's own base types --------------------------------------------------------------

namespace {
// Fills the descriptive part of a field, then lets accessor attach get and set, so typeName
// follows from kind.
template <class F>
FieldInfo TransformField(const char* name, ValueKind kind, F accessor) {
  FieldInfo f;
  f.name = name;
  f.kind = kind;
  f.typeName = ValueKindName(kind);
  accessor(f);
  return f;
}

bool RegisterEngineBaseTypes() {
  TypeInfo component;
  component.name = "Component";
  component.qualifiedName = "Engine.Component";
  component.type = typeid(Component);
  component.isComponent = true;
  TypeRegistry::RegisterManual(std::move(component));

  TypeInfo behaviour;
  behaviour.name = "Behaviour";
  behaviour.qualifiedName = "Engine.Behaviour";
  behaviour.type = typeid(Behaviour);
  behaviour.baseType = std::type_index(typeid(Component));
  behaviour.isComponent = true;
  TypeRegistry::RegisterManual(std::move(behaviour));

  TypeInfo transform;
  transform.name = "Transform";
  transform.qualifiedName = "Engine.Transform";
  transform.type = typeid(Transform);
  transform.baseType = std::type_index(typeid(Component));
  transform.isComponent = true;
  transform.create = [] { return std::unique_ptr<Component>(new Transform()); };
  transform.fields.push_back(TransformField("localPosition", ValueKind::Vec3, [](FieldInfo& f) {
    f.get = [](const Object* o) -> Value {
      auto* t = dynamic_cast<const Transform*>(o);
      return t ? Value(t->LocalPosition()) : Value();
    };
    // A value of another kind, or an object that is no Transform, returns false before anything
    // changes. The setters below keep the same rule.
    f.set = [](Object* o, const Value& v) {
      auto* t = dynamic_cast<Transform*>(o);
      auto* p = v.TryGet<Vec3>();
      if (!t || !p) return false;
      t->SetLocalPosition(*p);
      return true;
    };
  }));
  transform.fields.push_back(TransformField("localEulerAngles", ValueKind::Vec3, [](FieldInfo& f) {
    f.get = [](const Object* o) -> Value {
      auto* t = dynamic_cast<const Transform*>(o);
      return t ? Value(t->LocalEulerAngles()) : Value();
    };
    f.set = [](Object* o, const Value& v) {
      auto* t = dynamic_cast<Transform*>(o);
      auto* p = v.TryGet<Vec3>();
      if (!t || !p) return false;
      t->SetLocalEulerAngles(*p);
      return true;
    };
  }));
  transform.fields.push_back(TransformField("localRotation", ValueKind::Quat, [](FieldInfo& f) {
    f.get = [](const Object* o) -> Value {
      auto* t = dynamic_cast<const Transform*>(o);
      return t ? Value(t->LocalRotation()) : Value();
    };
    f.set = [](Object* o, const Value& v) {
      auto* t = dynamic_cast<Transform*>(o);
      auto* p = v.TryGet<Quat>();
      if (!t || !p) return false;
      t->SetLocalRotation(*p);
      return true;
    };
  }));
  transform.fields.push_back(TransformField("localScale", ValueKind::Vec3, [](FieldInfo& f) {
    f.get = [](const Object* o) -> Value {
      auto* t = dynamic_cast<const Transform*>(o);
      return t ? Value(t->LocalScale()) : Value();
    };
    f.set = [](Object* o, const Value& v) {
      auto* t = dynamic_cast<Transform*>(o);
      auto* p = v.TryGet<Vec3>();
      if (!t || !p) return false;
      t->SetLocalScale(*p);
      return true;
    };
  }));
  TypeRegistry::RegisterManual(std::move(transform));

  // Scene objects take calls from persistent listeners (SetActive(false) on a button's target).
  TypeInfo object;
  object.name = "GameObject";
  object.qualifiedName = "Engine.GameObject";
  object.type = typeid(SceneObject);
  MethodInfo setActive;
  setActive.name = "SetActive";
  setActive.paramNames = {"value"};
  setActive.paramKinds = {ValueKind::Bool};
  setActive.paramTypes = {"bool"};
  setActive.invoke = [](Object* o, const std::vector<Value>& args, std::string* error) -> std::optional<Value> {
    auto* so = dynamic_cast<SceneObject*>(o);
    // The arguments can come straight from stored listener data through PersistentCall::Invoke, so
    // their count and kind are checked before the value is dereferenced.
    if (!so || args.size() != 1 || !args[0].Is<bool>()) {
      if (error) *error = "SetActive takes one bool on a scene object";
      return std::nullopt;
    }
    so->SetActive(*args[0].TryGet<bool>());
    // A null Value still fills the optional, which tells the caller the call succeeded; nullopt
    // means failure.
    return Value();
  };
  object.methods.push_back(std::move(setActive));
  TypeRegistry::RegisterManual(std::move(object));
  return true;
}
// The constant is here for its initialiser, which runs the registration during static
// initialisation.
const bool s_engineBaseTypes = RegisterEngineBaseTypes();
}  // namespace

}  // namespace Engine
