/*
 * Turns enabling and disabling into lifecycle hooks, lets components without per-frame work drop
 * out of the frame loop, and passes routines on to the runner. The code here copes with a
 * component that has no owner.
 */
#include "engine/core/component.h"

#include "engine/core/lifecycle.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"

namespace Engine {

Component::~Component() = default;

Transform* Component::GetTransform() const { return _owner ? _owner->GetTransform() : nullptr; }

const std::string& Component::ObjectName() const {
  static const std::string empty;
  return _owner ? _owner->Name() : empty;
}

void Component::SetEnabled(bool enabled) {
  if (_enabled == enabled) return;
  _enabled = enabled;
  World::NoteStructureChange();
  // The new flag is already stored, so on an inactive object only the hook is left out.
  if (!_owner || !_owner->ActiveInHierarchy() || _destroyed) return;
  if (enabled)
    Lifecycle::EnableComponent(this);
  else
    Lifecycle::DisableComponent(this);
}

// An override must not call this base version: it marks the component as having no update, and the
// frame loop then stops calling it.
void Component::Update() {
  _noUpdate = true;
  Lifecycle::DropFromLists(this);
}
void Component::LateUpdate() {
  _noLateUpdate = true;
  Lifecycle::DropFromLists(this);
}

std::string Component::TypeName() const { return DemangledTypeName(typeid(*this)); }

std::string Component::Describe() const {
  return TypeName() + " on '" + (_owner ? _owner->Path() : std::string("<none>")) + "'";
}

RoutineHandle Behaviour::StartRoutine(Routine routine) {
  if (!Owner() || !Owner()->ActiveInHierarchy() || IsDestroyed()) {
    Log::Warning("Routine could not be started because " + Describe() + " is inactive");
    return {};
  }
  return RoutineRunner::Start(this, std::move(routine), Describe());
}

void Behaviour::StopRoutine(RoutineHandle handle) { RoutineRunner::Stop(handle); }
void Behaviour::StopAllRoutines() { RoutineRunner::StopAllOf(this); }

}  // namespace Engine
