/*
 * Offers static helpers, of which the cached component getters share state: static maps keyed by
 * object id and then by C++ type. A getter passes its map and a search lambda to Cached or
 * CachedList, which run the search when no usable entry exists. A live cached component is
 * returned without checking where it now sits, so ResetClassState has to empty the maps when
 * hierarchy changes must be seen. Several XML readers come as a pair, one returning the value and
 * one also telling whether it was read.
 */
#pragma once
// Small operations on collections, texts, vectors, matrices, XML nodes, class descriptions and
// scene objects, grouped by the kind of value they act on (the first argument), and two small
// generic classes (LambdaComparer, Prototype).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <pugixml.hpp>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/math/math.h"
#include "engine/reflect/type_registry.h"

namespace Kavo {

// ---- scene objects --------------------------------------------------------------------------

class KSceneObjectExtensions {
 public:
  // The T on `parentGO` (or, with `hierachy`, on it or its active descendants); a new T on
  // `parentGO` when there is none.
  template <class T>
  static T* GetOrAddComponent(Engine::SceneObject* parentGO, bool hierachy = false) {
    if (!parentGO) return nullptr;
    T* c = hierachy ? parentGO->GetComponentInChildren<T>(false) : parentGO->GetComponent<T>();
    return c ? c : parentGO->AddComponent<T>();
  }
  // The same with a registered class; none when it cannot be created.
  static Engine::Component* GetOrAddComponent(Engine::SceneObject* parentGO, const Engine::TypeInfo* type, bool hierachy = false);

  // A miss is not stored, so a T added to go later is found on the next call.
  template <class T>
  static T* GetCachedComponent(Engine::SceneObject* go) {
    return Cached<T>(s_own, go, [&] { return go->GetComponent<T>(); }, false);
  }
  // Keeps returning the same parent component while it lives, even after go moves under another
  // parent, until ResetClassState.
  template <class T>
  static T* GetCachedParentComponent(Engine::SceneObject* go) {
    return Cached<T>(s_parent, go, [&] { return go->GetComponentInParent<T>(false); }, false);
  }
  // Walks up through inactive parents too; the result, none included, is cached.
  template <class T>
  static T* GetCachedInactiveComponentInParent(Engine::SceneObject* go) {
    // The true at the end stores a failed search as well, so a T added above go afterwards stays
    // unseen until the caches are reset.
    return Cached<T>(s_inactiveParent, go, [&] { return go->GetComponentInParent<T>(true); }, true);
  }
  // The first call fixes the list for go and T, an empty one included. Later calls drop destroyed
  // components but do not pick up new ones.
  template <class T>
  static std::vector<T*> GetCachedComponents(Engine::SceneObject* go) {
    return CachedList<T>(s_ownList, go, [&] { return go->GetComponents<T>(); });
  }
  template <class T>
  static std::vector<T*> GetCachedParentComponents(Engine::SceneObject* go) {
    return CachedList<T>(s_parentList, go, [&] { return go->GetComponentsInParent<T>(false); });
  }
  // The handle is not empty but the object is gone.
  template <class T>
  static bool IsDestroyed(const Engine::Ref<T>& ref) {
    // The id outlives the object, so a nonzero id with a false handle tells a destroyed object
    // from a handle that was never set.
    return ref.Id() != 0 && !ref;
  }

  static void ResetClassState();

 private:
  // One remembered lookup. isNone separates a search that found nothing from a component that has
  // since been destroyed; the first answers null at once, the second triggers a new search.
  struct Slot {
    Engine::Ref<Engine::Component> component;
    bool isNone = false;
  };
  using OneCache = std::unordered_map<Engine::ObjectId, std::unordered_map<std::type_index, Slot>>;
  using ListCache = std::unordered_map<Engine::ObjectId, std::unordered_map<std::type_index, std::vector<Engine::Ref<Engine::Component>>>>;

  // Answers from the slot for go and T if it is marked none or its component is still alive;
  // otherwise runs find and stores a hit, or a miss when cacheMiss is set. A null go gives null
  // without touching the cache.
  template <class T, class F>
  static T* Cached(OneCache& cache, Engine::SceneObject* go, F find, bool cacheMiss) {
    if (!go) return nullptr;
    // operator[] creates the entry for a new object id. References to unordered_map elements
    // survive later insertions, so slots stays usable while entries are added.
    auto& slots = cache[go->Id()];
    auto it = slots.find(typeid(T));
    if (it != slots.end()) {
      if (it->second.isNone) return nullptr;
      // A destroyed component makes the cast give null, which falls through to a fresh search that
      // overwrites the slot when it finds something.
      if (T* c = dynamic_cast<T*>(it->second.component.Get())) return c;
    }
    T* found = find();
    if (found) slots[typeid(T)] = Slot{Engine::Ref<Engine::Component>(found), false};
    else if (cacheMiss) slots[typeid(T)] = Slot{{}, true};
    return found;
  }
  // Unlike Cached, it searches once for an object and T, then filters the stored handles on each
  // call. With three handles and one destroyed, the caller gets the two live ones in their stored
  // order.
  template <class T, class F>
  static std::vector<T*> CachedList(ListCache& cache, Engine::SceneObject* go, F find) {
    if (!go) return {};
    auto& slots = cache[go->Id()];
    auto it = slots.find(typeid(T));
    if (it == slots.end()) {
      std::vector<Engine::Ref<Engine::Component>> refs;
      for (T* c : find()) refs.emplace_back(c);
      it = slots.emplace(typeid(T), std::move(refs)).first;
    }
    std::vector<T*> out;
    for (auto& r : it->second)
      if (T* c = dynamic_cast<T*>(r.Get())) out.push_back(c);
    return out;
  }

  // No lock guards these maps, so the cached getters and ResetClassState must be called from one
  // thread at a time.
  static OneCache s_own, s_parent, s_inactiveParent;
  static ListCache s_ownList, s_parentList;
};

// ---- maps -------------------------------------------------------------------------------------

struct DictionaryExtensions {
  template <class M, class K>
  static void TryRemove(M& dic, const K& key) {
    auto it = dic.find(key);
    if (it != dic.end()) dic.erase(it);
  }
  template <class M, class K, class V>
  static void TryAdd(M& dic, const K& key, V&& value) {
    // emplace may move from value even when the key exists, so the lookup comes first and leaves
    // value intact on a duplicate key.
    if (dic.find(key) == dic.end()) dic.emplace(key, std::forward<V>(value));
  }
  template <class M, class K, class V>
  static void SetValue(M& dic, const K& key, V&& value) {
    dic.insert_or_assign(key, std::forward<V>(value));
  }
  template <class M, class K>
  static typename M::mapped_type GetValue(const M& dic, const K& key, typename M::mapped_type defValue) {
    auto it = dic.find(key);
    return it == dic.end() ? defValue : it->second;
  }
  // Collects the keys first, then removes them (safe against changing the map while walking it).
  template <class M, class P>
  static void RemoveAll(M& dic, P predicate) {
    // The predicate sees the value, not the key. With {1: 5, 2: 0, 3: 0} and a test for zero, keys
    // 2 and 3 are collected and then erased.
    std::vector<typename M::key_type> keys;
    for (const auto& [k, v] : dic)
      if (predicate(v)) keys.push_back(k);
    for (const auto& k : keys) dic.erase(k);
  }
};

// ---- lists, arrays and sequences --------------------------------------------------------------

struct ListExtensions {
  template <class T, class U>
  static bool AddUnique(std::vector<T>& list, U&& element) {
    if (std::find(list.begin(), list.end(), element) != list.end()) return false;
    list.push_back(std::forward<U>(element));
    return true;
  }
  // Growing from 3 to 5 appends two copies of element; shrinking erases the tail and needs no
  // default constructor for T.
  template <class T>
  static void Resize(std::vector<T>& list, size_t size, const T& element) {
    if (size < list.size()) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(size), list.end());
    } else if (size > list.size()) {
      // Reserving can move the storage, so element must not refer to an item of this same list.
      if (list.capacity() < size) list.reserve(size);
      list.insert(list.end(), size - list.size(), element);
    }
  }
};

struct ArrayExtensions {
  template <class T>
  static bool IsNullOrEmpty(const std::vector<T>* array) {
    return !array || array->empty();
  }
  template <class T>
  static bool IsNullOrEmpty(const std::vector<T>& array) {
    return array.empty();
  }
};

// Equality through a function; every hash is 0, so hashed set operations compare every pair.
template <class T>
class LambdaComparer {
 public:
  explicit LambdaComparer(std::function<bool(const T&, const T&)> expression) : _expression(std::move(expression)) {}
  bool Equals(const T& x, const T& y) const { return _expression(x, y); }
  // Equal elements must have equal hashes, and an arbitrary equality function gives nothing to
  // hash by, so one constant keeps that rule.
  int GetHashCode(const T&) const { return 0; }
  bool operator()(const T& x, const T& y) const { return Equals(x, y); }

 private:
  std::function<bool(const T&, const T&)> _expression;
};

struct LinqExtensions {
  template <class Seq, class F>
  static void ForEach(const Seq& sequence, F action) {
    for (const auto& e : sequence) action(e);
  }
  // The first element of a stable ascending sort by the key; a default value when empty.
  template <class T, class F>
  static T MinBy(const std::vector<T>& source, F propSelector) {
    // T needs a default constructor for the empty case, and the selector must give keys that <
    // orders consistently.
    if (source.empty()) return T{};
    std::vector<T> sorted = source;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const T& a, const T& b) { return propSelector(a) < propSelector(b); });
    return sorted.front();
  }
  template <class T, class F>
  static T MaxBy(const std::vector<T>& source, F propSelector) {
    if (source.empty()) return T{};
    std::vector<T> sorted = source;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const T& a, const T& b) { return propSelector(a) < propSelector(b); });
    // Among equal largest keys the latest element wins, whereas MinBy takes the earliest of equal
    // smallest ones: for keys 3, 7, 7 this is the third element.
    return sorted.back();
  }
  // Distinct elements of listA with no equal in listB (set difference, first occurrences kept).
  template <class T>
  static std::vector<T> Except(const std::vector<T>& listA, const std::vector<T>& listB, std::function<bool(const T&, const T&)> lambda) {
    LambdaComparer<T> cmp(std::move(lambda));
    std::vector<T> out;
    for (const auto& a : listA) {
      bool inB = std::any_of(listB.begin(), listB.end(), [&](const T& b) { return cmp.Equals(a, b); });
      // Candidates are compared with out as well, so duplicates inside listA collapse: {1, 1, 2,
      // 3} without {2} gives {1, 3}.
      bool seen = std::any_of(out.begin(), out.end(), [&](const T& o) { return cmp.Equals(a, o); });
      if (!inB && !seen) out.push_back(a);
    }
    return out;
  }
  // Keeps listA's order and its copies of the elements, once each: {1, 1, 2, 3} and {3, 1} give
  // {1, 3}.
  template <class T>
  static std::vector<T> Intersect(const std::vector<T>& listA, const std::vector<T>& listB, std::function<bool(const T&, const T&)> lambda) {
    LambdaComparer<T> cmp(std::move(lambda));
    std::vector<T> out;
    for (const auto& a : listA) {
      bool inB = std::any_of(listB.begin(), listB.end(), [&](const T& b) { return cmp.Equals(a, b); });
      bool seen = std::any_of(out.begin(), out.end(), [&](const T& o) { return cmp.Equals(a, o); });
      if (inB && !seen) out.push_back(a);
    }
    return out;
  }
  // -1 when nothing matches; a missing sequence or predicate throws std::invalid_argument.
  template <class T>
  static int FindIndex(const std::vector<T>* items, const std::function<bool(const T&)>& predicate) {
    if (!items) throw std::invalid_argument("Value cannot be null. (Parameter 'items')");
    if (!predicate) throw std::invalid_argument("Value cannot be null. (Parameter 'predicate')");
    for (size_t i = 0; i < items->size(); ++i)
      if (predicate((*items)[i])) return static_cast<int>(i);
    return -1;
  }
  // The predicate takes part in deducing T, so a bare lambda needs T named explicitly at the call.
  template <class T>
  static int FindIndex(const std::vector<T>& items, const std::function<bool(const T&)>& predicate) {
    return FindIndex(&items, predicate);
  }
};

// ---- texts ------------------------------------------------------------------------------------

struct StringExtensions {
  // Splits at blank, comma, tab, line feed and slash (empty parts kept); "" past the end.
  static std::string GetToken(std::string_view str, int token);
  static bool IsEmpty(const std::string* str) { return !str || str->empty(); }
  static bool IsEmpty(std::string_view str) { return str.empty(); }
  static std::int16_t ToShort(std::string_view str);
  static std::int32_t ToInt(std::string_view str);
  static std::int64_t ToLong(std::string_view str);
};

// ---- vectors and matrices ---------------------------------------------------------------------

struct Vector3Extensions {
  static Engine::Vec3 RotateX(const Engine::Vec3& p, float rotX);
  static Engine::Vec3 RotateY(const Engine::Vec3& p, float rotY);
  static Engine::Vec3 RotateZ(const Engine::Vec3& p, float rotZ);
  static Engine::Quat ToQuaternion(const Engine::Vec3& p) { return Engine::Math::Euler(p); }
  static float Distance(const Engine::Vec3& p, const Engine::Vec3& p2) { return glm::length(p - p2); }
  static float GetLens(const Engine::Vec3& v) { return glm::length(v); }
  // The cross product a x b.
  static Engine::Vec3 Pow(const Engine::Vec3& a, const Engine::Vec3& b) { return glm::cross(a, b); }
};

// In place on a 4x4 matrix; (row, column) elements, angles in radians.
struct Matrix4x4Extensions {
  // glm indexes the column first; routing access through Get and Set keeps the (row, column) order
  // in the rest of the code.
  static float Get(const Engine::Mat4& m, int row, int col) { return m[col][row]; }
  static void Set(Engine::Mat4& m, int row, int col, float v) { m[col][row] = v; }
  static void Rotation(Engine::Mat4& p, const Engine::Vec3& vecDir, float angle);
  static void Translation(Engine::Mat4& p, const Engine::Vec3& loc);
  static Engine::Vec3 GetLoc(const Engine::Mat4& p) { return {Get(p, 3, 0), Get(p, 3, 1), Get(p, 3, 2)}; }
  static void MakeIdent(Engine::Mat4& p);
  static void XRotation(Engine::Mat4& p, float theta);
  static void YRotation(Engine::Mat4& p, float theta);
  static void ZRotation(Engine::Mat4& p, float theta);
};

// ---- XML nodes ----------------------------------------------------------------------------------

struct XMLExtensions {
  static bool HasAttribute(const pugi::xml_node& node, const char* name) { return static_cast<bool>(node.attribute(name)); }
  // pugixml gives an empty string for a missing attribute, so use HasAttribute or the bool
  // overload to tell absent from empty.
  static std::string GetAttr(const pugi::xml_node& node, const char* name) { return node.attribute(name).value(); }
  static bool GetAttr(const pugi::xml_node& node, const char* name, std::string& result);
  static bool GetAttrBool(const pugi::xml_node& node, const char* name, bool defaultValue);
  static bool GetAttrBool(const pugi::xml_node& node, const char* name, bool defaultValue, bool& result);
  static int GetAttrInt(const pugi::xml_node& node, const char* name, int defualtValue);
  static bool GetAttrInt(const pugi::xml_node& node, const char* name, int defualtValue, int& result);
  static float GetAttrFloat(const pugi::xml_node& node, const char* name, float defaultValue);
  static bool GetAttrFloat(const pugi::xml_node& node, const char* name, float defaultValue, float& result);
  // Gives dv both for a missing attribute and for text that does not parse, unlike GetAttrInt,
  // which gives 0 in the second case.
  static Engine::Vec3 GetAttrVector3(const pugi::xml_node& node, const char* name, Engine::Vec3 dv = Engine::Vec3(0));
  // Path expressions (XPath); an invalid expression matches nothing.
  static pugi::xml_node GetChild(const pugi::xml_node& node, const char* name);
  static std::vector<pugi::xml_node> GetChilds(const pugi::xml_node& node, const char* name);
  static std::string GetNodeValue(const pugi::xml_node& node, const char* nodeName, const std::string& defaultValue);
  static std::string GetNodeValue(const pugi::xml_node& node);
};

// ---- class descriptions and layer masks -----------------------------------------------------

struct TypeExtensions {
  static Engine::Value GetValue(const Engine::FieldInfo* member, const Engine::Object* value) {
    return member && value ? member->get(value) : Engine::Value();
  }
  static std::string GetMemberType(const Engine::FieldInfo* member) { return member ? member->typeName : ""; }
};

struct EngineExtensions {
  // Wraps layer into 0..31 before shifting, because a shift by a negative or too large count is
  // undefined and % keeps the sign. Layer -1 becomes 31 and 33 becomes 1; mask 5 with layer 2
  // tests the bit of value 4 and is true.
  static bool Contains(int mask, int layer) { return (mask & (1 << (((layer % 32) + 32) % 32))) != 0; }
};

// An abstract base with one abstract copy operation.
class Prototype {
 public:
  virtual ~Prototype() = default;
  virtual std::shared_ptr<Prototype> Clone() const = 0;
};

}  // namespace Kavo
