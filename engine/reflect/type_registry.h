#pragma once
// The one type registry: factories by simple and namespace-qualified name, base chains, fields
// (public and private) read and written through `Value`, methods with parameter names invoked
// with a list of values, and enumerations by name. Classes describe themselves with
// BOOST_DESCRIBE_CLASS / BOOST_DESCRIBE_ENUM and register in their source file:
//
//   MB_REGISTER_TYPE(Kavo::KWindowManager, "Kavo.KWindowManager");
//   MB_METHOD_PARAMS(Kavo::KWindowManager, FadeIn, "duration", "callback");
//   MB_REGISTER_ENUM(Kavo::eBlockType, "Kavo.eBlockType");
//
// The scene loader, Instantiate, persistent listeners, the framework's reflection and the
// table loader all go through it.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <boost/describe.hpp>
#include <boost/mp11.hpp>

#include "engine/reflect/value.h"

namespace Engine {

struct FieldInfo {
  std::string name;
  ValueKind kind = ValueKind::Null;
  ValueKind elementKind = ValueKind::Null;  // for lists
  std::string typeName;                     // component, asset, enum or struct type it holds
  bool isPublic = true;
  std::function<Value(const Object*)> get;
  // False when the value has the wrong kind or the object is not of the field's class.
  std::function<bool(Object*, const Value&)> set;
};

struct MethodInfo {
  std::string name;
  std::vector<std::string> paramNames;
  std::vector<ValueKind> paramKinds;
  std::vector<std::string> paramTypes;
  ValueKind returnKind = ValueKind::Null;
  bool isPublic = true;
  // Converts the arguments and calls; `error` says what was wrong when it returns nullopt.
  std::function<std::optional<Value>(Object*, const std::vector<Value>&, std::string* error)> invoke;
  int Arity() const { return static_cast<int>(paramKinds.size()); }
};

struct TypeInfo {
  std::string name;           // simple name, "KWindowManager"
  std::string qualifiedName;  // "Kavo.KWindowManager"
  std::type_index type = typeid(void);
  std::optional<std::type_index> baseType;
  bool isComponent = false;
  std::function<std::unique_ptr<Component>()> create;  // null for abstract types
  std::vector<FieldInfo> fields;                       // this class's own
  std::vector<MethodInfo> methods;                     // this class's own

  const TypeInfo* Base() const;
  // Own and inherited fields, base classes first.
  std::vector<const FieldInfo*> AllFields() const;
  const FieldInfo* FindField(std::string_view fieldName) const;
  // Finds a method by name (and arity, when given), this class first, then its bases.
  const MethodInfo* FindMethod(std::string_view methodName, int arity = -1) const;
  bool IsA(const TypeInfo* other) const;
};

struct EnumInfo {
  std::string name;
  std::string qualifiedName;
  std::type_index type = typeid(void);
  std::vector<std::pair<std::string, std::int64_t>> values;
  std::optional<std::int64_t> ValueOf(std::string_view name) const;
  const std::string* NameOf(std::int64_t value) const;
};

class TypeRegistry {
 public:
  // Finds by simple or qualified name ("Button" or "Engine.Button").
  static const TypeInfo* Find(std::string_view name);
  static const TypeInfo* Of(const std::type_info& info);
  // The registered type of an object's dynamic class, or its nearest registered base.
  static const TypeInfo* Of(const Object& object);
  static const EnumInfo* FindEnum(std::string_view name);
  static const EnumInfo* EnumOf(const std::type_info& info);
  static std::vector<const TypeInfo*> All();
  // Creates a component of a registered type by name; null for unknown or abstract types.
  static std::unique_ptr<Component> Create(std::string_view name);

  template <class T>
  static TypeInfo& Register(std::string qualifiedName);
  template <class E>
  static EnumInfo& RegisterEnum(std::string qualifiedName);
  static void SetParamNames(const std::type_info& type, std::string_view method, std::vector<std::string> names);
  // For hand-written registrations (types that are not described, such as SceneObject).
  static TypeInfo& RegisterManual(TypeInfo info);

 private:
  static TypeInfo& Insert(TypeInfo info);
  static EnumInfo& InsertEnum(EnumInfo info);
};

namespace detail {

template <class T>
constexpr bool kIsReflectable = Reflectable<T>;

template <class Sig>
struct MethodTraits;
template <class C, class R, class... A>
struct MethodTraits<R (C::*)(A...)> {
  using Return = R;
  using Args = boost::mp11::mp_list<std::decay_t<A>...>;
  static constexpr bool kConst = false;
};
template <class C, class R, class... A>
struct MethodTraits<R (C::*)(A...) const> {
  using Return = R;
  using Args = boost::mp11::mp_list<std::decay_t<A>...>;
  static constexpr bool kConst = true;
};
template <class C, class R, class... A>
struct MethodTraits<R (C::*)(A...) noexcept> : MethodTraits<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct MethodTraits<R (C::*)(A...) const noexcept> : MethodTraits<R (C::*)(A...) const> {};

template <class T, class M>
FieldInfo MakeField(const char* name, M T::*pointer, bool isPublic) {
  using F = std::decay_t<M>;
  FieldInfo f;
  f.name = name;
  f.isPublic = isPublic;
  f.kind = ValueTraits<F>::kind;
  if constexpr (ValueTraits<F>::kind == ValueKind::List) f.elementKind = ValueTraits<F>::elementKind;
  f.typeName = ValueTraits<F>::TypeName();
  f.get = [pointer](const Object* o) -> Value {
    auto* t = dynamic_cast<const T*>(o);
    return t ? ValueTraits<F>::To(t->*pointer) : Value();
  };
  f.set = [pointer](Object* o, const Value& v) -> bool {
    auto* t = dynamic_cast<T*>(o);
    if (!t) return false;
    F tmp{};
    if (!ValueTraits<F>::From(v, tmp)) return false;
    t->*pointer = std::move(tmp);
    return true;
  };
  return f;
}

template <class T, class P>
MethodInfo MakeMethod(const char* name, P pointer, bool isPublic) {
  using Tr = MethodTraits<P>;
  using Args = typename Tr::Args;
  using R = typename Tr::Return;
  MethodInfo m;
  m.name = name;
  m.isPublic = isPublic;
  boost::mp11::mp_for_each<boost::mp11::mp_transform<boost::mp11::mp_identity, Args>>([&](auto id) {
    using A = typename decltype(id)::type;
    if constexpr (kIsReflectable<A>) {
      m.paramKinds.push_back(ValueTraits<A>::kind);
      m.paramTypes.push_back(ValueTraits<A>::TypeName());
    } else {
      m.paramKinds.push_back(ValueKind::Null);
      m.paramTypes.push_back("?");
    }
  });
  if constexpr (!std::is_void_v<R> && kIsReflectable<std::decay_t<R>>) m.returnKind = ValueTraits<std::decay_t<R>>::kind;
  m.invoke = [pointer](Object* o, const std::vector<Value>& args, std::string* error) -> std::optional<Value> {
    auto* t = dynamic_cast<T*>(o);
    if (!t) {
      if (error) *error = "the target is not of the method's class";
      return std::nullopt;
    }
    constexpr size_t n = boost::mp11::mp_size<Args>::value;
    if (args.size() != n) {
      if (error) *error = "expected " + std::to_string(n) + " arguments, got " + std::to_string(args.size());
      return std::nullopt;
    }
    bool ok = true;
    auto call = [&]<size_t... I>(std::index_sequence<I...>) -> std::optional<Value> {
      std::tuple<boost::mp11::mp_at_c<Args, I>...> converted;
      if constexpr (n > 0) {
        (([&] {
           using A = boost::mp11::mp_at_c<Args, I>;
           if constexpr (kIsReflectable<A>) {
             if (ok && !ValueTraits<A>::From(args[I], std::get<I>(converted))) {
               ok = false;
               if (error) *error = "argument " + std::to_string(I + 1) + " has the wrong kind";
             }
           } else {
             ok = false;
             if (error) *error = "argument " + std::to_string(I + 1) + " cannot be passed by reflection";
           }
         }()),
         ...);
      }
      if (!ok) return std::nullopt;
      if constexpr (std::is_void_v<R>) {
        (t->*pointer)(std::get<I>(converted)...);
        return Value();
      } else if constexpr (kIsReflectable<std::decay_t<R>>) {
        return ValueTraits<std::decay_t<R>>::To((t->*pointer)(std::get<I>(converted)...));
      } else {
        (t->*pointer)(std::get<I>(converted)...);
        return Value();
      }
    };
    return call(std::make_index_sequence<n>{});
  };
  return m;
}

template <class T, unsigned Mod>
void AddMembers(TypeInfo& info) {
  using namespace boost::describe;
  constexpr bool isPublic = (Mod & mod_public) != 0;
  boost::mp11::mp_for_each<describe_members<T, Mod>>([&](auto D) {
    using P = decltype(D.pointer);
    if constexpr (std::is_member_object_pointer_v<P>) {
      using F = std::decay_t<decltype(std::declval<T&>().*D.pointer)>;
      static_assert(kIsReflectable<F>, "a described field has a type the registry cannot convert");
      info.fields.push_back(MakeField<T>(D.name, D.pointer, isPublic));
    }
  });
  boost::mp11::mp_for_each<describe_members<T, Mod | mod_function>>([&](auto D) {
    info.methods.push_back(MakeMethod<T>(D.name, D.pointer, isPublic));
  });
}

}  // namespace detail

template <class T>
TypeInfo& TypeRegistry::Register(std::string qualifiedName) {
  using namespace boost::describe;
  TypeInfo info;
  info.qualifiedName = qualifiedName;
  const auto dot = qualifiedName.rfind('.');
  info.name = dot == std::string::npos ? qualifiedName : qualifiedName.substr(dot + 1);
  info.type = typeid(T);
  info.isComponent = std::is_base_of_v<Component, T>;
  if constexpr (has_describe_bases<T>::value) {
    using Bases = describe_bases<T, mod_any_access>;
    if constexpr (boost::mp11::mp_size<Bases>::value > 0) {
      using B = typename boost::mp11::mp_front<Bases>::type;
      info.baseType = std::type_index(typeid(B));
    }
  }
  if constexpr (std::is_base_of_v<Component, T> && std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
    info.create = [] { return std::unique_ptr<Component>(new T()); };
  }
  if constexpr (has_describe_members<T>::value) {
    detail::AddMembers<T, mod_public>(info);
    detail::AddMembers<T, mod_protected>(info);
    detail::AddMembers<T, mod_private>(info);
  }
  return Insert(std::move(info));
}

template <class E>
EnumInfo& TypeRegistry::RegisterEnum(std::string qualifiedName) {
  EnumInfo info;
  info.qualifiedName = qualifiedName;
  const auto dot = qualifiedName.rfind('.');
  info.name = dot == std::string::npos ? qualifiedName : qualifiedName.substr(dot + 1);
  info.type = typeid(E);
  boost::mp11::mp_for_each<boost::describe::describe_enumerators<E>>(
      [&](auto D) { info.values.emplace_back(D.name, static_cast<std::int64_t>(D.value)); });
  return InsertEnum(std::move(info));
}

#define MB_REFLECT_CONCAT_(a, b) a##b
#define MB_REFLECT_CONCAT(a, b) MB_REFLECT_CONCAT_(a, b)
#define MB_REGISTER_TYPE(T, qualified)                                       \
  static const bool MB_REFLECT_CONCAT(mb_registered_type_, __COUNTER__) = \
      (::Engine::TypeRegistry::Register<T>(qualified), true)
#define MB_REGISTER_ENUM(E, qualified)                                       \
  static const bool MB_REFLECT_CONCAT(mb_registered_enum_, __COUNTER__) = \
      (::Engine::TypeRegistry::RegisterEnum<E>(qualified), true)
#define MB_METHOD_PARAMS(T, method, ...)                                        \
  static const bool MB_REFLECT_CONCAT(mb_method_params_, __COUNTER__) =      \
      (::Engine::TypeRegistry::SetParamNames(typeid(T), #method, {__VA_ARGS__}), true)

}  // namespace Engine
