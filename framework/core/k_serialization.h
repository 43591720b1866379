/*
 * Turns a described C++ class into bytes and back by recursing through its members, with the
 * branch for each type chosen at compile time. Register stores a reader function per root class;
 * Serialize writes the magic number, the tag and then the value, and Deserialize checks the first
 * two before it builds anything. WriteValue and ReadValue mirror each other, so a change to the
 * layout in one needs the same change in the other. The stream holds no member names or version,
 * so adding, removing or reordering members changes the layout and older data no longer fits.
 * Numbering of shared objects and the nesting count live in a state object made for each pass.
 */
#pragma once
// KSerialization: the framework's binary object-graph serializer. It writes a graph of described
// classes (BOOST_DESCRIBE_STRUCT / CLASS, every member in declaration order, bases first), with
// numbers, texts, enumerations, lists, maps, optionals, the vector/rotation/colour surrogates
// (2D/3D vectors x,y(,z), rotations x,y,z,w, colours r,g,b,a as floats, 32-bit colours as bytes)
// and shared objects, whose sharing and cycles survive the round trip.
//
// It is safe against hostile files: only root classes registered with Register<T>(name) are
// accepted, the stream names its root by a tag checked against that table (no type name is ever
// looked up), every shape below the root is fixed by the C++ types, every length is checked
// against the bytes left, nesting is bounded, and any fault throws KSerializationError.
#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <boost/describe.hpp>
#include <boost/mp11.hpp>

#include "engine/math/math.h"
#include "framework/core/k_binary_io.h"

namespace Kavo {

class KSerializationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class KBinaryFormatter {
 public:
  static constexpr std::uint32_t kMagic = 0x3147424B;  // "KBG1"
  // Counts nested WriteValue or ReadValue calls, leaves included, not just objects. In a chain of
  // nodes that each hold a number and a shared pointer to the next, every node costs two levels,
  // so 64 nodes pass and the 65th would sit at level 129 and throw.
  static constexpr int kMaxDepth = 128;

  template <class T>
  void Serialize(KBinaryWriter& writer, const T& graph) const;
  template <class T>
  T Deserialize(KBinaryReader& reader) const;
  // The root as std::any of its registered class.
  std::any Deserialize(KBinaryReader& reader) const;

  // T must be described, default-constructible and copyable, since std::any holds only copyable
  // values. Only roots need registering; classes below a root are reached through its members. The
  // tag is derived from the name, so renaming a class here makes its existing streams fail the tag
  // check.
  template <class T>
  static void Register(const std::string& name);
  static std::optional<std::uint32_t> TagOf(const std::type_info& type);

 private:
  // Ties a class to its tag. The name is kept so that AddEntry can tell a repeated registration
  // from two names with the same hash, and read hides the concrete type behind std::any.
  struct Entry {
    std::uint32_t tag;
    std::string name;
    std::function<std::any(const KBinaryFormatter&, KBinaryReader&)> read;
  };
  static std::unordered_map<std::type_index, Entry>& ByType();
  static std::unordered_map<std::uint32_t, const Entry*>& ByTag();
  static std::uint32_t Hash(const std::string& name);
  static void AddEntry(const std::type_info& type, Entry entry);

  struct WriteState {
    // Maps the address of each shared object already met to its id. Ids start at 1 in order of
    // first visit, which leaves 0 for a null pointer.
    std::unordered_map<const void*, std::uint64_t> ids;
    int depth = 0;
  };
  struct ReadState {
    // The object with id n sits at index n - 1. The pointers are stored as void, so the type
    // beside each one is the only record of what it may be cast back to.
    std::vector<std::pair<std::shared_ptr<void>, std::type_index>> objects;
    int depth = 0;
  };
  // Raises the count for the length of one call and lowers it on every way out, early returns
  // included. If the constructor throws, the destructor does not run, but that exception also ends
  // the pass that owns the counter.
  struct DepthGuard {
    int& d;
    explicit DepthGuard(int& depth) : d(depth) {
      if (++d > kMaxDepth) throw KSerializationError("The object graph is nested too deeply.");
    }
    ~DepthGuard() { --d; }
  };

  // These traits pick the container branches in WriteValue, ReadValue and MinSize. A new container
  // kind needs a trait and a branch in all three.
  template <class T>
  struct IsVec : std::false_type {};
  template <class T, class A>
  struct IsVec<std::vector<T, A>> : std::true_type {};
  template <class T>
  struct IsMap : std::false_type {};
  template <class K, class V, class C, class A>
  struct IsMap<std::map<K, V, C, A>> : std::true_type {};
  template <class K, class V, class H, class E, class A>
  struct IsMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};
  template <class T>
  struct IsShared : std::false_type {};
  template <class T>
  struct IsShared<std::shared_ptr<T>> : std::true_type {};
  template <class T>
  struct IsOpt : std::false_type {};
  template <class T>
  struct IsOpt<std::optional<T>> : std::true_type {};
  // Chooses an integer type by width and sign, so that distinct types of equal size, such as long
  // and long long on many platforms, are written through the same fixed-width type.
  template <size_t N, bool S>
  struct Fixed;
  template <bool S>
  struct Fixed<1, S> {
    using type = std::conditional_t<S, std::int8_t, std::uint8_t>;
  };
  template <bool S>
  struct Fixed<2, S> {
    using type = std::conditional_t<S, std::int16_t, std::uint16_t>;
  };
  template <bool S>
  struct Fixed<4, S> {
    using type = std::conditional_t<S, std::int32_t, std::uint32_t>;
  };
  template <bool S>
  struct Fixed<8, S> {
    using type = std::conditional_t<S, std::int64_t, std::uint64_t>;
  };
  // Takes in private and protected members and those of base classes, so a described class is
  // stored whole whatever the access of its members.
  static constexpr unsigned kAll = boost::describe::mod_any_access | boost::describe::mod_inherited;

  template <class T>
  static void WriteValue(KBinaryWriter& w, const T& v, WriteState& st);
  template <class T>
  static void ReadValue(KBinaryReader& r, T& out, ReadState& st);
  template <class T>
  static constexpr size_t MinSize();
};

class KSerialization {
 public:
  // A formatter has no data members, so a new one behaves like the shared one and sees the same
  // registrations.
  static KBinaryFormatter MakeBinaryFormatter() { return {}; }
  static const KBinaryFormatter& GetBinaryFormatter();

  template <class T>
  static void Serialize(std::vector<std::uint8_t>& serializationStream, const T& graph) {
    KBinaryWriter w(serializationStream);
    GetBinaryFormatter().Serialize(w, graph);
  }
  template <class T>
  static void Serialize(KBinaryWriter& writer, const T& graph) {
    GetBinaryFormatter().Serialize(writer, graph);
  }
  // Throws KSerializationError for a malformed stream, and for a graph whose root is another class.
  template <class T>
  static T Deserialize(std::span<const std::uint8_t> serializationStream) {
    KBinaryReader r(serializationStream);
    return GetBinaryFormatter().Deserialize<T>(r);
  }
  // Reads from the reader's current position and does not look for an end of data after the graph,
  // so other content may follow it.
  template <class T>
  static T Deserialize(KBinaryReader& reader) {
    return GetBinaryFormatter().Deserialize<T>(reader);
  }
  static std::any Deserialize(std::span<const std::uint8_t> serializationStream) {
    KBinaryReader r(serializationStream);
    return GetBinaryFormatter().Deserialize(r);
  }
};

// ---- templates ----------------------------------------------------------------------------------

template <class T>
void KBinaryFormatter::Register(const std::string& name) {
  Entry e;
  e.tag = Hash(name);
  e.name = name;
  // Captures nothing: T is fixed by the instantiation, and each call starts with fresh state, so
  // ids from one stream cannot leak into another.
  e.read = [](const KBinaryFormatter&, KBinaryReader& r) -> std::any {
    ReadState st;
    T value{};
    ReadValue(r, value, st);
    return std::any(std::move(value));
  };
  AddEntry(typeid(T), std::move(e));
}

// Looks up the tag before writing, so an unregistered class throws without leaving a partial
// header in the output.
template <class T>
void KBinaryFormatter::Serialize(KBinaryWriter& writer, const T& graph) const {
  const auto tag = TagOf(typeid(T));
  if (!tag) throw KSerializationError("The class is not registered for binary serialization.");
  writer.Write(kMagic);
  writer.Write(*tag);
  WriteState st;
  WriteValue(writer, graph, st);
}

template <class T>
T KBinaryFormatter::Deserialize(KBinaryReader& reader) const {
  const auto tag = TagOf(typeid(T));
  if (!tag) throw KSerializationError("The class is not registered for binary serialization.");
  try {
    if (reader.ReadUInt32() != kMagic) throw KSerializationError("The stream is not a serialized object graph.");
    // The caller has fixed T, so the tag is compared with T's own and the tag table is not
    // consulted.
    if (reader.ReadUInt32() != *tag) throw KSerializationError("The stream holds a graph of another class.");
    ReadState st;
    T value{};
    ReadValue(reader, value, st);
    return value;
  } catch (const KStreamError& e) {
    throw KSerializationError(e.what());
  }
}

// Gives the fewest bytes one value can take in the stream, used to bound element counts before
// anything is allocated. Strings, containers, shared pointers and optionals need at least one byte
// for a length, id or flag. A result larger than the true minimum would make ReadValue reject
// valid data.
template <class T>
constexpr size_t KBinaryFormatter::MinSize() {
  if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>) return sizeof(T) > 1 ? sizeof(T) : 1;
  else if constexpr (std::is_same_v<T, Engine::Vec2>) return 8;
  else if constexpr (std::is_same_v<T, Engine::Vec3>) return 12;
  else if constexpr (std::is_same_v<T, Engine::Vec4> || std::is_same_v<T, Engine::Quat>) return 16;
  else if constexpr (std::is_same_v<T, std::array<std::uint8_t, 4>>) return 4;
  else if constexpr (std::is_same_v<T, std::string> || IsVec<T>::value || IsMap<T>::value || IsShared<T>::value ||
                     IsOpt<T>::value)
    return 1;
  else return 0;  // a described class may have no members
}

// The order of the branches matters: bool and char are arithmetic too, so they must be caught
// before the general number case. Whatever matches no branch is taken for a described class, and
// the static_assert stops the build if it is not one.
template <class T>
void KBinaryFormatter::WriteValue(KBinaryWriter& w, const T& v, WriteState& st) {
  DepthGuard guard(st.depth);
  if constexpr (std::is_same_v<T, bool>) {
    w.Write(v);
  } else if constexpr (std::is_enum_v<T>) {
    WriteValue(w, static_cast<std::underlying_type_t<T>>(v), st);
  } else if constexpr (std::is_same_v<T, char>) {
    w.Write(static_cast<std::uint8_t>(v));
  } else if constexpr (std::is_arithmetic_v<T>) {
    using W = std::conditional_t<std::is_floating_point_v<T>, T, typename Fixed<sizeof(T), std::is_signed_v<T>>::type>;
    w.Write(static_cast<W>(v));
  } else if constexpr (std::is_same_v<T, std::string>) {
    w.Write(std::string_view(v));
  } else if constexpr (std::is_same_v<T, Engine::Vec2>) {
    w.Write(v.x), w.Write(v.y);
  } else if constexpr (std::is_same_v<T, Engine::Vec3>) {
    w.Write(v.x), w.Write(v.y), w.Write(v.z);
  } else if constexpr (std::is_same_v<T, Engine::Vec4>) {
    w.Write(v.x), w.Write(v.y), w.Write(v.z), w.Write(v.w);  // r, g, b, a for colours
  } else if constexpr (std::is_same_v<T, Engine::Quat>) {
    w.Write(v.x), w.Write(v.y), w.Write(v.z), w.Write(v.w);
  } else if constexpr (std::is_same_v<T, std::array<std::uint8_t, 4>>) {
    for (auto b : v) w.Write(b);
  } else if constexpr (IsVec<T>::value) {
    w.Write7BitEncodedInt(v.size());
    // The cast turns the proxy that vector<bool> yields into a plain bool, so that T is deduced as
    // bool.
    for (const auto& e : v) WriteValue(w, static_cast<const typename T::value_type&>(e), st);
  } else if constexpr (IsMap<T>::value) {
    w.Write7BitEncodedInt(v.size());
    // Pairs follow the container's own iteration order, so two equal unordered maps may produce
    // different bytes.
    for (const auto& [k, e] : v) {
      WriteValue(w, k, st);
      WriteValue(w, e, st);
    }
  } else if constexpr (IsOpt<T>::value) {
    w.Write(v.has_value());
    if (v) WriteValue(w, *v, st);
  } else if constexpr (IsShared<T>::value) {
    using U = typename T::element_type;
    if (!v) {
      w.Write7BitEncodedInt(0);
      return;
    }
    if constexpr (std::is_polymorphic_v<U>) {
      // The reader can only create a U, so a derived object held through a U pointer would lose
      // its extra members; it is refused instead.
      if (typeid(*v) != typeid(U)) throw KSerializationError("A shared object of a derived class cannot be serialized through its base.");
    }
    auto it = st.ids.find(v.get());
    if (it != st.ids.end()) {
      w.Write7BitEncodedInt(it->second);
      return;
    }
    const std::uint64_t id = st.ids.size() + 1;
    // The id is recorded before the object's members are written. In a cycle the way back then
    // finds the id and writes just that; recorded later, the recursion would run until the depth
    // limit.
    st.ids.emplace(v.get(), id);
    w.Write7BitEncodedInt(id);
    WriteValue(w, *v, st);
  } else {
    static_assert(boost::describe::has_describe_members<T>::value, "KSerialization needs a described class");
    boost::mp11::mp_for_each<boost::describe::describe_members<T, kAll>>([&](auto D) {
      // The type test passes over any descriptor that is not a pointer to a data member.
      if constexpr (std::is_member_object_pointer_v<decltype(D.pointer)>) WriteValue(w, v.*D.pointer, st);
    });
  }
}

template <class T>
void KBinaryFormatter::ReadValue(KBinaryReader& r, T& out, ReadState& st) {
  DepthGuard guard(st.depth);
  if constexpr (std::is_same_v<T, bool>) {
    // Read as a byte and checked first, because copying a value other than 0 or 1 into a bool
    // would be undefined behaviour.
    const std::uint8_t b = r.ReadByte();
    if (b > 1) throw KSerializationError("A boolean in the stream is neither 0 nor 1.");
    out = b == 1;
  } else if constexpr (std::is_enum_v<T>) {
    std::underlying_type_t<T> raw{};
    ReadValue(r, raw, st);
    out = static_cast<T>(raw);
  } else if constexpr (std::is_arithmetic_v<T>) {
    // Covers char as well, which takes one byte like its written form, so no separate branch is
    // needed here.
    unsigned char b[sizeof(T)];
    for (auto& x : b) x = r.ReadByte();
    std::memcpy(&out, b, sizeof(T));
  } else if constexpr (std::is_same_v<T, std::string>) {
    out = r.ReadString();
  } else if constexpr (std::is_same_v<T, Engine::Vec2>) {
    out.x = r.ReadSingle(), out.y = r.ReadSingle();
  } else if constexpr (std::is_same_v<T, Engine::Vec3>) {
    out.x = r.ReadSingle(), out.y = r.ReadSingle(), out.z = r.ReadSingle();
  } else if constexpr (std::is_same_v<T, Engine::Vec4>) {
    out.x = r.ReadSingle(), out.y = r.ReadSingle(), out.z = r.ReadSingle(), out.w = r.ReadSingle();
  } else if constexpr (std::is_same_v<T, Engine::Quat>) {
    out.x = r.ReadSingle(), out.y = r.ReadSingle(), out.z = r.ReadSingle(), out.w = r.ReadSingle();
  } else if constexpr (std::is_same_v<T, std::array<std::uint8_t, 4>>) {
    for (auto& b : out) b = r.ReadByte();
  } else if constexpr (IsVec<T>::value) {
    using E = typename T::value_type;
    constexpr size_t minSize = MinSize<E>();
    // Every element takes at least minSize bytes; elements of no size are capped outright.
    const std::uint64_t n = r.Read7BitEncodedInt();
    // The check must come before reserve, or a forged length could ask for a huge allocation. With
    // 100 bytes left, a list of Vec3 may claim at most 100 / 12 = 8 elements. Described classes
    // have a minimum of 0, so lists of them fall under the fixed cap.
    if (n > (minSize > 0 ? r.Remaining() / minSize : 65536)) throw KSerializationError("A list in the stream is longer than the data that follows.");
    T result;
    result.reserve(static_cast<size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i) {
      E e{};
      ReadValue(r, e, st);
      result.push_back(std::move(e));
    }
    out = std::move(result);
  } else if constexpr (IsMap<T>::value) {
    using K = typename T::key_type;
    using V = typename T::mapped_type;
    constexpr size_t minSize = MinSize<K>() + MinSize<V>();
    const std::uint64_t n = r.Read7BitEncodedInt();
    if (n > (minSize > 0 ? r.Remaining() / minSize : 65536)) throw KSerializationError("A map in the stream is longer than the data that follows.");
    T result;
    for (std::uint64_t i = 0; i < n; ++i) {
      K k{};
      V v{};
      ReadValue(r, k, st);
      ReadValue(r, v, st);
      // If a key occurs twice in the stream, the later value wins.
      result.insert_or_assign(std::move(k), std::move(v));
    }
    out = std::move(result);
  } else if constexpr (IsOpt<T>::value) {
    bool has = false;
    ReadValue(r, has, st);
    if (!has) {
      out.reset();
      return;
    }
    typename T::value_type v{};
    ReadValue(r, v, st);
    out = std::move(v);
  } else if constexpr (IsShared<T>::value) {
    using U = typename T::element_type;
    // Valid ids are 0, those already in the table, and the next free one, which announces a new
    // object whose members follow. After two objects, 1 and 2 are back references and 3 is new.
    const std::uint64_t id = r.Read7BitEncodedInt(st.objects.size() + 1);
    if (id == 0) {
      out.reset();
      return;
    }
    if (id <= st.objects.size()) {
      auto& [ptr, type] = st.objects[id - 1];
      // A cast from shared_ptr<void> is valid only to the type stored, so the types must match
      // exactly; a base class does not count.
      if (type != std::type_index(typeid(U))) throw KSerializationError("A shared reference in the stream points at an object of another class.");
      out = std::static_pointer_cast<U>(ptr);
      return;
    }
    static_assert(std::is_default_constructible_v<U>, "shared objects are rebuilt default-constructed");
    auto p = std::make_shared<U>();
    // Entered in the table before its members are read, so that a member pointing back to this
    // object finds it. Nested objects then take the following ids in the same order as the writer
    // gave them.
    st.objects.emplace_back(std::static_pointer_cast<void>(p), std::type_index(typeid(U)));
    out = p;
    ReadValue(r, *p, st);
  } else {
    static_assert(boost::describe::has_describe_members<T>::value, "KSerialization needs a described class");
    boost::mp11::mp_for_each<boost::describe::describe_members<T, kAll>>([&](auto D) {
      if constexpr (std::is_member_object_pointer_v<decltype(D.pointer)>) ReadValue(r, out.*D.pointer, st);
    });
  }
}

}  // namespace Kavo
