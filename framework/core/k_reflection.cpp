/*
 * Looks up and calls members by name through the engine's type registry, orders member names, and
 * moves typed values between Engine::Value and the binary streams. Calls by name go through
 * FindMethod, which fills a shared cache that ResetClassState empties; field access asks the
 * registry each time. Absence is reported by a null pointer, an empty optional, a default or
 * false, while exceptions are kept for ambiguous method names and failed invocations.
 */
#include "framework/core/k_reflection.h"

#include <memory>
#include <mutex>

#include <unicode/ucol.h>

namespace Kavo {

namespace {
// Created on first use, so static initialisers elsewhere can call it in any order. The transparent
// comparator lets a string_view be looked up without building a string. No lock guards the map, so
// lookups must not overlap between threads.
std::map<const Engine::TypeInfo*, std::map<std::string, const Engine::MethodInfo*, std::less<>>>& MethodInfos() {
  static std::map<const Engine::TypeInfo*, std::map<std::string, const Engine::MethodInfo*, std::less<>>> s_method_infos;
  return s_method_infos;
}

// Lets unique_ptr release the collator through ICU's own close function.
struct CollatorClose {
  void operator()(UCollator* c) const { ucol_close(c); }
};

// The root locale's collation; comparing through it is safe from several threads at once.
const UCollator* RootCollator() {
  // Opened once, on the first comparison. If opening fails the pointer stays null for good, and
  // CompareNames then uses byte order throughout.
  static std::unique_ptr<UCollator, CollatorClose> s_collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCollator, CollatorClose> c(ucol_open("", &status));
    if (U_FAILURE(status)) c.reset();
    return c;
  }();
  return s_collator.get();
}
}  // namespace

// Returns -1, 0 or 1. Collation puts "a" before "B", where plain byte order would put it after.
int KReflection::CompareNames(std::string_view a, std::string_view b) {
  if (const UCollator* c = RootCollator()) {
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(c, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                                static_cast<int32_t>(b.size()), &status);
    if (U_SUCCESS(status)) {
      if (r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
    }
  }
  // Reached when there is no collator, when the comparison fails, or when collation calls the
  // names equal. Deciding ties by bytes means 0 is returned only for identical strings, so the
  // order of different names never depends on their input order.
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Shell sort with gaps from the series 1, 4, 13, 40. For 20 names the gap grows to 13, since 40 is
// too large, and integer division then takes it through 4 to 1. The last pass is a plain insertion
// sort, which guarantees the order. The sort is not stable, but that cannot show, because names
// that compare equal are identical.
void KReflection::SortMemberNames(std::vector<std::string>& names) {
  const size_t n = names.size();
  size_t gap = 1;
  while (gap * 3 + 1 <= n) gap = gap * 3 + 1;
  for (; gap >= 1; gap /= 3) {
    for (size_t i = gap; i < n; ++i) {
      // The name is lifted out so that larger ones can be moved up by one gap, without copying,
      // until its slot is found.
      std::string v = std::move(names[i]);
      size_t j = i;
      while (j >= gap && CompareNames(names[j - gap], v) > 0) {
        names[j] = std::move(names[j - gap]);
        j -= gap;
      }
      names[j] = std::move(v);
    }
    if (gap == 1) break;
  }
}

// Turns Kavo::KObject into Kavo.KObject; a single colon is kept as it is.
std::string KReflection::FullTypeName(const std::type_info& info) {
  std::string name = Engine::DemangledTypeName(info);
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') {
      out.push_back('.');
      ++i;
    } else {
      out.push_back(name[i]);
    }
  }
  return out;
}

// Walks from the given type towards its bases and stops at the first level that has the name, so a
// derived method hides a base one. Two methods with that name on one level throw, since a name
// alone cannot choose between overloads. A hit is cached under the type asked for, not the one
// that declares it; a miss is not cached and walks the chain again next time.
const Engine::MethodInfo* KReflection::FindMethod(const Engine::TypeInfo* tp, std::string_view fun_name) {
  if (!tp) return nullptr;
  // The cached pointers refer to elements of the types' method lists, so those lists must not
  // change while the cache holds them.
  auto& cache = MethodInfos()[tp];
  if (auto it = cache.find(fun_name); it != cache.end()) return it->second;
  for (const Engine::TypeInfo* t = tp; t; t = t->Base()) {
    const Engine::MethodInfo* found = nullptr;
    for (const auto& m : t->methods) {
      if (m.name != fun_name) continue;
      // The scan goes on after the first match just to detect a second one.
      if (found) throw std::runtime_error("Ambiguous match found for the method '" + std::string(fun_name) + "'.");
      found = &m;
    }
    if (found) {
      cache.emplace(std::string(fun_name), found);
      return found;
    }
  }
  return nullptr;
}

std::optional<Engine::Value> KReflection::InvokeMethod(Engine::Object* obj, std::string_view methodName,
                                                       const std::vector<Engine::Value>& argus) {
  // A null object or an unknown method gives nullopt, whereas a method that was found but returns
  // no result throws with its error text. Callers can therefore tell a missing method from a
  // failed call.
  if (!obj) return std::nullopt;
  const Engine::MethodInfo* m = FindMethod(Engine::TypeRegistry::Of(*obj), methodName);
  if (!m) return std::nullopt;
  std::string error;
  auto result = m->invoke(obj, argus, &error);
  if (!result) throw std::invalid_argument("KReflection.InvokeMethod " + std::string(methodName) + ": " + error);
  return result;
}

std::optional<std::vector<std::string>> KReflection::GetMethodParameterTypes(const Engine::TypeInfo* tp, std::string_view fun_name) {
  return GetMethodParameterTypes(FindMethod(tp, fun_name));
}

std::optional<std::vector<std::string>> KReflection::GetMethodParameterTypes(const Engine::MethodInfo* mi) {
  if (!mi) return std::nullopt;
  return mi->paramTypes;
}

std::string KReflection::GetParamName(const Engine::MethodInfo* method, int index) {
  // The sign is tested before the cast, because a negative index would turn into a huge unsigned
  // value.
  if (!method || index < 0 || static_cast<size_t>(index) >= method->paramNames.size()) return "";
  return method->paramNames[static_cast<size_t>(index)];
}

std::vector<const Engine::FieldInfo*> KReflection::FindAllFields(const Engine::Object* target) {
  if (!target) return {};
  const Engine::TypeInfo* t = Engine::TypeRegistry::Of(*target);
  return t ? t->AllFields() : std::vector<const Engine::FieldInfo*>{};
}

std::vector<std::string> KReflection::FindAllMembers(const Engine::Object* target, bool fields, bool properties, bool methods) {
  std::vector<std::string> out;
  if (!target) return out;
  const Engine::TypeInfo* tp = Engine::TypeRegistry::Of(*target);
  // Either flag adds the same registered fields, and setting both adds them once.
  if ((fields || properties) && tp)
    for (const auto* f : tp->AllFields()) out.push_back(f->name);
  // Methods are listed from the derived type up to its bases, so a name registered on several
  // levels appears more than once.
  if (methods)
    for (const Engine::TypeInfo* t = tp; t; t = t->Base())
      for (const auto& m : t->methods) out.push_back(m.name);
  return out;
}

// Walks the same lists as FindAllMembers but keeps only the entries whose isPublic is false.
std::vector<std::string> KReflection::FindAllStaticMembers(const Engine::Object* target, bool fields, bool properties, bool methods) {
  std::vector<std::string> out;
  if (!target) return out;
  const Engine::TypeInfo* tp = Engine::TypeRegistry::Of(*target);
  if ((fields || properties) && tp)
    for (const auto* f : tp->AllFields())
      if (!f->isPublic) out.push_back(f->name);
  if (methods)
    for (const Engine::TypeInfo* t = tp; t; t = t->Base())
      for (const auto& m : t->methods)
        if (!m.isPublic) out.push_back(m.name);
  return out;
}

const Engine::FieldInfo* KReflection::FindField(const Engine::Object* target, std::string_view name) {
  if (!target) return nullptr;
  const Engine::TypeInfo* t = Engine::TypeRegistry::Of(*target);
  return t ? t->FindField(name) : nullptr;
}

// The default covers only a field that cannot be found; one that exists returns its own value,
// whatever that is.
Engine::Value KReflection::GetFieldValue2(const Engine::Object* target, std::string_view name, Engine::Value default_value) {
  const Engine::FieldInfo* f = FindField(target, name);
  if (!f) return default_value;
  return f->get(target);
}

bool KReflection::SetFieldValue(Engine::Object* target, std::string_view name, const Engine::Value& value) {
  const Engine::FieldInfo* f = FindField(target, name);
  if (!f) return false;
  return f->set(target, value);
}

// Must agree with Read, which returns nullopt for exactly these two array types.
bool KReflection::HasReadMethod(KBinaryType tp) { return tp != KBinaryType::ByteArray && tp != KBinaryType::CharArray; }
bool KReflection::HasWriteMethod(KBinaryType) { return true; }

std::optional<Engine::Value> KReflection::Read(KBinaryReader& r, KBinaryType tp) {
  switch (tp) {
    case KBinaryType::Boolean: return Engine::Value(r.ReadBoolean());
    case KBinaryType::Byte: return Engine::Value(static_cast<int>(r.ReadByte()));
    case KBinaryType::SByte: return Engine::Value(static_cast<int>(r.ReadSByte()));
    case KBinaryType::Int16: return Engine::Value(static_cast<int>(r.ReadInt16()));
    case KBinaryType::UInt16: return Engine::Value(static_cast<int>(r.ReadUInt16()));
    case KBinaryType::Int32: return Engine::Value(r.ReadInt32());
    // Widened to a signed 64-bit value, because 4294967295 would not fit in an int.
    case KBinaryType::UInt32: return Engine::Value(static_cast<long long>(r.ReadUInt32()));
    case KBinaryType::Int64: return Engine::Value(static_cast<long long>(r.ReadInt64()));
    case KBinaryType::UInt64: return Engine::Value(static_cast<unsigned long long>(r.ReadUInt64()));
    case KBinaryType::Single: return Engine::Value(r.ReadSingle());
    case KBinaryType::Double: return Engine::Value(r.ReadDouble());
    // The value becomes a double, so a decimal with more digits than a double can hold loses
    // precision.
    case KBinaryType::Decimal: return Engine::Value(r.ReadDecimal().ToDouble());
    case KBinaryType::Char: {
      // The character is encoded again through a temporary writer, so the value holds it as a
      // string of the writer's bytes.
      KBinaryWriter w;
      w.Write(r.ReadChar());
      return Engine::Value(std::string(w.Bytes().begin(), w.Bytes().end()));
    }
    case KBinaryType::String: return Engine::Value(r.ReadString());
    case KBinaryType::ByteArray:
    case KBinaryType::CharArray: return std::nullopt;
  }
  return std::nullopt;
}

// The value must already hold a fitting kind: integer types need an integer, Single and Double
// take either number, and text types need a string. A mismatch returns false before anything is
// written, so the stream is left as it was.
bool KReflection::Write(KBinaryWriter& w, KBinaryType tp, const Engine::Value& v) {
  const auto* i = v.TryGet<std::int64_t>();
  const auto* d = v.TryGet<double>();
  const auto* b = v.TryGet<bool>();
  const auto* s = v.TryGet<std::string>();
  const bool number = i || d;
  const double asDouble = i ? static_cast<double>(*i) : (d ? *d : 0);
  const std::int64_t asInt = i ? *i : static_cast<std::int64_t>(asDouble);
  switch (tp) {
    case KBinaryType::Boolean:
      if (!b) return false;
      w.Write(*b);
      return true;
    // The integer casts keep just the low bits without a range check: 300 written as Byte becomes
    // 44.
    case KBinaryType::Byte: if (!i) return false; w.Write(static_cast<std::uint8_t>(asInt)); return true;
    case KBinaryType::SByte: if (!i) return false; w.Write(static_cast<std::int8_t>(asInt)); return true;
    case KBinaryType::Int16: if (!i) return false; w.Write(static_cast<std::int16_t>(asInt)); return true;
    case KBinaryType::UInt16: if (!i) return false; w.Write(static_cast<std::uint16_t>(asInt)); return true;
    case KBinaryType::Int32: if (!i) return false; w.Write(static_cast<std::int32_t>(asInt)); return true;
    case KBinaryType::UInt32: if (!i) return false; w.Write(static_cast<std::uint32_t>(asInt)); return true;
    case KBinaryType::Int64: if (!i) return false; w.Write(static_cast<std::int64_t>(asInt)); return true;
    case KBinaryType::UInt64: if (!i) return false; w.Write(static_cast<std::uint64_t>(asInt)); return true;
    case KBinaryType::Single: if (!number) return false; w.Write(static_cast<float>(asDouble)); return true;
    case KBinaryType::Double: if (!number) return false; w.Write(asDouble); return true;
    case KBinaryType::Decimal: if (!i) return false; w.Write(KDecimal::FromInt(asInt)); return true;
    case KBinaryType::Char: {
      if (!s || s->empty()) return false;
      // Reads the string's bytes back as a stream to decode its first character; any further ones
      // are ignored. Bytes that do not form a character make the reader throw, which is reported
      // as false.
      KBinaryReader r(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s->data()), s->size()));
      try {
        w.Write(r.ReadChar());
      } catch (const KStreamError&) {
        return false;
      }
      return true;
    }
    case KBinaryType::String: if (!s) return false; w.Write(*s); return true;
    case KBinaryType::ByteArray:
    case KBinaryType::CharArray:
      if (!s) return false;
      w.WriteChars(*s);
      return true;
  }
  return false;
}

// Clears only the method cache; the registry is untouched, and later lookups fill the cache again.
void KReflection::ResetClassState() { MethodInfos().clear(); }

}  // namespace Kavo
