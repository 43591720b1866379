/*
 * Carries dynamically typed data between C++ objects and code that knows only kinds and names. A
 * C++ value goes in through `ValueTraits<T>::To` and comes back through `From`, which returns
 * false when the stored alternative does not fit. The compiler picks the specialization from the
 * field type, and those for vectors and described structs call the specializations of their
 * elements and members, so nested data converts recursively. `Reflectable` tells other templates
 * whether a type has a conversion at all.
 */
#pragma once
// `Value`: the one variant through which the type registry reads and writes fields, invokes
// methods and carries scene-file values. `ValueTraits<T>` converts C++ field types to and from it.
#include <boost/describe.hpp>
#include <boost/mp11.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/math/math.h"
#include "engine/reflect/asset.h"

namespace Engine {

// The first fourteen entries follow the order of `Value::Storage`. `Enum` describes only a C++
// field type: a `Value` filled from an enumeration reports `String` or `Int` from `Kind`.
enum class ValueKind { Null, Bool, Int, Float, String, Vec2, Vec3, Vec4, Quat, Object, Component, Asset, List, Struct, Enum };
const char* ValueKindName(ValueKind kind);

// Declared ahead because lists and structs contain values, while `Value` itself holds both by
// value.
struct Value;
using ValueList = std::vector<Value>;

// The path and the pointer are independent: `From` looks only at `asset`, while `ToString` looks
// only at `path`.
struct AssetValue {
  std::string type;
  std::string path;
  std::shared_ptr<Asset> asset;
};

// Members sit in a vector rather than a map, which keeps them in the order they were added.
struct ValueStruct {
  std::string type;
  std::vector<std::pair<std::string, Value>> members;
  const Value* Find(std::string_view name) const;
};

// The constructors are implicit, so a plain C++ value can be passed wherever a `Value` is
// expected. Numbers shrink to two storage types, `std::int64_t` and `double`.
struct Value {
  using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, Vec2, Vec3, Vec4, Quat,
                               Ref<SceneObject>, Ref<Component>, AssetValue, ValueList, ValueStruct>;
  // The order of alternatives is part of the contract: `Kind` looks the index up in a table, and
  // `IsNull` relies on `std::monostate` being first.
  Storage data;

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data(b) {}
  // One overload for each integer width keeps calls with any of them from being ambiguous between
  // the integer, bool and floating constructors.
  Value(int i) : data(static_cast<std::int64_t>(i)) {}
  Value(long i) : data(static_cast<std::int64_t>(i)) {}
  Value(long long i) : data(static_cast<std::int64_t>(i)) {}
  Value(unsigned i) : data(static_cast<std::int64_t>(i)) {}
  Value(unsigned long i) : data(static_cast<std::int64_t>(i)) {}
  Value(unsigned long long i) : data(static_cast<std::int64_t>(i)) {}
  Value(float f) : data(static_cast<double>(f)) {}
  Value(double f) : data(f) {}
  // Without this overload a string literal would turn into a bool, since pointer-to-bool is a
  // built-in conversion and beats the one to `std::string`. The pointer must not be null.
  Value(const char* s) : data(std::string(s)) {}
  Value(std::string s) : data(std::move(s)) {}
  Value(Vec2 v) : data(v) {}
  Value(Vec3 v) : data(v) {}
  Value(Vec4 v) : data(v) {}
  Value(Quat q) : data(q) {}
  Value(Ref<SceneObject> r) : data(std::move(r)) {}
  Value(Ref<Component> r) : data(std::move(r)) {}
  Value(AssetValue a) : data(std::move(a)) {}
  Value(ValueList l) : data(std::move(l)) {}
  Value(ValueStruct s) : data(std::move(s)) {}

  ValueKind Kind() const;
  // True only for the empty alternative. A `Value` holding an empty `Ref` is not null here,
  // although it prints as "null", so the reference conversions test for both.
  bool IsNull() const { return data.index() == 0; }
  template <class T>
  bool Is() const { return std::holds_alternative<T>(data); }
  // Matches the exact stored type without converting: asking for `double` on an integer gives
  // nullptr. The pointer goes into this value and must not outlive it or a change of its content.
  template <class T>
  const T* TryGet() const { return std::get_if<T>(&data); }

  bool AsBool(bool fallback = false) const;
  std::int64_t AsInt(std::int64_t fallback = 0) const;
  double AsFloat(double fallback = 0) const;
  std::string AsString() const;  // only for strings; empty otherwise
  // A readable form for messages and the script runner's comparisons.
  std::string ToString() const;
};

// ---- conversions ------------------------------------------------------------------------------

template <class T, class = void>
struct ValueTraits;  // no conversion: the type cannot be a reflected field

template <>
struct ValueTraits<bool> {
  static constexpr ValueKind kind = ValueKind::Bool;
  static std::string TypeName() { return "bool"; }
  static Value To(bool v) { return Value(v); }
  static bool From(const Value& v, bool& out) {
    // The comma form used throughout these conversions assigns `out` first and then returns true.
    if (auto* b = v.TryGet<bool>()) return out = *b, true;
    if (auto* i = v.TryGet<std::int64_t>()) return out = *i != 0, true;
    return false;
  }
};

// Bool counts as integral in C++, so it is excluded here to leave its own specialization the only
// match.
template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static constexpr ValueKind kind = ValueKind::Int;
  static std::string TypeName() { return "int"; }
  static Value To(T v) { return Value(static_cast<std::int64_t>(v)); }
  static bool From(const Value& v, T& out) {
    if (auto* i = v.TryGet<std::int64_t>()) return out = static_cast<T>(*i), true;
    if (auto* d = v.TryGet<double>()) {
      // A double is taken only when it is whole: 3.0 becomes 3, while 3.5 survives the round trip
      // as 3.0, differs and is refused.
      if (*d != static_cast<double>(static_cast<std::int64_t>(*d))) return false;
      return out = static_cast<T>(*d), true;
    }
    if (auto* b = v.TryGet<bool>()) return out = *b ? 1 : 0, true;
    return false;
  }
};

template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static constexpr ValueKind kind = ValueKind::Float;
  static std::string TypeName() { return "float"; }
  static Value To(T v) { return Value(static_cast<double>(v)); }
  // Accepts integers as well, so a file may write 1 for 1.0. Booleans are refused.
  static bool From(const Value& v, T& out) {
    if (auto* d = v.TryGet<double>()) return out = static_cast<T>(*d), true;
    if (auto* i = v.TryGet<std::int64_t>()) return out = static_cast<T>(*i), true;
    return false;
  }
};

template <>
struct ValueTraits<std::string> {
  static constexpr ValueKind kind = ValueKind::String;
  static std::string TypeName() { return "string"; }
  static Value To(const std::string& v) { return Value(v); }
  static bool From(const Value& v, std::string& out) {
    if (auto* s = v.TryGet<std::string>()) return out = *s, true;
    // Null reads as an empty string, not as a mismatch.
    if (v.IsNull()) return out.clear(), true;
    return false;
  }
};

// Vectors also read from a list of numbers (structure members in files carry no declared kind).
bool VectorFromList(const Value& v, float* out, int n);

// Generates a specialization that takes the exact type first and otherwise tries a list of
// numbers. `FromList` is only declared here, because each type reads its list differently; the
// definitions below are inline so that several source files can include them.
#define MB_VALUE_PLAIN_TRAITS(T, K, NAME)                                   \
  template <>                                                               \
  struct ValueTraits<T> {                                                   \
    static constexpr ValueKind kind = ValueKind::K;                         \
    static std::string TypeName() { return NAME; }                          \
    static Value To(const T& v) { return Value(v); }                        \
    static bool From(const Value& v, T& out) {                              \
      if (auto* p = v.TryGet<T>()) return out = *p, true;                   \
      return FromList(v, out);                                              \
    }                                                                       \
    static bool FromList(const Value& v, T& out);                           \
  };
MB_VALUE_PLAIN_TRAITS(Vec2, Vec2, "Vector2")
MB_VALUE_PLAIN_TRAITS(Vec3, Vec3, "Vector3")
MB_VALUE_PLAIN_TRAITS(Vec4, Vec4, "Vector4")
MB_VALUE_PLAIN_TRAITS(Quat, Quat, "Quaternion")
#undef MB_VALUE_PLAIN_TRAITS

inline bool ValueTraits<Vec2>::FromList(const Value& v, Vec2& out) { return VectorFromList(v, &out.x, 2); }
// The helper writes through a pointer to `x`, so x, y and z must lie next to each other in memory
// as floats.
inline bool ValueTraits<Vec3>::FromList(const Value& v, Vec3& out) { return VectorFromList(v, &out.x, 3); }
inline bool ValueTraits<Vec4>::FromList(const Value& v, Vec4& out) {
  // Trying four first is harmless for a list of three, because the length check fails before
  // anything is written. A list 1, 0.5, 0 then fills x, y and z, and w becomes 1.
  if (VectorFromList(v, &out.x, 4)) return true;
  // An RGB colour without alpha is opaque.
  if (VectorFromList(v, &out.x, 3)) return out.w = 1.0f, true;
  return false;
}
inline bool ValueTraits<Quat>::FromList(const Value& v, Quat& out) {
  float f[4];
  // A list holds x, y, z, w, but the last number is passed to the constructor first: 0, 0, 0, 1
  // calls Quat(1, 0, 0, 0). Three numbers are taken as Euler angles instead.
  if (VectorFromList(v, f, 4)) return out = Quat(f[3], f[0], f[1], f[2]), true;
  if (VectorFromList(v, f, 3)) return out = Math::Euler(f[0], f[1], f[2]), true;
  return false;
}

// Registered names of classes, so reference fields can say what they point at.
std::string RegisteredTypeName(const std::type_info& info);

// Stores any scene object reference as the base `Ref<SceneObject>`, so the variant needs one
// alternative for them all. Reading casts back down and fails, leaving `out` as it was, when the
// object is not a `T`.
template <class T>
struct ValueTraits<Ref<T>, std::enable_if_t<std::is_base_of_v<SceneObject, T>>> {
  static constexpr ValueKind kind = ValueKind::Object;
  static std::string TypeName() { return "GameObject"; }
  static Value To(const Ref<T>& v) { return Value(Ref<SceneObject>(v.Get())); }
  static bool From(const Value& v, Ref<T>& out) {
    if (v.IsNull()) return out.Reset(), true;
    if (auto* r = v.TryGet<Ref<SceneObject>>()) {
      // An empty reference has no object to check, so it clears the target and counts as success.
      if (!r->Get()) return out.Reset(), true;
      auto* t = dynamic_cast<T*>(r->Get());
      if (!t) return false;
      return out = Ref<T>(t), true;
    }
    return false;
  }
};

// Works like the object references, with `Ref<Component>` as the stored form, but names the
// registered class of `T` so that a field can tell which component it wants.
template <class T>
struct ValueTraits<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static constexpr ValueKind kind = ValueKind::Component;
  static std::string TypeName() { return RegisteredTypeName(typeid(T)); }
  static Value To(const Ref<T>& v) { return Value(Ref<Component>(v.Get())); }
  static bool From(const Value& v, Ref<T>& out) {
    if (v.IsNull()) return out.Reset(), true;
    if (auto* r = v.TryGet<Ref<Component>>()) {
      if (!r->Get()) return out.Reset(), true;
      auto* t = dynamic_cast<T*>(r->Get());
      if (!t) return false;
      return out = Ref<T>(t), true;
    }
    // A reference to an object stands for the first component of the wanted type on it.
    if (auto* o = v.TryGet<Ref<SceneObject>>()) {
      if (!o->Get()) return out.Reset(), true;
      // An object that lacks the component is a mismatch and returns false, whereas an empty
      // object reference just clears the field.
      auto* t = o->Get()->template GetComponent<T>();
      if (!t) return false;
      return out = Ref<T>(t), true;
    }
    return false;
  }
};

template <class T>
struct ValueTraits<std::shared_ptr<T>, std::enable_if_t<std::is_base_of_v<Asset, T>>> {
  static constexpr ValueKind kind = ValueKind::Asset;
  static std::string TypeName() { return T::kAssetType; }
  static Value To(const std::shared_ptr<T>& v) {
    // A null pointer becomes a null `Value`, which also keeps `v->path` from being read through
    // it.
    if (!v) return Value();
    return Value(AssetValue{T::kAssetType, v->path, v});
  }
  static bool From(const Value& v, std::shared_ptr<T>& out) {
    if (v.IsNull()) return out.reset(), true;
    if (auto* a = v.TryGet<AssetValue>()) {
      // An asset value with a path but no loaded asset clears the pointer and still returns true,
      // so success does not mean that `out` is set.
      if (!a->asset) return out.reset(), true;
      // The cast shares ownership with the stored pointer, so the asset stays alive after the
      // `Value` is gone.
      auto t = std::dynamic_pointer_cast<T>(a->asset);
      if (!t) return false;
      return out = t, true;
    }
    return false;
  }
};

// Enumerations described with BOOST_DESCRIBE_ENUM read and write as their names.
template <class E>
struct ValueTraits<E, std::enable_if_t<std::is_enum_v<E> && boost::describe::has_describe_enumerators<E>::value>> {
  static constexpr ValueKind kind = ValueKind::Enum;
  static std::string TypeName() { return RegisteredTypeName(typeid(E)); }
  static Value To(E v) {
    // The nullptr is what comes back for a number without an enumerator. Such a value is stored as
    // an integer, which `From` accepts, so it survives a round trip.
    const char* name = boost::describe::enum_to_string(v, nullptr);
    if (name) return Value(std::string(name));
    return Value(static_cast<std::int64_t>(v));
  }
  static bool From(const Value& v, E& out) {
    // An unknown name returns false. The integer branch below does not check that the number
    // belongs to an enumerator.
    if (auto* s = v.TryGet<std::string>()) return boost::describe::enum_from_string(s->c_str(), out);
    if (auto* i = v.TryGet<std::int64_t>()) return out = static_cast<E>(*i), true;
    return false;
  }
};

// Takes part only when the element type has a conversion itself, so a vector of an unsupported
// type is not reflectable either.
template <class T>
struct ValueTraits<std::vector<T>, std::void_t<decltype(ValueTraits<T>::kind)>> {
  static constexpr ValueKind kind = ValueKind::List;
  static constexpr ValueKind elementKind = ValueTraits<T>::kind;
  // Gives the element's type name, not "list"; together with `elementKind` it tells what the list
  // holds.
  static std::string TypeName() { return ValueTraits<T>::TypeName(); }
  static Value To(const std::vector<T>& v) {
    ValueList list;
    list.reserve(v.size());
    for (const auto& e : v) list.push_back(ValueTraits<T>::To(e));
    return Value(std::move(list));
  }
  static bool From(const Value& v, std::vector<T>& out) {
    if (v.IsNull()) return out.clear(), true;
    auto* list = v.TryGet<ValueList>();
    if (!list) return false;
    // Elements convert into a separate vector, and one failure returns before the move, so `out`
    // keeps its old content unless the whole list fits.
    std::vector<T> result(list->size());
    for (size_t i = 0; i < list->size(); ++i)
      if (!ValueTraits<T>::From((*list)[i], result[i])) return false;
    out = std::move(result);
    return true;
  }
};

// Plain described structs (not components) read and write member by member.
template <class T>
struct ValueTraits<T, std::enable_if_t<std::is_class_v<T> && boost::describe::has_describe_members<T>::value &&
                                       !std::is_base_of_v<Object, T>>> {
  static constexpr ValueKind kind = ValueKind::Struct;
  static std::string TypeName() { return RegisteredTypeName(typeid(T)); }
  static Value To(const T& v) {
    ValueStruct s;
    s.type = TypeName();
    // Members of any access level are included, in described order, and each must have a
    // conversion or this does not compile. Inherited members would need a further modifier and are
    // not visited.
    boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_any_access>>(
        [&](auto D) { s.members.emplace_back(D.name, ValueTraits<std::decay_t<decltype(v.*D.pointer)>>::To(v.*D.pointer)); });
    return Value(std::move(s));
  }
  // Members missing from the value keep what `out` already had, and names unknown to `T` are
  // ignored. Unlike strings and lists, a struct refuses null.
  static bool From(const Value& v, T& out) {
    auto* s = v.TryGet<ValueStruct>();
    if (!s) return false;
    bool ok = true;
    boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_any_access>>([&](auto D) {
      // After the first failure `ok` short-circuits the remaining conversions, but members already
      // written stay changed. With x = 1 and a float y given as text, x is set and the result is
      // false.
      if (const Value* m = s->Find(D.name))
        ok = ok && ValueTraits<std::decay_t<decltype(out.*D.pointer)>>::From(*m, out.*D.pointer);
    });
    return ok;
  }
};

// The general `ValueTraits` is declared but never defined, so naming `kind` for an unsupported
// type makes this false rather than an error. Decay drops const and references first, so `const
// std::string&` counts as `std::string`.
template <class T>
concept Reflectable = requires { ValueTraits<std::decay_t<T>>::kind; };

}  // namespace Engine
