#pragma once
// KReflection: finding and calling members of an object's class by name, reading and writing
// member values by name (over the engine's type registry), the binary reader/writer tables, and
// writing or reading all of an object's own fields to or from a binary stream in a fixed order:
// names sorted by the root collation (culture-aware, not byte order) with a Shell sort. C++ has no
// properties; the registry's fields stand for them where an operation names properties.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>
#include <boost/mp11.hpp>

#include "engine/reflect/type_registry.h"
#include "framework/core/k_binary_io.h"
#include "framework/core/k_serialization.h"

namespace Kavo {

// The value types the binary reader and writer know.
enum class KBinaryType { Boolean, Byte, SByte, Int16, UInt16, Int32, UInt32, Int64, UInt64, Single, Double, Decimal, Char, String, ByteArray, CharArray };

class KReflection {
 public:
  // Cached lookup of an instance method by exact name (own class first, then bases). Several
  // overloads of one name in one class are an ambiguity: std::runtime_error.
  static const Engine::MethodInfo* FindMethod(const Engine::TypeInfo* tp, std::string_view fun_name);
  static std::optional<Engine::Value> InvokeMethod(Engine::Object* obj, std::string_view methodName,
                                                   const std::vector<Engine::Value>& argus);
  static bool HasMethod(const Engine::TypeInfo* tp, std::string_view methodName) { return FindMethod(tp, methodName) != nullptr; }
  // The registry describes no class-wide methods: these answer none / false.
  static const Engine::MethodInfo* FindStaticMethod(const Engine::TypeInfo*, std::string_view) { return nullptr; }
  static bool HasStaticMethod(const Engine::TypeInfo*, std::string_view) { return false; }
  static std::optional<std::vector<std::string>> GetMethodParameterTypes(const Engine::TypeInfo* tp, std::string_view fun_name);
  static std::optional<std::vector<std::string>> GetMethodParameterTypes(const Engine::MethodInfo* mi);
  static std::string GetParamName(const Engine::MethodInfo* method, int index);

  static std::vector<const Engine::FieldInfo*> FindAllFields(const Engine::Object* target);
  static std::vector<const Engine::FieldInfo*> FindAllProperties(const Engine::Object* target) { return FindAllFields(target); }
  // Names of fields and methods (instance members, inherited included).
  static std::vector<std::string> FindAllMembers(const Engine::Object* target, bool fields = true, bool properties = true,
                                                 bool methods = true);
  // The non-public members of the class.
  static std::vector<std::string> FindAllStaticMembers(const Engine::Object* target, bool fields = true,
                                                       bool properties = true, bool methods = true);
  static Engine::Value GetFieldValue2(const Engine::Object* target, std::string_view name, Engine::Value default_value);
  static Engine::Value GetPropertyValue2(const Engine::Object* target, std::string_view name, Engine::Value default_value) {
    return GetFieldValue2(target, name, std::move(default_value));
  }
  // Typed: none when absent; std::bad_cast when the value has another type.
  template <class T>
  static std::optional<T> GetFieldValue(const Engine::Object* target, std::string_view name) {
    Engine::Value v = GetFieldValue2(target, name, Engine::Value());
    if (v.IsNull() && !FindField(target, name)) return std::nullopt;
    T out{};
    if (!Engine::ValueTraits<T>::From(v, out)) throw std::bad_cast();
    return out;
  }
  static bool SetFieldValue(Engine::Object* target, std::string_view name, const Engine::Value& value);
  static bool SetPropertyValue(Engine::Object* target, std::string_view name, const Engine::Value& value) {
    return SetFieldValue(target, name, value);
  }

  static bool HasReadMethod(KBinaryType tp);
  static bool HasWriteMethod(KBinaryType tp);
  // One value of `tp`; none when `tp` has no read operation.
  static std::optional<Engine::Value> Read(KBinaryReader& reader, KBinaryType tp);
  // False when `tp` has no write operation or the value does not convert.
  static bool Write(KBinaryWriter& writer, KBinaryType tp, const Engine::Value& value);

  // The own fields of `T` (inherited ones excluded) in collation order of their names. A field of
  // a type the writer cannot write throws std::runtime_error "Failed to find write method for
  // type ..."; the stream keeps what was written before it.
  template <class T>
  static void WriteAllFields(KBinaryWriter& writer, const T* ob);
  // Reads the same fields; fields of other types are skipped without reading. A null target
  // throws std::invalid_argument naming "target".
  template <class T>
  static void ReadAllFields(KBinaryReader& reader, T* target);

  // Sorts names by the root collation with the Shell sort of gaps 1, 4, 13, 40, ...
  static void SortMemberNames(std::vector<std::string>& names);
  static int CompareNames(std::string_view a, std::string_view b);

  static void ResetClassState();

 private:
  static const Engine::FieldInfo* FindField(const Engine::Object* target, std::string_view name);

  template <class F>
  static constexpr bool kWritable = std::is_arithmetic_v<F> || std::is_same_v<F, std::string> || std::is_same_v<F, KDecimal> ||
                                    std::is_same_v<F, char32_t>;
  template <class F>
  static void WriteOne(KBinaryWriter& w, const F& v) {
    if constexpr (std::is_same_v<F, char>) w.Write(static_cast<std::uint8_t>(v));
    else if constexpr (std::is_same_v<F, long> || std::is_same_v<F, long long>) w.Write(static_cast<std::int64_t>(v));
    else if constexpr (std::is_same_v<F, unsigned long> || std::is_same_v<F, unsigned long long>) w.Write(static_cast<std::uint64_t>(v));
    else w.Write(v);
  }
  template <class F>
  static void ReadOne(KBinaryReader& r, F& v) {
    if constexpr (std::is_same_v<F, bool>) v = r.ReadBoolean();
    else if constexpr (std::is_same_v<F, char> || std::is_same_v<F, std::uint8_t>) v = static_cast<F>(r.ReadByte());
    else if constexpr (std::is_same_v<F, std::int8_t>) v = r.ReadSByte();
    else if constexpr (std::is_same_v<F, std::int16_t>) v = r.ReadInt16();
    else if constexpr (std::is_same_v<F, std::uint16_t>) v = r.ReadUInt16();
    else if constexpr (std::is_same_v<F, std::int32_t>) v = r.ReadInt32();
    else if constexpr (std::is_same_v<F, std::uint32_t>) v = r.ReadUInt32();
    else if constexpr (std::is_integral_v<F> && std::is_signed_v<F>) v = static_cast<F>(r.ReadInt64());
    else if constexpr (std::is_integral_v<F>) v = static_cast<F>(r.ReadUInt64());
    else if constexpr (std::is_same_v<F, float>) v = r.ReadSingle();
    else if constexpr (std::is_same_v<F, double>) v = r.ReadDouble();
    else if constexpr (std::is_same_v<F, KDecimal>) v = r.ReadDecimal();
    else if constexpr (std::is_same_v<F, char32_t>) v = r.ReadChar();
    else if constexpr (std::is_same_v<F, std::string>) v = r.ReadString();
  }
  static std::string FullTypeName(const std::type_info& info);
};

template <class T>
void KReflection::WriteAllFields(KBinaryWriter& writer, const T* ob) {
  if (!ob) return;
  std::vector<std::pair<std::string, std::function<void()>>> members;
  boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_any_access>>([&](auto D) {
    using P = decltype(D.pointer);
    if constexpr (std::is_member_object_pointer_v<P>) {
      using F = std::decay_t<decltype(ob->*D.pointer)>;
      members.emplace_back(D.name, [&writer, ob, p = D.pointer] {
        if constexpr (kWritable<F>) WriteOne(writer, ob->*p);
        else throw std::runtime_error("Failed to find write method for type " + FullTypeName(typeid(F)));
      });
    }
  });
  std::vector<std::string> names;
  for (auto& m : members) names.push_back(m.first);
  SortMemberNames(names);
  for (const auto& n : names)
    for (auto& m : members)
      if (m.first == n) m.second();
}

template <class T>
void KReflection::ReadAllFields(KBinaryReader& reader, T* target) {
  if (!target) throw std::invalid_argument("Value cannot be null. (Parameter 'target')");
  std::vector<std::pair<std::string, std::function<void()>>> members;
  boost::mp11::mp_for_each<boost::describe::describe_members<T, boost::describe::mod_any_access>>([&](auto D) {
    using P = decltype(D.pointer);
    if constexpr (std::is_member_object_pointer_v<P>) {
      using F = std::decay_t<decltype(target->*D.pointer)>;
      if constexpr (kWritable<F>) members.emplace_back(D.name, [&reader, target, p = D.pointer] { ReadOne(reader, target->*p); });
    }
  });
  std::vector<std::string> names;
  for (auto& m : members) names.push_back(m.first);
  SortMemberNames(names);
  for (const auto& n : names)
    for (auto& m : members)
      if (m.first == n) m.second();
}

}  // namespace Kavo
