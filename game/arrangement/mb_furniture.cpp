#include "game/arrangement/mb_furniture.h"

#include "engine/core/world.h"
#include "engine/scene_io/scene_files.h"
#include "framework/core/k_util.h"

namespace Kavo::Mossbrick {

MB_REGISTER_ENUM(eBackgroundLayer, "Kavo.Mossbrick.eBackgroundLayer");
MB_REGISTER_TYPE(MbFurniture, "Kavo.Mossbrick.MbFurniture");

Engine::BoxCollider* MbFurniture::BoundingBox() {
  if (!_boundingBox) _boundingBox = UpdateBoundingBox();
  return _boundingBox.Get();
}

Engine::BoxCollider* MbFurniture::UpdateBoundingBox() {
  Engine::BoxCollider* box = _boundingBox.Get();
  if (!box) box = Owner()->GetComponent<Engine::BoxCollider>();
  if (!box) box = Owner()->AddComponent<Engine::BoxCollider>();
  if (!_boundingBox) _boundingBox = box;
  return FitCollider(box);
}

Engine::BoxCollider* MbFurniture::FitCollider(Engine::BoxCollider* box) {
  // The renderers' bounds are in world space; the collider is given in the furniture's own space.
  const KBounds world = KUtil::FindBoundingBox(Owner());
  const KBounds local = KUtil::InverseTransformBounds(GetTransform(), world);
  box->SetCenter(local.center);
  box->SetSize(local.size);
  return box;
}

bool MbFurniture::WriteStream(KBinaryWriter& writer) {
  writer.Write(static_cast<std::int32_t>(_layer));
  return true;
}

bool MbFurniture::ReadStream(int fileVersion, KBinaryReader& reader) {
  (void)fileVersion;
  _layer = static_cast<eBackgroundLayer>(reader.ReadInt32());
  return true;
}

void MbFurniture::SnapRotate() {
  Engine::Transform* tm = GetTransform();
  tm->SetLocalRotation(tm->LocalRotation() * Engine::Math::AngleAxis(45.0f, Engine::Vec3(0, 1, 0)));
  ++_snapRotateIndex;
}

void MbFurniture::AttachModel(Engine::SceneObject* modelGO, bool updateModelCenter) {
  if (!modelGO) return;
  if (Engine::BoxCollider* old = _boundingBox.Get()) {
    Engine::World::Destroy(old);
    _boundingBox.Reset();
  }
  modelGO->GetTransform()->SetParent(GetTransform(), true);
  // The discarded collider lives until the end of the frame; fit a fresh one now.
  Engine::BoxCollider* c = Owner()->AddComponent<Engine::BoxCollider>();
  _boundingBox = c;
  FitCollider(c);
  if (updateModelCenter) {
    const Engine::Vec3 centre = c->Center();
    const Engine::Vec3 size = c->Size();
    modelGO->GetTransform()->SetLocalPosition(Engine::Vec3(-centre.x, size.y * 0.5f - centre.y, -centre.z));
    FitCollider(c);
  }
}

MbFurniture* MbFurniture::Instantiate(const Engine::Vec3& position, const Engine::Quat& rotation,
                                      Engine::Transform* parentTM) {
  Engine::SceneObject* copy = Engine::Instantiate(*Owner(), nullptr, true);
  if (!copy) return nullptr;
  copy->SetActive(true);
  MbFurniture* furniture = copy->GetComponent<MbFurniture>();
  if (!furniture) furniture = copy->AddComponent<MbFurniture>();
  furniture->AssetName = AssetName;
  furniture->UpdateBoundingBox();
  Engine::Transform* parent = parentTM ? parentTM : GetTransform()->Parent();
  copy->GetTransform()->SetParent(parent, true);
  copy->GetTransform()->SetLocalPosition(position);
  copy->GetTransform()->SetLocalRotation(rotation);
  return furniture;
}

}  // namespace Kavo::Mossbrick
