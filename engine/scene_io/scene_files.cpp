/*
 * Turns JSON text into trees of scene objects, writes such trees back as JSON, and copies trees in
 * memory. Reading takes two passes: the builder first creates objects and components while it
 * queues field values and overrides, then converts and sets them once the ids of the file are
 * known. An error in a file makes its parse yield no objects, so a scene load clears the running
 * scene only after a parse without errors. Templates load through the shared resource cache, and
 * their loader comes back into the same parser, so nested templates recurse. Saving and copying
 * also take two passes: number or map the objects first, then handle the references between them.
 */
#include "engine/scene_io/scene_files.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/core/json_nesting.h"
#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/reflect/type_registry.h"
#include "engine/resources/resources.h"

namespace Engine {

using json = nlohmann::json;
namespace fs = std::filesystem;

// Empty parts are left out, so an error about a whole file has no object or field. A full one
// reads: menu.json: object 'Menu/Title', field 'text': must be a text.
std::string SceneFileError::ToString() const {
  std::string s = file;
  if (!objectPath.empty()) s += ": object '" + objectPath + "'";
  if (!field.empty()) s += ", field '" + field + "'";
  return s + ": " + message;
}

namespace {

// `ok` reports whether the file could be opened. Binary mode keeps the bytes as they are, without
// newline translation. An empty file gives `ok` with an empty text, which Parse then turns down as
// invalid JSON.
std::string ReadFile(const fs::path& p, bool& ok) {
  std::ifstream in(p, std::ios::binary);
  ok = static_cast<bool>(in);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Resource paths of the templates that LoadTemplate is loading at this moment, outermost to
// innermost. The set is shared by nested parses and has no lock, so it belongs to the main thread.
std::set<std::string>& LoadingStack() {
  static std::set<std::string> s;
  return s;
}

// Far deeper than any composition needs (the deepest screens nest under 20 levels), and shallow
// enough that building, copying and saving the objects never runs out of stack.
constexpr int kMaxNesting = 256;

// A text member that may be missing; a member of another type is an error for the caller.
bool OptionalText(const json& j, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it == j.end()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// A text is used as it stands and a number in its printed form, so the number 7 and the text "7"
// are the same id. References rely on this when they write "7/Icon" for a child of object 7.
std::string IdKey(const json& id) { return id.is_string() ? id.get<std::string>() : id.dump(); }

// Field values waiting for the second pass, when every object of the file exists.
struct PendingField {
  // Borrowed: the object belongs to the tree under construction, which has to stay alive until
  // Finish has run.
  Object* target;
  const FieldInfo* field;
  json value;
  std::string objectPath;
};

struct PendingOverride {
  // The root of the cloned template. The entry's "path" is looked up from here, not from the root
  // of the file.
  SceneObject* instanceRoot;
  json entry;
  std::string objectPath;
};

class Builder {
 public:
  // The error list is held by reference and must outlive the builder. Parse compares its length
  // before and after to tell whether the file was good.
  Builder(std::string file, std::vector<SceneFileError>& errors) : _file(std::move(file)), _errors(errors) {}

  // Builds one object with its subtree. Null comes back only when the object itself cannot be
  // made: it is not a JSON object, its name is missing or no text, or its template fails. Other
  // mistakes are recorded and the build goes on, so one run can report many of them; Parse throws
  // the result away afterwards.
  std::unique_ptr<SceneObject> BuildObject(const json& j, const std::string& parentPath) {
    if (!j.is_object()) {
      Error(parentPath, "", "an object entry must be a JSON object");
      return nullptr;
    }
    std::unique_ptr<SceneObject> obj;
    std::string name;
    if (!OptionalText(j, "name", name)) {
      Error(parentPath, "name", "must be a text");
      return nullptr;
    }
    // Used for errors before the object exists. "Title" under "Menu" gives "Menu/Title"; an
    // unnamed template instance has no name of its own yet, so the path is worked out again below
    // from the finished object.
    const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    if (j.contains("template")) {
      if (!j["template"].is_string()) {
        Error(path, "template", "must be a resource path");
        return nullptr;
      }
      const std::string tpath = j["template"].get<std::string>();
      auto tmpl = SceneFiles::LoadTemplate(tpath);
      if (!tmpl || !tmpl->root) {
        Error(path, "template", "template '" + tpath + "' could not be loaded");
        return nullptr;
      }
      // A copy, because the cache hands the same template to everyone who asks for it; changing
      // its root here would change later instances too. Without a "name" entry the instance keeps
      // the name of the template's root.
      obj = CloneDetached(*tmpl->root);
      if (j.contains("name")) obj->SetName(name);
    } else {
      if (!j.contains("name") || !j["name"].is_string()) {
        Error(path, "name", "every object needs a name");
        return nullptr;
      }
      obj = World::CreateDetached(name);
    }
    const std::string objPath = parentPath.empty() ? obj->Name() : parentPath + "/" + obj->Name();
    // Ids belong to one file. Those used inside a template were resolved when the template was
    // parsed and are unknown here; objects within an instance are reached as "id/child path"
    // instead.
    if (j.contains("id")) Register(j["id"], obj.get(), objPath);
    if (j.contains("active")) {
      if (!j["active"].is_boolean())
        Error(objPath, "active", "must be true or false");
      else
        obj->SetActiveSelfDetached(j["active"].get<bool>());
    }
    if (j.contains("layer")) {
      const json& l = j["layer"];
      if (l.is_string()) {
        const int layer = Layers::NameToLayer(l.get<std::string>());
        if (layer < 0)
          Error(objPath, "layer", "unknown layer '" + l.get<std::string>() + "'");
        else
          obj->SetLayer(layer);
      } else if (l.is_number_integer() && l.get<std::int64_t>() >= 0 && l.get<std::int64_t>() < 32) {
        // The range was checked on the 64-bit value before this cast. Cast first, 4294967297 would
        // shrink to 1 and pass as a valid layer.
        obj->SetLayer(static_cast<int>(l.get<std::int64_t>()));
      } else {
        Error(objPath, "layer", "must be a layer name or a number 0-31");
      }
    }
    if (j.contains("tag")) {
      if (j["tag"].is_string()) obj->SetTag(j["tag"].get<std::string>());
      else Error(objPath, "tag", "must be a text");
    }
    // May replace the transform object, so it queues its fields itself after the swap.
    if (j.contains("transform")) BuildTransform(*obj, j["transform"], objPath);
    if (j.contains("components")) {
      if (!j["components"].is_array()) {
        Error(objPath, "components", "must be a list");
      } else {
        for (auto& cj : j["components"]) BuildComponent(*obj, cj, objPath);
      }
    }
    if (j.contains("children")) {
      if (!j["children"].is_array()) {
        Error(objPath, "children", "must be a list");
      } else {
        for (auto& ch : j["children"]) {
          // A null child has already recorded its error, so it is just left out here.
          auto child = BuildObject(ch, objPath);
          if (child) obj->AdoptDetached(std::move(child));
        }
      }
    }
    // Overrides are only collected here. Their values may name ids that appear further down in the
    // file, and children added by this entry are in place by the time they are applied.
    if (j.contains("overrides")) {
      if (!j.contains("template")) Error(objPath, "overrides", "only a template instance takes overrides");
      else if (!j["overrides"].is_array()) Error(objPath, "overrides", "must be a list");
      else
        for (auto& o : j["overrides"]) _overrides.push_back({obj.get(), o, objPath});
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
      // A misspelt key such as "componets" fails the file rather than being dropped without a
      // word. "comment" is accepted and has no effect.
      static const std::set<std::string> known = {"name", "id", "active", "layer", "tag", "transform",
                                                  "components", "children", "template", "overrides", "comment"};
      if (!known.count(it.key())) Error(objPath, it.key(), "unknown entry");
    }
    return obj;
  }

  // The second pass, to be run once after the last BuildObject. Overrides go first because they
  // add to `_pending`: the loop over that vector must not start while it can still grow. Their
  // values land at its end, so an override wins over a value the instance's own "transform" entry
  // gave the same field.
  void Finish() {
    for (auto& o : _overrides) ApplyOverride(o);
    for (auto& p : _pending) {
      std::string why;
      // Cleared for each field; otherwise a missing picture in an earlier field would turn a real
      // error in a later one into a warning.
      _mediaMissing = false;
      std::optional<Value> v = Convert(p.value, p.field->kind, p.field->elementKind, p.field->typeName, why);
      if (!v && _mediaMissing) {
        // A picture or a sound that is missing or cannot be read is the resource files' fault,
        // not the composition's: the object is built without it (it shows no picture, plays no
        // sound) instead of the whole scene failing.
        Log::Warning(SceneFileError{_file, p.objectPath, p.field->name, why}.ToString() + "; it is left empty");
        // The setter is skipped, so the field keeps the value it had. For a list this holds as a
        // whole: one missing picture leaves the entire list unset.
        continue;
      }
      if (!v) {
        Error(p.objectPath, p.field->name, why);
        continue;
      }
      // Convert does not compare a referenced component with the field's type name, so a wrong one
      // gets as far as the setter; a false from it is reported as a type error.
      if (!p.field->set(p.target, *v))
        Error(p.objectPath, p.field->name,
              std::string("expected a ") + ValueKindName(p.field->kind) +
                  (p.field->typeName.empty() ? "" : " (" + p.field->typeName + ")"));
    }
  }

  void Error(const std::string& path, const std::string& field, const std::string& message) {
    _errors.push_back({_file, path, field, message});
  }

 private:
  // On a duplicate the later object takes the id and the build carries on, but the recorded error
  // already condemns the file. Only scene objects and components are registered, which Untyped
  // depends on for its cast.
  void Register(const json& id, Object* o, const std::string& path) {
    if (!id.is_string() && !id.is_number_integer()) {
      Error(path, "id", "must be a number or a text");
      return;
    }
    const std::string key = IdKey(id);
    if (_ids.count(key)) Error(path, "id", "id " + key + " is used twice");
    _ids[key] = o;
  }

  // Changes the transform's type if asked, then queues its fields. The swap has to come first,
  // since queued fields hold a raw pointer to the transform they will be set on.
  void BuildTransform(SceneObject& obj, const json& t, const std::string& path) {
    if (!t.is_object()) {
      Error(path, "transform", "must be a JSON object");
      return;
    }
    Transform* transform = obj.GetTransform();
    if (t.contains("type")) {
      const std::string type = t["type"].is_string() ? t["type"].get<std::string>() : "";
      const TypeInfo* info = TypeRegistry::Find(type);
      if (!info || !info->create) {
        Error(path, "transform", "unknown transform type '" + type + "'");
        return;
      }
      // A template instance may already have a transform of the wanted type; then it stays,
      // together with the values copied from the template.
      if (TypeRegistry::Of(*transform) != info) {
        auto made = info->create();
        auto* asTransform = dynamic_cast<Transform*>(made.get());
        if (!asTransform) {
          Error(path, "transform", "'" + type + "' is not a transform");
          return;
        }
        // Ownership is let go only after the cast has succeeded. On the error path above, `made`
        // still deletes the object that turned out not to be a transform.
        made.release();
        transform = obj.ReplaceTransform(std::unique_ptr<Transform>(asTransform));
      }
    }
    const TypeInfo* info = TypeRegistry::Of(*transform);
    // The JSON library keeps object keys sorted, so fields are queued in alphabetical order, not
    // in file order. If both "localPosition" and "position" are given, "position" is set last and
    // wins.
    for (auto it = t.begin(); it != t.end(); ++it) {
      const std::string key = it.key();
      if (key == "type") continue;
      // Short names for the common fields.
      std::string fieldName = key == "position" ? "localPosition"
                              : key == "rotation" ? "localEulerAngles"
                              : key == "scale"    ? "localScale"
                                                  : key;
      // Fields may also sit in a nested "fields" object, as components have them. The short names
      // are not translated in there.
      if (key == "fields" && it->is_object()) {
        for (auto f = it->begin(); f != it->end(); ++f) QueueField(transform, info, f.key(), f.value(), path);
        continue;
      }
      QueueField(transform, info, fieldName, it.value(), path);
    }
  }

  // Creates the component at once but only queues its field values, so a field may refer to a
  // component that comes later in the file. An unknown or abstract type is an error and fails the
  // file.
  void BuildComponent(SceneObject& obj, const json& cj, const std::string& path) {
    if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string()) {
      Error(path, "components", "each component needs a \"type\"");
      return;
    }
    const std::string type = cj["type"].get<std::string>();
    const TypeInfo* info = TypeRegistry::Find(type);
    if (!info || !info->isComponent) {
      Error(path, type, "unknown component type '" + type + "'");
      return;
    }
    if (!info->create) {
      Error(path, type, "component type '" + type + "' cannot be created (abstract)");
      return;
    }
    Component* c = obj.AddComponentOwned(info->create());
    // The component gets an id of its own, so a reference can point at it rather than at its
    // owner.
    if (cj.contains("id")) Register(cj["id"], c, path);
    if (cj.contains("enabled")) {
      if (!cj["enabled"].is_boolean())
        Error(path, type + ".enabled", "must be true or false");
      else
        c->SetEnabled(cj["enabled"].get<bool>());
    }
    if (cj.contains("fields")) {
      const json& fields = cj["fields"];
      if (!fields.is_object()) {
        Error(path, type, "\"fields\" must be a JSON object");
        return;
      }
      for (auto it = fields.begin(); it != fields.end(); ++it) QueueField(c, info, it.key(), it.value(), path);
    }
  }

  // The name is looked up now, so an unknown field is reported even though its value is converted
  // later. The value is stored as a copy, which matters for overrides: they pass a temporary.
  void QueueField(Object* target, const TypeInfo* info, const std::string& name, const json& value,
                  const std::string& path) {
    const FieldInfo* f = info ? info->FindField(name) : nullptr;
    if (!f) {
      Error(path, name, "unknown field of " + (info ? info->name : std::string("an unregistered type")));
      return;
    }
    _pending.push_back({target, f, value, path});
  }

  // Finds what an id stands for, or sets `why` and returns null. A text is cut at its first slash:
  // "menu/Panel/Title" looks up id "menu" and then the child "Panel/Title" below it. With such a
  // child path the id has to belong to an object; a component has no children to search.
  Object* ResolveRef(const json& ref, std::string& why) {
    std::string key;
    std::string sub;
    if (ref.is_number_integer()) {
      key = ref.dump();
    } else if (ref.is_string()) {
      key = ref.get<std::string>();
      const auto slash = key.find('/');
      if (slash != std::string::npos) {
        sub = key.substr(slash + 1);
        key = key.substr(0, slash);
      }
    } else {
      why = "a reference must be an id";
      return nullptr;
    }
    auto it = _ids.find(key);
    if (it == _ids.end()) {
      why = "reference to nothing: no object or component has id " + key;
      return nullptr;
    }
    if (sub.empty()) return it->second;
    auto* so = dynamic_cast<SceneObject*>(it->second);
    SceneObject* found = so ? so->FindChild(sub) : nullptr;
    if (!found) why = "reference to nothing: '" + key + "/" + sub + "' has no such child";
    return found;
  }

  // Turns a JSON value into the kind a field declares. On failure it returns nothing and `why`
  // holds the reason; a branch that merely breaks leaves `why` empty and gets the general message
  // at the end.
  std::optional<Value> Convert(const json& j, ValueKind kind, ValueKind elementKind, const std::string& typeName,
                               std::string& why) {
    // Null is accepted for every kind and becomes an empty value; what that means for the field is
    // up to its setter.
    if (j.is_null()) return Value();
    // Checks for an array of exactly `n` numbers and appends them to `out`. It may have appended
    // some before it meets a wrong element, hence the clear before a second try with another
    // length.
    auto numbers = [&](size_t n, std::vector<float>& out) {
      if (!j.is_array() || j.size() != n) return false;
      for (auto& e : j) {
        if (!e.is_number()) return false;
        out.push_back(e.get<float>());
      }
      return true;
    };
    std::vector<float> f;
    switch (kind) {
      case ValueKind::Bool:
        if (j.is_boolean()) return Value(j.get<bool>());
        break;
      case ValueKind::Int:
        // A number written with a fraction is refused, even 3.0, while a Float field accepts 3 as
        // well as 3.0.
        if (j.is_number_integer()) return Value(j.get<std::int64_t>());
        break;
      case ValueKind::Float:
        if (j.is_number()) return Value(j.get<double>());
        break;
      case ValueKind::String:
        if (j.is_string()) return Value(j.get<std::string>());
        break;
      case ValueKind::Vec2:
        if (numbers(2, f)) return Value(Vec2(f[0], f[1]));
        break;
      case ValueKind::Vec3:
        if (numbers(3, f)) return Value(Vec3(f[0], f[1], f[2]));
        break;
      case ValueKind::Vec4:
        if (numbers(4, f)) return Value(Vec4(f[0], f[1], f[2], f[3]));
        // Three numbers are accepted with a fourth of 1: [0.2, 0.4, 0.6] becomes (0.2, 0.4, 0.6,
        // 1).
        if (f.clear(), numbers(3, f)) return Value(Vec4(f[0], f[1], f[2], 1.0f));
        break;
      case ValueKind::Quat:
        // JSON has the order x, y, z, w but the constructor takes w first: [0, 0, 0, 1] becomes
        // Quat(1, 0, 0, 0), no rotation. Three numbers are read as Euler angles instead.
        if (numbers(4, f)) return Value(Quat(f[3], f[0], f[1], f[2]));
        if (f.clear(), numbers(3, f)) return Value(Math::Euler(f[0], f[1], f[2]));
        break;
      case ValueKind::Enum:
        if (j.is_string() || j.is_number_integer()) {
          if (j.is_string()) {
            // Checking the name here gives an error that quotes the bad value. For an enum that is
            // not registered the text goes on unchecked, as numbers do.
            if (const EnumInfo* e = TypeRegistry::FindEnum(typeName)) {
              if (!e->ValueOf(j.get<std::string>())) {
                why = "unknown value '" + j.get<std::string>() + "' of " + typeName;
                return std::nullopt;
              }
            }
            return Value(j.get<std::string>());
          }
          return Value(j.get<std::int64_t>());
        }
        break;
      case ValueKind::Object:
      case ValueKind::Component: {
        if (!j.is_object() || !j.contains("ref")) break;
        Object* o = ResolveRef(j["ref"], why);
        if (!o) return std::nullopt;
        // This holds for both kinds: a component field given an object's id passes the object on
        // to the setter. The other way round, an object field given a component's id takes the
        // component's owner.
        if (auto* so = dynamic_cast<SceneObject*>(o)) return Value(Ref<SceneObject>(so));
        if (auto* c = dynamic_cast<Component*>(o)) {
          if (kind == ValueKind::Object) return Value(Ref<SceneObject>(c->Owner()));
          return Value(Ref<Component>(c));
        }
        break;
      }
      case ValueKind::Asset: {
        std::string p;
        // Both "ui/icon" and {"asset": "ui/icon"} are accepted; saving writes the second form.
        if (j.is_string()) p = j.get<std::string>();
        else if (j.is_object() && j.contains("asset") && j["asset"].is_string()) p = j["asset"].get<std::string>();
        else break;
        auto asset = ResolveAsset(typeName, p);
        if (!asset) {
          why = "missing " + typeName + " resource '" + p + "'";
          // Only these three types are forgiven when missing. An asset of another type that cannot
          // be found fails the file.
          _mediaMissing = typeName == "Sprite" || typeName == "Texture" || typeName == "AudioClip";
          return std::nullopt;
        }
        return Value(AssetValue{typeName, p, asset});
      }
      case ValueKind::List: {
        if (!j.is_array()) break;
        ValueList list;
        for (auto& e : j) {
          // Elements share the field's type name. One that is itself a list has no declared
          // element kind, so its members are read as they come. The first failure ends the whole
          // list.
          auto v = Convert(e, elementKind, ValueKind::Null, typeName, why);
          if (!v) return std::nullopt;
          list.push_back(std::move(*v));
        }
        return Value(std::move(list));
      }
      case ValueKind::Struct:
      case ValueKind::Null: {
        if (kind == ValueKind::Struct && !j.is_object()) break;
        return Untyped(j, why);
      }
    }
    // A reason set deeper down, such as a reference to nothing, is more exact and is kept.
    if (why.empty()) why = std::string("expected a ") + ValueKindName(kind) + ", found " + j.type_name();
    return std::nullopt;
  }

  // Members of structs carry no declared kinds: read references, numbers, texts and lists as they come.
  std::optional<Value> Untyped(const json& j, std::string& why) {
    if (j.is_null()) return Value();
    if (j.is_boolean()) return Value(j.get<bool>());
    // Whole numbers are tested first because the general number test also accepts them: 3 stays an
    // integer and 3.5 becomes a double.
    if (j.is_number_integer()) return Value(j.get<std::int64_t>());
    if (j.is_number()) return Value(j.get<double>());
    if (j.is_string()) return Value(j.get<std::string>());
    if (j.is_array()) {
      ValueList list;
      for (auto& e : j) {
        auto v = Untyped(e, why);
        if (!v) return std::nullopt;
        list.push_back(std::move(*v));
      }
      return Value(std::move(list));
    }
    // What is left at this point is a JSON object. A "ref" member makes it a reference, whatever
    // other members it has.
    if (j.contains("ref")) {
      Object* o = ResolveRef(j["ref"], why);
      if (!o) return std::nullopt;
      if (auto* so = dynamic_cast<SceneObject*>(o)) return Value(Ref<SceneObject>(so));
      // The cast needs no check: an id maps to a scene object or a component, and the first was
      // ruled out above.
      return Value(Ref<Component>(static_cast<Component*>(o)));
    }
    ValueStruct s;
    for (auto it = j.begin(); it != j.end(); ++it) {
      auto v = Untyped(it.value(), why);
      if (!v) return std::nullopt;
      s.members.emplace_back(it.key(), std::move(*v));
    }
    return Value(std::move(s));
  }

  // Applies one entry such as {"path": "Panel/Title", "type": "Label", "field": "text", "value":
  // "Hi"}. "active" and "name" take effect immediately, whereas a field is queued because its
  // value may be a reference. Without a "path" the instance's root is meant.
  void ApplyOverride(const PendingOverride& o) {
    const json& e = o.entry;
    if (!e.is_object()) {
      Error(o.objectPath, "overrides", "each override must be a JSON object");
      return;
    }
    std::string sub;
    if (!OptionalText(e, "path", sub)) {
      Error(o.objectPath, "overrides", "\"path\" must be a text");
      return;
    }
    SceneObject* target = sub.empty() ? o.instanceRoot : o.instanceRoot->FindChild(sub);
    const std::string where = o.objectPath + (sub.empty() ? "" : "/" + sub);
    if (!target) {
      Error(where, "overrides", "the template has no object at '" + sub + "'");
      return;
    }
    if (e.contains("active")) {
      if (!e["active"].is_boolean()) {
        Error(where, "active", "must be true or false");
        return;
      }
      target->SetActiveSelfDetached(e["active"].get<bool>());
    }
    if (e.contains("name")) {
      if (!e["name"].is_string()) {
        Error(where, "name", "must be a text");
        return;
      }
      target->SetName(e["name"].get<std::string>());
    }
    if (!e.contains("field")) return;
    std::string type = "Transform";
    if (!OptionalText(e, "type", type)) {
      Error(where, "overrides", "\"type\" must be a type name");
      return;
    }
    const TypeInfo* info = TypeRegistry::Find(type);
    Object* comp = nullptr;
    if (info)
      for (auto& c : target->Components())
        if (const TypeInfo* ci = TypeRegistry::Of(*c); ci && ci->IsA(info)) {
          // The first component that is of the named type or derived from it is taken, so a base
          // type name reaches a derived component.
          comp = c.get();
          break;
        }
    if (!comp) {
      Error(where, e["field"].is_string() ? e["field"].get<std::string>() : "", "no component " + type + " to override");
      return;
    }
    if (!e["field"].is_string()) {
      Error(where, "overrides", "\"field\" must be a field name");
      return;
    }
    // Uses the component's own type rather than the named one, so fields of a derived type can be
    // set through its base name. Field names must be the real ones, "localPosition" and not
    // "position". A missing "value" counts as null.
    QueueField(comp, TypeRegistry::Of(*comp), e["field"].get<std::string>(), e.value("value", json()), where);
  }

  std::string _file;
  std::vector<SceneFileError>& _errors;
  // Set by Convert when what failed was a picture or sound file that is missing or unreadable.
  bool _mediaMissing = false;
  // Borrowed pointers, valid as long as the trees built from this file.
  std::unordered_map<std::string, Object*> _ids;
  std::vector<PendingField> _pending;
  std::vector<PendingOverride> _overrides;
};

}  // namespace

// Returns the root objects, detached from the world and owned by the caller, or an empty list if
// an error was added. An empty "objects" list also gives an empty result but no error, so callers
// must look at `errors` to tell the two apart.
std::vector<std::unique_ptr<SceneObject>> SceneFiles::Parse(const std::string& text, const std::string& fileName,
                                                            std::vector<SceneFileError>& errors) {
  std::vector<std::unique_ptr<SceneObject>> roots;
  if (!JsonNestingWithin(text, kMaxNesting)) {
    errors.push_back({fileName, "", "", "lists and objects nest deeper than " + std::to_string(kMaxNesting) + " levels"});
    return {};
  }
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    errors.push_back({fileName, "", "", std::string("not valid JSON: ") + e.what()});
    return {};
  }
  if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array()) {
    errors.push_back({fileName, "", "", "the file needs an \"objects\" list"});
    return {};
  }
  // The caller's list may already hold errors from elsewhere; only those added from here on count
  // against this file.
  const size_t before = errors.size();
  Builder b(fileName, errors);
  size_t index = 0;
  try {
    for (auto& o : doc["objects"]) {
      auto obj = b.BuildObject(o, "");
      if (obj) roots.push_back(std::move(obj));
      ++index;
    }
    // Runs after the last root is built, so the first object may refer to something in the last
    // one.
    b.Finish();
  } catch (const json::exception& e) {
    // Every entry is checked for its kind before it is read; this is the guard for a check that
    // was missed, so that a file can still never end the program.
    errors.push_back({fileName, "objects[" + std::to_string(index) + "]", "", std::string("unreadable entry: ") + e.what()});
  }
  if (errors.size() != before) return {};
  return roots;
}

// Reads a template straight from a file, past the cache. The nested templates it names do go
// through the cache.
std::shared_ptr<Template> SceneFiles::LoadTemplateFile(const fs::path& file, std::vector<SceneFileError>& errors) {
  bool ok = false;
  const std::string text = ReadFile(file, ok);
  if (!ok) {
    errors.push_back({file.string(), "", "", "cannot read the file"});
    return nullptr;
  }
  auto roots = Parse(text, file.string(), errors);
  if (roots.empty()) {
    // No roots and no error means that the "objects" list was empty; otherwise Parse has already
    // said what is wrong.
    if (errors.empty()) errors.push_back({file.string(), "", "", "a template needs one root object"});
    return nullptr;
  }
  if (roots.size() != 1) {
    errors.push_back({file.string(), "", "", "a template has exactly one root object"});
    return nullptr;
  }
  auto t = std::make_shared<Template>();
  t->root = std::move(roots.front());
  return t;
}

std::shared_ptr<Template> SceneFiles::LoadTemplate(const std::string& resourcePath) {
  // Templates are engine resources: shared and cached by the resource layer like any other.
  if (LoadingStack().count(resourcePath)) {
    Log::Error("Template '" + resourcePath + "' places itself (a cycle)");
    return nullptr;
  }
  // The cache gets a template only once its loader has finished, so a template that contains
  // itself would be loaded again and again without this mark. If A places B and B places A, the
  // inner request for A finds the mark and fails. The mark is removed after a failed load too, as
  // the resource layer turns a loader's exceptions into null.
  LoadingStack().insert(resourcePath);
  auto t = Resources::Load<Template>(resourcePath);
  LoadingStack().erase(resourcePath);
  return t;
}

namespace {
// The resource loader of templates: a JSON file with an "objects" list; other JSON files (such
// as animator controllers) are left to their own loaders.
const AssetLoaderRegistration s_templateLoader(
    Template::kAssetType, {".json"}, [](const fs::path& file, const std::string& resourcePath) -> std::shared_ptr<Asset> {
      bool ok = false;
      // The loader is registered without the worker option, so asynchronous loads run it on the
      // main thread. It needs that, since nested templates use the shared cache and the loading
      // set.
      const std::string text = ReadFile(file, ok);
      if (!ok) throw std::runtime_error("cannot read " + file.string());
      try {
        const json probe = json::parse(text);
        // This exception is not a JSON one, so it passes the catch below and reaches the resource
        // layer, where an untyped load moves on to the next loader.
        if (!probe.is_object() || !probe.contains("objects")) throw AssetKindMismatch(file.string() + " is not a template");
      } catch (const json::exception& e) {
        throw std::runtime_error(file.string() + ": not valid JSON: " + e.what());
      }
      std::vector<SceneFileError> errors;
      auto t = SceneFiles::LoadTemplateFile(file, errors);
      if (!t) {
        std::string message;
        // The exception carries a single text, so the errors are joined with semicolons to get
        // them all into the log.
        for (auto& e : errors) message += (message.empty() ? "" : "; ") + e.ToString();
        throw std::runtime_error(message.empty() ? file.string() + ": not a template" : message);
      }
      t->path = resourcePath;
      return t;
    });
}  // namespace

// This resets the whole resource layer: assets of every type are forgotten, as are the low-memory
// listeners and the load count. A template somebody still holds stays alive, but the next load
// makes a second object.
void SceneFiles::ClearTemplateCache() { Resources::Reset(); }

// Replaces the engine scene with the file's objects. Everything that can be refused is checked
// before the old scene is cleared, so a false return from here leaves the current scene as it was.
// A file with an empty "objects" list is valid and gives an empty scene.
bool SceneFiles::LoadSceneFile(const fs::path& file, const std::string& sceneName) {
  bool ok = false;
  const std::string text = ReadFile(file, ok);
  if (!ok) {
    Log::Error("Scene '" + sceneName + "': cannot read " + file.string());
    return false;
  }
  std::vector<SceneFileError> errors;
  auto roots = Parse(text, file.string(), errors);
  if (!errors.empty()) {
    for (auto& e : errors) Log::Error(e.ToString());
    Log::Error("Scene '" + sceneName + "' was not loaded: " + std::to_string(errors.size()) + " error(s)");
    return false;
  }
  World::ClearEngineScene();
  World::EngineScene().SetName(sceneName);
  // Attach everything first, inactive to the lifecycle, then activate root by root.
  for (auto& r : roots) World::Attach(std::move(r));
  return true;
}

bool SceneFiles::LoadScene(const std::string& name) {
  // The name becomes part of a file path, so names with a slash or two dots in a row are refused.
  if (name.find("..") != std::string::npos || name.find('/') != std::string::npos) {
    Log::Error("Scene name '" + name + "' is not a plain name");
    return false;
  }
  fs::path file = Paths::AssetRoot() / "Scenes" / (name + ".json");
  // A scene in the overlay root takes the place of one with the same name in the asset root. If
  // neither exists, the error names the asset root's path.
  if (!Paths::OverlayRoot().empty() && fs::exists(Paths::OverlayRoot() / "Scenes" / (name + ".json")))
    file = Paths::OverlayRoot() / "Scenes" / (name + ".json");
  if (!fs::exists(file)) {
    Log::Error("Scene '" + name + "' was not found at " + file.string());
    return false;
  }
  return LoadSceneFile(file, name);
}

void SceneFiles::Install() {
  World::SetSceneLoader([](const std::string& name) { return LoadScene(name); });
}

// ---- saving -------------------------------------------------------------------------------------

namespace {

// Writes trees in the form Parse reads. Assign must have run over all roots before the first
// Object_ call; a reference to something not yet numbered would be written as null.
class Saver {
 public:
  // Numbers the object, then its components, then its children: an object with two components
  // takes 1, 2 and 3, and its first child takes 4.
  void Assign(const SceneObject& o) {
    _ids[o.Id()] = _next++;
    for (auto& c : o.Components()) _ids[c->Id()] = _next++;
    for (auto& ch : o.Children()) Assign(*ch);
  }

  json ValueToJson(const Value& v) {
    return std::visit(
        [&](const auto& x) -> json {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, std::monostate>) return nullptr;
          else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t> || std::is_same_v<T, double> ||
                             std::is_same_v<T, std::string>)
            return x;
          else if constexpr (std::is_same_v<T, Vec2>) return json::array({x.x, x.y});
          else if constexpr (std::is_same_v<T, Vec3>) return json::array({x.x, x.y, x.z});
          else if constexpr (std::is_same_v<T, Vec4>) return json::array({x.x, x.y, x.z, x.w});
          else if constexpr (std::is_same_v<T, Quat>) return json::array({x.x, x.y, x.z, x.w});
          else if constexpr (std::is_same_v<T, Ref<SceneObject>> || std::is_same_v<T, Ref<Component>>) {
            if (!x) return nullptr;
            // Targets outside the saved roots have no number, and their runtime ids would mean
            // nothing in a file.
            auto it = _ids.find(x.Id());
            if (it == _ids.end()) {
              Log::Warning("Saving: a reference leaves the saved tree and is written as null");
              return nullptr;
            }
            return json{{"ref", it->second}};
          } else if constexpr (std::is_same_v<T, AssetValue>) {
            // An asset without a path, for instance one made in code, cannot be named in a file.
            if (x.path.empty()) return nullptr;
            return json{{"asset", x.path}};
          } else if constexpr (std::is_same_v<T, ValueList>) {
            json a = json::array();
            for (auto& e : x) a.push_back(ValueToJson(e));
            return a;
          } else {
            json o = json::object();
            for (auto& [k, m] : x.members) o[k] = ValueToJson(m);
            return o;
          }
        },
        v.data);
  }

  json Fields(const Object& o, const TypeInfo* info) {
    json fields = json::object();
    if (!info) return fields;
    for (const FieldInfo* f : info->AllFields()) {
      // Both fields describe the same rotation, so one is enough in the file. CopyFields makes the
      // opposite choice.
      if (f->name == "localRotation") continue;  // written as Euler angles
      fields[f->name] = ValueToJson(f->get(&o));
    }
    return fields;
  }

  // Writes the object in full, with no "template" or "overrides" entry: a saved template instance
  // becomes an ordinary tree that no longer follows its template. Active state, layer and tag are
  // written only where they differ from active, 0 and empty.
  json Object_(const SceneObject& o) {
    json j;
    j["name"] = o.Name();
    j["id"] = _ids[o.Id()];
    if (!o.ActiveSelf()) j["active"] = false;
    if (o.Layer() != 0) {
      auto name = Layers::LayerToName(o.Layer());
      if (!name.empty()) j["layer"] = std::string(name);
      else j["layer"] = o.Layer();
    }
    if (!o.Tag().empty()) j["tag"] = o.Tag();
    const Transform* t = o.GetTransform();
    const TypeInfo* tinfo = TypeRegistry::Of(*t);
    json tj = Fields(*t, tinfo);
    // Only a transform of a derived type needs its type named; BuildTransform keeps the default
    // one when the entry is absent.
    if (tinfo && tinfo->type != typeid(Transform)) tj["type"] = tinfo->qualifiedName;
    j["transform"] = tj;
    json comps = json::array();
    for (auto& c : o.Components()) {
      // The transform is among the components but has been written under its own key above.
      if (c.get() == t || c->IsDestroyed()) continue;
      const TypeInfo* info = TypeRegistry::Of(*c);
      // The exact type is compared, so a component is not saved under the name of some other type,
      // such as a base, with part of its fields lost.
      if (!info || info->type != typeid(*c)) {
        Log::Warning("Saving: " + c->Describe() + " is not a registered type and is left out");
        continue;
      }
      json cj;
      cj["type"] = info->qualifiedName;
      cj["id"] = _ids[c->Id()];
      if (!c->Enabled()) cj["enabled"] = false;
      cj["fields"] = Fields(*c, info);
      comps.push_back(cj);
    }
    if (!comps.empty()) j["components"] = comps;
    json children = json::array();
    for (auto& ch : o.Children()) children.push_back(Object_(*ch));
    if (!children.empty()) j["children"] = children;
    return j;
  }

 private:
  std::unordered_map<ObjectId, int> _ids;
  int _next = 1;
};

}  // namespace

std::string SceneFiles::Save(const std::vector<const SceneObject*>& roots) {
  Saver s;
  // All roots are numbered before any is written, so a reference from the first root to the last
  // one finds its target.
  for (auto* r : roots) s.Assign(*r);
  json doc;
  doc["objects"] = json::array();
  for (auto* r : roots) doc["objects"].push_back(s.Object_(*r));
  return doc.dump(2);
}

std::string SceneFiles::Save(const SceneObject& root) { return Save(std::vector<const SceneObject*>{&root}); }

// ---- instantiation ------------------------------------------------------------------------------

namespace {

// Ties originals to their copies: `map` finds a copy by the original's id to redirect references,
// `pairs` lists whose fields go where. It owns neither side.
struct CloneMap {
  std::unordered_map<ObjectId, Object*> map;
  std::vector<std::pair<const Object*, Object*>> pairs;
};

// Points references at the copies. A reference to something inside the copied tree becomes one to
// its counterpart, while one that leads outside keeps its target. Lists and structs are searched
// all the way down; assets pass unchanged, so original and copy share them.
Value Remap(const Value& v, const CloneMap& m) {
  if (auto* r = v.TryGet<Ref<SceneObject>>()) {
    if (*r) {
      auto it = m.map.find(r->Id());
      if (it != m.map.end()) return Value(Ref<SceneObject>(static_cast<SceneObject*>(it->second)));
    }
    return v;
  }
  if (auto* r = v.TryGet<Ref<Component>>()) {
    if (*r) {
      auto it = m.map.find(r->Id());
      if (it != m.map.end()) return Value(Ref<Component>(static_cast<Component*>(it->second)));
    }
    return v;
  }
  if (auto* l = v.TryGet<ValueList>()) {
    ValueList out;
    out.reserve(l->size());
    for (auto& e : *l) out.push_back(Remap(e, m));
    return Value(std::move(out));
  }
  if (auto* s = v.TryGet<ValueStruct>()) {
    ValueStruct out;
    out.type = s->type;
    for (auto& [k, e] : s->members) out.members.emplace_back(k, Remap(e, m));
    return Value(std::move(out));
  }
  return v;
}

// Creates the copied objects and components and fills the map, but leaves the registered fields
// alone. References can point anywhere in the tree, so CopyFields has to wait until the outermost
// call has returned.
std::unique_ptr<SceneObject> CloneStructure(const SceneObject& o, CloneMap& m) {
  std::unique_ptr<Transform> transform;
  const Transform* t = o.GetTransform();
  const TypeInfo* tinfo = TypeRegistry::Of(*t);
  if (tinfo && tinfo->create && tinfo->type == typeid(*t)) {
    auto made = tinfo->create();
    transform.reset(static_cast<Transform*>(made.release()));
  }
  auto copy = World::CreateDetached(o.Name(), std::move(transform));
  copy->SetLayer(o.Layer());
  copy->SetTag(o.Tag());
  copy->SetActiveSelfDetached(o.ActiveSelf());
  m.map[o.Id()] = copy.get();
  // The component loop below skips the transform, so it is mapped and paired here.
  m.map[t->Id()] = copy->GetTransform();
  m.pairs.emplace_back(t, copy->GetTransform());
  for (auto& c : o.Components()) {
    if (c.get() == t || c->IsDestroyed()) continue;
    const TypeInfo* info = TypeRegistry::Of(*c);
    if (!info || !info->create || info->type != typeid(*c)) {
      Log::Error("Instantiate: " + c->Describe() + " is not a registered type and is not copied");
      continue;
    }
    auto made = info->create();
    made->SetEnabled(c->Enabled());
    Component* raw = copy->AddComponentOwned(std::move(made));
    m.map[c->Id()] = raw;
    m.pairs.emplace_back(c.get(), raw);
  }
  for (auto& ch : o.Children()) copy->AdoptDetached(CloneStructure(*ch, m));
  return copy;
}

void CopyFields(const CloneMap& m) {
  for (auto& [from, to] : m.pairs) {
    const TypeInfo* info = TypeRegistry::Of(*from);
    if (!info) continue;
    for (const FieldInfo* f : info->AllFields()) {
      if (f->name == "localEulerAngles") continue;  // the rotation is copied exactly as a quaternion
      // Reads from the original and writes to the copy, with references redirected in between.
      f->set(to, Remap(f->get(from), m));
    }
  }
}

}  // namespace

// The copy is not attached to the world and belongs to the caller. BuildObject uses this for
// template instances, which are adopted by a parent that is itself still detached.
std::unique_ptr<SceneObject> CloneDetached(const SceneObject& original) {
  CloneMap m;
  auto copy = CloneStructure(original, m);
  CopyFields(m);
  return copy;
}

// Copies a tree and attaches it to the world, which takes ownership; the returned pointer is
// borrowed. Without `worldPositionStays` the copied local values simply apply under the new
// parent.
SceneObject* Instantiate(const SceneObject& original, SceneObject* parent, bool worldPositionStays) {
  CloneMap m;
  auto copy = CloneStructure(original, m);
  CopyFields(m);
  if (worldPositionStays) {
    const Transform* src = original.GetTransform();
    Transform* dst = copy->GetTransform();
    const Transform* p = parent ? parent->GetTransform() : nullptr;
    const Vec3 pos = src->Position();
    const Quat rot = src->Rotation();
    // With the original at world (5, 0, 0) and an unrotated, unscaled parent at (2, 0, 0), the
    // local position becomes (3, 0, 0). Left at a local 5, the copy would end up at 7. Scale is
    // not adjusted.
    dst->SetLocalPosition(p ? p->InverseTransformPoint(pos) : pos);
    // World rotation is the parent's times the local one, so the parent's inverse goes on the
    // left; quaternion products cannot be swapped.
    dst->SetLocalRotation(p ? glm::inverse(p->Rotation()) * rot : rot);
  }
  return World::Attach(std::move(copy), parent);
}

SceneObject* Instantiate(const Template& original, SceneObject* parent, bool worldPositionStays) {
  if (!original.root) return nullptr;
  return Instantiate(*original.root, parent, worldPositionStays);
}

}  // namespace Engine
