#include "game/arrangement/mb_furniture.h"

#include "engine/core/world.h"
#include "engine/scene_io/scene_files.h"
#include "engine/render/mesh.h"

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
  // The box is grown from the renderers alone (the framework's general bounding box starts from
  // the world origin, which would stretch the box of any model standing elsewhere), and given in
  // the furniture's own space, as the collider is.
  const Engine::Transform* tm = GetTransform();
  bool any = false;
  Engine::Vec3 mn(0), mx(0);
  for (auto* renderer : Owner()->GetComponentsInChildren<Engine::MeshRenderer>(true)) {
    const auto [wmin, wmax] = renderer->WorldBounds();
    for (int i = 0; i < 8; ++i) {
      const Engine::Vec3 corner(i & 1 ? wmax.x : wmin.x, i & 2 ? wmax.y : wmin.y, i & 4 ? wmax.z : wmin.z);
      const Engine::Vec3 p = tm->InverseTransformPoint(corner);
      mn = any ? glm::min(mn, p) : p;
      mx = any ? glm::max(mx, p) : p;
      any = true;
    }
  }
  box->SetCenter((mn + mx) * 0.5f);
  box->SetSize(mx - mn);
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
    // The shift is added to where the model stands now, so a model whose own origin is not at
    // the furniture's origin also ends up with its box's bottom centre there.
    Engine::Transform* model = modelGO->GetTransform();
    model->SetLocalPosition(model->LocalPosition() + Engine::Vec3(-centre.x, size.y * 0.5f - centre.y, -centre.z));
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
