/*
 * Records a scene as the current one when its object becomes active, and keeps a table of named
 * group objects created under the scene. Disabling a scene does not clear that record, so being
 * current does not prove that a scene is active.
 */
#include "game/shell/k_scene.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "framework/core/k_framework_state.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(KScene, "Kavo.Mossbrick.KScene");

namespace {
// The comma expression registers the reset during static initialisation and then yields true; the
// variable exists to make that call run.
const bool s_resetAdded = (KFrameworkState::AddReset([] { KScene::ResetClassState(); }), true);
}

void KScene::OnEnable() { s_current = this; }

void KScene::OnDisable() { KObject::OnDisable(); }

Engine::SceneObject* KScene::AddGroupObject(const std::string& groupName) {
  Engine::SceneObject* group = Engine::World::CreateObject(groupName, Owner());
  _groupObjects[groupName] = group;
  return group;
}

Engine::SceneObject* KScene::GetGroupObject(const std::string& groupName) const {
  auto it = _groupObjects.find(groupName);
  return it == _groupObjects.end() ? nullptr : it->second.Get();
}

bool KScene::AttachToGroup(const std::string& groupName, Engine::SceneObject* go) {
  Engine::SceneObject* group = GetGroupObject(groupName);
  if (!group || !go) {
    Engine::Log::Error("KScene.AttachToGroup: no group named '" + groupName + "' on " + Name() + ".");
    return false;
  }
  go->GetTransform()->SetParent(group->GetTransform());
  return true;
}

// Destroys the objects still in the table; one whose entry was replaced under the same name is not
// reached.
void KScene::ClearGroups() {
  for (auto& [name, group] : _groupObjects)
    if (group) Engine::World::Destroy(group.Get());
  _groupObjects.clear();
}

}  // namespace Kavo::Mossbrick
