#pragma once
// A listener stored in a scene file: a target (an object or a component), a method name and an
// optional constant argument, such as SetActive(false) on an object. Buttons keep a list of these
// next to their run-time listeners.
#include <string>

#include <boost/describe.hpp>

#include "engine/reflect/value.h"

namespace Engine {

struct PersistentCall {
  Ref<SceneObject> targetObject;     // set when the target is an object
  Ref<Component> targetComponent;    // set when the target is a component
  std::string method;
  Value argument;                    // null for a call without an argument
  bool hasArgument = false;

  // Calls the method through the type registry; logs and returns false when it cannot.
  bool Invoke() const;
};

template <>
struct ValueTraits<PersistentCall> {
  static constexpr ValueKind kind = ValueKind::Struct;
  static std::string TypeName() { return "PersistentCall"; }
  static Value To(const PersistentCall& c);
  static bool From(const Value& v, PersistentCall& out);
};

}  // namespace Engine
