/*
 * Runs listeners stored as data and converts them to and from reflected values. From checks only
 * the shape of a stored call; Invoke looks the method up by name and argument count each time, so
 * a renamed method or a target that has gone shows up when the call is made, in the log.
 */
#include "engine/reflect/persistent_call.h"

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/reflect/type_registry.h"

namespace Engine {

bool PersistentCall::Invoke() const {
  // A component target wins when both are set.
  Object* target = targetComponent ? static_cast<Object*>(targetComponent.Get())
                                   : static_cast<Object*>(targetObject.Get());
  if (!target) {
    Log::Warning("A persistent listener's target '" + method + "' is gone");
    return false;
  }
  const TypeInfo* type = TypeRegistry::Of(*target);
  const MethodInfo* m = type ? type->FindMethod(method, hasArgument ? 1 : 0) : nullptr;
  // A listener that names an object (a placed template's root, whose components have no id in
  // the placing file) calls the first of its components that has the method.
  if (!m && !targetComponent)
    for (const auto& c : targetObject->Components()) {
      // Destroyed components are passed over. The object's own methods were tried first, so
      // SetActive with its argument is settled before this loop.
      const TypeInfo* ct = c->IsDestroyed() ? nullptr : TypeRegistry::Of(*c);
      const MethodInfo* cm = ct ? ct->FindMethod(method, hasArgument ? 1 : 0) : nullptr;
      if (!cm) continue;
      target = c.get();
      type = ct;
      m = cm;
      break;
    }
  if (!m) {
    Log::Error("Persistent listener: no method " + method + " with " + (hasArgument ? "1 argument" : "no arguments") +
               " on " + (type ? type->name : std::string("an unregistered type")));
    return false;
  }
  std::vector<Value> args;
  if (hasArgument) args.push_back(argument);
  std::string error;
  // An empty result means failure; a method with nothing to return still yields a null Value,
  // which passes.
  if (!m->invoke(target, args, &error)) {
    Log::Error("Persistent listener " + method + ": " + error);
    return false;
  }
  return true;
}

Value ValueTraits<PersistentCall>::To(const PersistentCall& c) {
  ValueStruct s;
  s.type = "PersistentCall";
  if (c.targetComponent)
    s.members.emplace_back("target", Value(c.targetComponent));
  else
    s.members.emplace_back("target", Value(c.targetObject));
  s.members.emplace_back("method", Value(c.method));
  if (c.hasArgument) s.members.emplace_back("argument", c.argument);
  return Value(std::move(s));
}

bool ValueTraits<PersistentCall>::From(const Value& v, PersistentCall& out) {
  auto* s = v.TryGet<ValueStruct>();
  if (!s) return false;
  PersistentCall c;
  // A missing or null target is accepted and leaves both references unset; a target of another
  // kind fails the read.
  if (const Value* t = s->Find("target")) {
    if (auto* o = t->TryGet<Ref<SceneObject>>())
      c.targetObject = *o;
    else if (auto* comp = t->TryGet<Ref<Component>>())
      c.targetComponent = *comp;
    else if (!t->IsNull())
      return false;
  }
  const Value* m = s->Find("method");
  if (!m || !m->Is<std::string>()) return false;
  c.method = m->AsString();
  if (const Value* a = s->Find("argument")) {
    // Presence decides, not the value: an argument of false still makes a one-argument call.
    c.argument = *a;
    c.hasArgument = true;
  }
  // Written last, so a failed read leaves out unchanged.
  out = std::move(c);
  return true;
}

}  // namespace Engine
