/*
 * Reports what a `Value` holds, converts it loosely to basic C++ types and turns it into text.
 * Each function works from the variant's active alternative, through its index, `TryGet` or
 * `std::visit`. The `As` conversions never fail: a kind they cannot use gives the fallback, so a
 * caller that must detect a mismatch needs `TryGet` or `ValueTraits<T>::From`. Printing recurses
 * through lists and structs.
 */
#include "engine/reflect/value.h"

#include <fmt/format.h>

namespace Engine {

// The switch has no default, and a number outside the enumeration falls through to "?".
const char* ValueKindName(ValueKind kind) {
  switch (kind) {
    case ValueKind::Null: return "null";
    case ValueKind::Bool: return "bool";
    case ValueKind::Int: return "int";
    case ValueKind::Float: return "float";
    case ValueKind::String: return "string";
    case ValueKind::Vec2: return "Vector2";
    case ValueKind::Vec3: return "Vector3";
    case ValueKind::Vec4: return "Vector4";
    case ValueKind::Quat: return "Quaternion";
    case ValueKind::Object: return "object reference";
    case ValueKind::Component: return "component reference";
    case ValueKind::Asset: return "asset";
    case ValueKind::List: return "list";
    case ValueKind::Struct: return "struct";
    case ValueKind::Enum: return "enum";
  }
  return "?";
}

// The length is checked before anything is written, so a list of the wrong size leaves `out` alone
// and the caller can try another length. A non-numeric element, booleans included, stops the copy
// with the earlier floats already written.
bool VectorFromList(const Value& v, float* out, int n) {
  auto* list = v.TryGet<ValueList>();
  if (!list || static_cast<int>(list->size()) != n) return false;
  for (int i = 0; i < n; ++i) {
    const Value& e = (*list)[i];
    if (!e.Is<double>() && !e.Is<std::int64_t>()) return false;
    out[i] = static_cast<float>(e.AsFloat());
  }
  return true;
}

// A linear scan, so the first of two members with the same name wins. The pointer goes into
// `members` and lasts only until that vector changes.
const Value* ValueStruct::Find(std::string_view name) const {
  for (auto& [n, v] : members)
    if (n == name) return &v;
  return nullptr;
}

// The table is indexed by the active alternative, so its order must match `Storage` exactly; a new
// alternative needs its entry at the same position. `Enum` is absent because an enumeration is
// stored as a string or an integer.
ValueKind Value::Kind() const {
  static constexpr ValueKind kinds[] = {ValueKind::Null,   ValueKind::Bool,      ValueKind::Int,   ValueKind::Float,
                                        ValueKind::String, ValueKind::Vec2,      ValueKind::Vec3,  ValueKind::Vec4,
                                        ValueKind::Quat,   ValueKind::Object,    ValueKind::Component,
                                        ValueKind::Asset,  ValueKind::List,      ValueKind::Struct};
  return kinds[data.index()];
}

bool Value::AsBool(bool fallback) const {
  if (auto* b = TryGet<bool>()) return *b;
  if (auto* i = TryGet<std::int64_t>()) return *i != 0;
  return fallback;
}

// Fractions are cut toward zero, so 2.7 gives 2 and -2.7 gives -2. The integer `ValueTraits` is
// stricter and refuses such a number.
std::int64_t Value::AsInt(std::int64_t fallback) const {
  if (auto* i = TryGet<std::int64_t>()) return *i;
  if (auto* d = TryGet<double>()) return static_cast<std::int64_t>(*d);
  if (auto* b = TryGet<bool>()) return *b ? 1 : 0;
  return fallback;
}

// Unlike `AsInt`, this gives the fallback for a boolean.
double Value::AsFloat(double fallback) const {
  if (auto* d = TryGet<double>()) return *d;
  if (auto* i = TryGet<std::int64_t>()) return static_cast<double>(*i);
  return fallback;
}

std::string Value::AsString() const {
  if (auto* s = TryGet<std::string>()) return *s;
  return {};
}

namespace {
// Whole numbers below 1e15 print without a decimal point, so 3.0 gives "3". Others get six
// significant digits, which hides the noise of widened floats: 0.1f prints as "0.1".
std::string Num(double d) {
  if (d == static_cast<double>(static_cast<long long>(d)) && std::abs(d) < 1e15) return fmt::format("{}", static_cast<long long>(d));
  return fmt::format("{:g}", d);
}
}  // namespace

std::string Value::ToString() const {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        // The branches are chosen at compile time for each alternative. Strings come out without
        // quotes, and an integer 2 and a double 2.0 both give "2".
        if constexpr (std::is_same_v<T, std::monostate>) return "null";
        else if constexpr (std::is_same_v<T, bool>) return v ? "true" : "false";
        else if constexpr (std::is_same_v<T, std::int64_t>) return std::to_string(v);
        else if constexpr (std::is_same_v<T, double>) return Num(v);
        else if constexpr (std::is_same_v<T, std::string>) return v;
        else if constexpr (std::is_same_v<T, Vec2>) return "(" + Num(v.x) + ", " + Num(v.y) + ")";
        else if constexpr (std::is_same_v<T, Vec3>) return "(" + Num(v.x) + ", " + Num(v.y) + ", " + Num(v.z) + ")";
        else if constexpr (std::is_same_v<T, Vec4>)
          return "(" + Num(v.x) + ", " + Num(v.y) + ", " + Num(v.z) + ", " + Num(v.w) + ")";
        else if constexpr (std::is_same_v<T, Quat>)
          return "(" + Num(v.x) + ", " + Num(v.y) + ", " + Num(v.z) + ", " + Num(v.w) + ")";
        else if constexpr (std::is_same_v<T, Ref<SceneObject>>) return v ? v->Path() : "null";
        else if constexpr (std::is_same_v<T, Ref<Component>>) return v ? v->Describe() : "null";
        else if constexpr (std::is_same_v<T, AssetValue>) return v.path.empty() ? "null" : v.path;
        else if constexpr (std::is_same_v<T, ValueList>) {
          // The separator goes before each element but the first, giving "[1, 2, 3]", and "[]" for
          // an empty list.
          std::string s = "[";
          for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + v[i].ToString();
          return s + "]";
        } else {
          // Struct members print in stored order, as in "{x: 1, y: 2}"; the struct's type name is
          // left out.
          std::string s = "{";
          for (size_t i = 0; i < v.members.size(); ++i)
            s += (i ? ", " : "") + v.members[i].first + ": " + v.members[i].second.ToString();
          return s + "}";
        }
      },
      data);
}

}  // namespace Engine
