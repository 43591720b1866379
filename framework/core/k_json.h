/*
 * Converts values to and from a JSON tree by choosing a branch for each type at compile time and
 * recursing into elements and members. ToJson builds the tree and FromJson walks it in the same
 * shape, so a type handled in one needs a matching branch in the other. FromJsonText puts parsing
 * in front of FromJson and hands out a value only when both succeed. Described classes are the
 * last case, reached when no built-in shape matches.
 */
#pragma once
// Object-to-JSON conversion and back for described classes (BOOST_DESCRIBE_STRUCT/CLASS): one
// member per public field in declaration order (base classes first), numbers, texts, booleans,
// enumerations as numbers, vectors as {"x","y","z"}, lists, text-keyed maps, nested classes and
// shared objects (null when absent). Reading keeps the default of a member the text lacks and
// fails (false / none) on a member of the wrong shape, never throws.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <boost/describe.hpp>
#include <boost/mp11.hpp>
#include <nlohmann/json.hpp>

#include "engine/math/math.h"

namespace Kavo {

// Ordered objects keep members in declaration order.
using Json = nlohmann::ordered_json;

class KJson {
 public:
  template <class T>
  static Json ToJson(const T& v);
  // On false, `out` may be partly changed: classes and vectors of numbers are filled in place,
  // while lists, maps, shared objects and optionals are replaced only after their whole content
  // has been read.
  template <class T>
  static bool FromJson(const Json& j, T& out);
  template <class T>
  static std::optional<T> FromJsonText(std::string_view text) {
    // The last argument turns parse exceptions off; bad text then gives a discarded value, which
    // the next line tests for.
    Json j = Json::parse(text.begin(), text.end(), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    // T must be default-constructible, and its initial values are what absent members keep.
    T out{};
    if (!FromJson(j, out)) return std::nullopt;
    return out;
  }

 private:
  template <class T>
  struct IsVec : std::false_type {};
  template <class T, class A>
  struct IsVec<std::vector<T, A>> : std::true_type {};
  // Only maps keyed by std::string match. A map with another key type falls through to the
  // described-class branch and stops at its static_assert.
  template <class T>
  struct IsStrMap : std::false_type {};
  template <class V, class C, class A>
  struct IsStrMap<std::map<std::string, V, C, A>> : std::true_type {};
  template <class V, class H, class E, class A>
  struct IsStrMap<std::unordered_map<std::string, V, H, E, A>> : std::true_type {};
  template <class T>
  struct IsShared : std::false_type {};
  template <class T>
  struct IsShared<std::shared_ptr<T>> : std::true_type {};
  template <class T>
  struct IsOpt : std::false_type {};
  template <class T>
  struct IsOpt<std::optional<T>> : std::true_type {};

  // Both directions use this one filter, so the members written are the members looked up on
  // reading. Private and protected members are left out.
  template <class T>
  static constexpr unsigned kPublicMembers = boost::describe::mod_public | boost::describe::mod_inherited;
};

template <class T>
Json KJson::ToJson(const T& v) {
  using json = Json;
  if constexpr (std::is_same_v<T, bool>) {
    return json(v);
  } else if constexpr (std::is_enum_v<T>) {
    // Writing the number keeps stored data valid when an enumerator is renamed, but not when its
    // value changes.
    return json(static_cast<std::int64_t>(v));
  } else if constexpr (std::is_arithmetic_v<T>) {
    return json(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return json(v);
  } else if constexpr (std::is_same_v<T, Engine::Vec2>) {
    // Each inner pair starts with a text, which makes the library build an object here and not an
    // array.
    return json{{"x", v.x}, {"y", v.y}};
  } else if constexpr (std::is_same_v<T, Engine::Vec3>) {
    return json{{"x", v.x}, {"y", v.y}, {"z", v.z}};
  } else if constexpr (std::is_same_v<T, Engine::Vec4>) {
    return json{{"x", v.x}, {"y", v.y}, {"z", v.z}, {"w", v.w}};
  } else if constexpr (std::is_same_v<T, Engine::Quat>) {
    return json{{"x", v.x}, {"y", v.y}, {"z", v.z}, {"w", v.w}};
  } else if constexpr (IsVec<T>::value) {
    json a = json::array();
    for (const auto& e : v) a.push_back(ToJson(e));
    return a;
  } else if constexpr (IsStrMap<T>::value) {
    json o = json::object();
    for (const auto& [k, e] : v) o[k] = ToJson(e);
    return o;
  } else if constexpr (IsShared<T>::value || IsOpt<T>::value) {
    // The pointed-to object is written in place, without identity: one object shared by two
    // members is written twice and reads back as two. A cycle of shared objects would recurse
    // without end.
    return v ? ToJson(*v) : json(nullptr);
  } else {
    static_assert(boost::describe::has_describe_members<T>::value, "KJson needs a described class");
    json o = json::object();
    // Each D carries a member's name and its pointer-to-member, so v.*D.pointer reaches the field
    // without code written per class.
    boost::mp11::mp_for_each<boost::describe::describe_members<T, kPublicMembers<T>>>(
        [&](auto D) { o[D.name] = ToJson(v.*D.pointer); });
    return o;
  }
}

template <class T>
bool KJson::FromJson(const Json& j, T& out) {
  // bool has to come before the integral branch, because it is an integral type too and would
  // otherwise demand a number.
  if constexpr (std::is_same_v<T, bool>) {
    if (!j.is_boolean()) return false;
    out = j.get<bool>();
    return true;
  } else if constexpr (std::is_enum_v<T>) {
    if (!j.is_number_integer()) return false;
    out = static_cast<T>(j.get<std::int64_t>());
    return true;
  } else if constexpr (std::is_integral_v<T>) {
    // A number written with a fraction is refused, even 3.0, since the parser stores it as
    // floating point.
    if (!j.is_number_integer()) return false;
    out = static_cast<T>(j.get<std::int64_t>());
    return true;
  } else if constexpr (std::is_floating_point_v<T>) {
    // Integers are accepted as well, so 2 reads into a float as 2.0.
    if (!j.is_number()) return false;
    out = static_cast<T>(j.get<double>());
    return true;
  } else if constexpr (std::is_same_v<T, std::string>) {
    // Null reads as an empty text, so it overwrites a default where an absent member would keep
    // it.
    if (j.is_null()) return out.clear(), true;
    if (!j.is_string()) return false;
    out = j.get<std::string>();
    return true;
  } else if constexpr (std::is_same_v<T, Engine::Vec2> || std::is_same_v<T, Engine::Vec3> ||
                       std::is_same_v<T, Engine::Vec4> || std::is_same_v<T, Engine::Quat>) {
    if (!j.is_object()) return false;
    constexpr const char* names[] = {"x", "y", "z", "w"};
    constexpr int n = std::is_same_v<T, Engine::Vec2> ? 2 : std::is_same_v<T, Engine::Vec3> ? 3 : 4;
    for (int i = 0; i < n; ++i) {
      auto it = j.find(names[i]);
      // Absent components keep their value: {"y":5} read into (1,2,3) gives (1,5,3).
      if (it == j.end()) continue;
      if (!it->is_number()) return false;
      if constexpr (std::is_same_v<T, Engine::Quat>) {
        // The rotation's parts are reached through named fields, in the same order as `names`; the
        // vector types are indexed directly.
        float* parts[] = {&out.x, &out.y, &out.z, &out.w};
        *parts[i] = it->template get<float>();
      } else {
        out[i] = it->template get<float>();
      }
    }
    return true;
  } else if constexpr (IsVec<T>::value) {
    if (j.is_null()) return out.clear(), true;
    if (!j.is_array()) return false;
    // Elements gather in a local list, so one bad element leaves the caller's list as it was. On
    // success the old content is replaced, not appended to.
    T result;
    result.reserve(j.size());
    for (const auto& e : j) {
      typename T::value_type item{};
      if (!FromJson(e, item)) return false;
      result.push_back(std::move(item));
    }
    out = std::move(result);
    return true;
  } else if constexpr (IsStrMap<T>::value) {
    // Null is refused here, unlike for lists and texts, which it empties.
    if (!j.is_object()) return false;
    T result;
    for (auto it = j.begin(); it != j.end(); ++it) {
      typename T::mapped_type item{};
      if (!FromJson(it.value(), item)) return false;
      result.emplace(it.key(), std::move(item));
    }
    out = std::move(result);
    return true;
  } else if constexpr (IsShared<T>::value) {
    if (j.is_null()) return out.reset(), true;
    // A new object is filled and swapped in, so other holders of the old pointer see no change.
    // Members absent from the text get the new object's defaults, not the old object's values.
    auto p = std::make_shared<typename T::element_type>();
    if (!FromJson(j, *p)) return false;
    out = std::move(p);
    return true;
  } else if constexpr (IsOpt<T>::value) {
    if (j.is_null()) return out.reset(), true;
    typename T::value_type v{};
    if (!FromJson(j, v)) return false;
    out = std::move(v);
    return true;
  } else {
    static_assert(boost::describe::has_describe_members<T>::value, "KJson needs a described class");
    if (!j.is_object()) return false;
    bool ok = true;
    boost::mp11::mp_for_each<boost::describe::describe_members<T, kPublicMembers<T>>>([&](auto D) {
      // mp_for_each cannot be left early, so after the first failure this check turns the
      // remaining members into no-ops. Members read before it keep their new values.
      if (!ok) return;
      auto it = j.find(D.name);
      if (it != j.end()) ok = FromJson(*it, out.*D.pointer);
    });
    return ok;
  }
}

}  // namespace Kavo
