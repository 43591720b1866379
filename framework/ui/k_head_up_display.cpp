/*
 * Creates interface items from templates, keeps them at their targets and fades them by distance.
 * The manager finds the canvas for a kind, loads the template, binds the new item to canvas and
 * target, and then lists it on that canvas. From there both work per frame: an active item places
 * itself in LateUpdate, while its canvas sets the alpha of the items it lists. Objects are linked
 * through references that read as null once their object is gone, so they are checked before use.
 */
#include "framework/ui/k_head_up_display.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "engine/core/world.h"
#include "framework/assets/k_asset.h"
#include "framework/core/k_event_handler.h"

namespace Kavo {

// ---- item ------------------------------------------------------------------------------------

eHudType KHeadUpDisplay::HudType() const {
  // An item that is not bound yet, or whose canvas is gone, reports None.
  KHeadUpDisplayCanvas* c = _hudCanvas.Get();
  return c ? c->HudType() : eHudType::None;
}

// An explicit parent wins over the canvas's own transform. The event goes out last, so its
// handlers already find canvas, target and parent set.
void KHeadUpDisplay::Initialize(KHeadUpDisplayCanvas* hud_canvas, Engine::Transform* targetTM, Engine::Transform* parentTM) {
  _hudCanvas = hud_canvas;
  _targetTM = targetTM;
  Engine::Transform* parent = parentTM ? parentTM : (hud_canvas ? hud_canvas->GetTransform() : nullptr);
  if (parent) GetTransform()->SetParent(parent, true);
  KEventHandler::ExecuteEvent(Owner(), OnHeadUpDisplayInitialized);
}

void KHeadUpDisplay::Destroy() {
  // RemoveHud destroys the item's object and drops its list entry; without a canvas only the base
  // class's Destroy runs.
  if (KHeadUpDisplayCanvas* c = _hudCanvas.Get()) c->RemoveHud(this);
  KObject::Destroy();
}

void KHeadUpDisplay::SetAlpha(float alpha) {
  // The group is looked up, or added when missing, on the first call and then kept.
  if (!_canvas_group) {
    Engine::CanvasGroup* group = GetComponent<Engine::CanvasGroup>();
    if (!group) group = Owner()->AddComponent<Engine::CanvasGroup>();
    _canvas_group = group;
  }
  _canvas_group->SetAlpha(alpha);
  // At zero alpha the whole object is switched off, which also stops its placement. A later call
  // with a positive alpha, such as the one from UpdateFading, switches it on again.
  Owner()->SetActive(alpha > 0);
}

void KHeadUpDisplay::LateUpdate() { UpdatePlacement(); }

void KHeadUpDisplay::UpdatePlacement() {
  Engine::Transform* target = _targetTM.Get();
  KHeadUpDisplayCanvas* canvas = _hudCanvas.Get();
  if (!target || !canvas) return;
  // A camera adopted here is stored on the canvas, so the other items and the fading use it as
  // well.
  if (!canvas->Camera()) canvas->SetCamera(Engine::Camera::Main());
  Engine::Camera* camera = canvas->Camera();
  if (!camera) return;
  const Engine::Vec3 p = target->Position();
  // The offset runs along world y: a target at (2, 0, 5) with offset 1.5 gives (2, 1.5, 5).
  const Engine::Vec3 above(p.x, p.y + _offsetYPos, p.z);
  Engine::Transform* self = GetTransform();
  switch (canvas->HudType()) {
    case eHudType::World3D:
      self->SetPosition(above);
      if (_billboardType == eHudBillboardType::RotationY) {
        // Only the yaw is taken over, so the item stays upright when the camera tilts: pitch 30
        // and yaw 90 give (0, 90, 0).
        const float yaw = Engine::Math::EulerAngles(camera->GetTransform()->Rotation()).y;
        self->SetRotation(Engine::Math::Euler(0, yaw, 0));
      } else if (_billboardType == eHudBillboardType::CameraLook) {
        self->SetRotation(camera->GetTransform()->Rotation());
      }
      break;
    case eHudType::Overlay2D: {
      Engine::Vec3 s = camera->WorldToScreenPoint(above);
      // Points behind the camera can still project to coordinates inside the screen, so x is
      // forced far to the left.
      if (s.z < 0) s.x = -10000;  // behind the camera: far off the screen
      self->SetPosition(s);
      self->SetLocalRotation(Engine::Quat(1, 0, 0, 0));
      self->SetLocalScale({1, 1, 1});
      break;
    }
    default: break;
  }
}

// ---- canvas ----------------------------------------------------------------------------------

void KHeadUpDisplayCanvas::Initialize(eHudType hud_type, Engine::Canvas* canvas, Engine::Camera* camera) {
  _hudType = hud_type;
  _canvas = canvas;
  _camera = camera;
}

// Duplicates are not filtered: an item added twice takes two slots, and RemoveHud later clears
// both.
KHeadUpDisplay* KHeadUpDisplayCanvas::AddHud(KHeadUpDisplay* hud) {
  if (!hud) return nullptr;
  _huds.emplace_back(hud);
  return hud;
}

bool KHeadUpDisplayCanvas::RemoveHud(KHeadUpDisplay* hud) {
  if (!hud) return false;
  Engine::World::Destroy(hud->Owner());
  // Entries whose object is already gone are swept out too, so later items can move to a lower
  // index. The result says only that `hud` was not null, not that it was listed.
  std::erase_if(_huds, [&](const Engine::Ref<KHeadUpDisplay>& r) { return r.Get() == hud || !r; });
  return true;
}

void KHeadUpDisplayCanvas::ClearHud() {
  for (auto& r : _huds)
    if (KHeadUpDisplay* h = r.Get()) Engine::World::Destroy(h->Owner());
  _huds.clear();
}

// Null means either an index past the end or an item that has been destroyed since it was added.
KHeadUpDisplay* KHeadUpDisplayCanvas::GetHud(std::size_t idx) const { return idx < _huds.size() ? _huds[idx].Get() : nullptr; }

void KHeadUpDisplayCanvas::LateUpdate() { UpdateFading(); }

void KHeadUpDisplayCanvas::UpdateFading() {
  Engine::Camera* camera = _camera.Get();
  // A fade distance of zero or less turns fading off and leaves each alpha as it is.
  if (!_canvas || !camera || _fadeDistance <= 0) return;
  const Engine::Vec3 eye = camera->GetTransform()->Position();
  for (auto& r : _huds) {
    KHeadUpDisplay* h = r.Get();
    if (!h) continue;
    // Hidden items are inactive and do not place themselves, so their distance is measured at
    // the target's placement point as the item would stand there.
    Engine::Vec3 at = h->GetTransform()->Position();
    if (!h->Owner()->ActiveSelf() && h->TargetTM() && _hudType == eHudType::World3D) {
      const Engine::Vec3 p = h->TargetTM()->Position();
      at = {p.x, p.y + h->OffsetYPos(), p.z};
    }
    const float d = glm::distance(at, eye);
    // Near items are the hidden ones, with a ramp two units long: at fade distance 10, an item 10
    // away gets 0, at 11 it gets 0.5, and from 12 on it gets 1.
    h->SetAlpha(std::clamp((d - _fadeDistance) / 2.0f, 0.0f, 1.0f));
  }
}

// ---- manager ---------------------------------------------------------------------------------

void KHeadUpDisplayManager::Awake() {
  // A canvas assigned beforehand is kept; the search runs only without one. Both kinds are then
  // made on that same canvas, the overlay one being the default.
  if (!_defaultCanvas) _defaultCanvas = Engine::World::FindObjectOfType<Engine::Canvas>();
  if (Engine::Canvas* canvas = _defaultCanvas.Get()) {
    _defaultHudCanvas = MakeHudCanvas(eHudType::Overlay2D, canvas, Engine::Camera::Main());
    MakeHudCanvas(eHudType::World3D, canvas, Engine::Camera::Main());
  }
  // Must follow the search, so that the fallback also picks up a canvas found there.
  if (!_damageFontCanvas) _damageFontCanvas = _defaultCanvas;
}

KHeadUpDisplayCanvas* KHeadUpDisplayManager::MakeHudCanvas(eHudType hud_type, Engine::Canvas* canvas, Engine::Camera* camera) {
  if (!canvas) return nullptr;
  // The component sits on the canvas's own object, not on an item, so switching items off does not
  // stop the fading.
  auto* hud = canvas->Owner()->AddComponent<KHeadUpDisplayCanvas>();
  hud->Initialize(hud_type, canvas, camera);
  AddHudCanvas(hud);
  return hud;
}

bool KHeadUpDisplayManager::AddHudCanvas(KHeadUpDisplayCanvas* hud_canvas) {
  if (!hud_canvas) return false;
  _hudCanvas.emplace_back(hud_canvas);
  return true;
}

KHeadUpDisplayCanvas* KHeadUpDisplayManager::GetHudCanvas(std::size_t idx) const {
  return idx < _hudCanvas.size() ? _hudCanvas[idx].Get() : nullptr;
}

// The first live canvas of the type wins, in the order of adding.
KHeadUpDisplayCanvas* KHeadUpDisplayManager::GetHudCanvas(eHudType type) const {
  for (auto& r : _hudCanvas)
    if (r && r->HudType() == type) return r.Get();
  return nullptr;
}

Engine::Task<KHeadUpDisplay*> KHeadUpDisplayManager::MakeHud(eHudType hud_type, std::string template_name,
                                                            Engine::Transform* targetTM, Engine::Transform* parentTM) {
  // The manager, target and parent may be destroyed while the template loads; these references
  // then read null where raw pointers would dangle.
  Engine::Ref<KHeadUpDisplayManager> self(this);
  Engine::Ref<Engine::Transform> target(targetTM), parent(parentTM);
  const bool hadParent = parentTM != nullptr;
  Engine::Task<Engine::SceneObject*> make =
      KAssetManager::InstantiateAsync(_templatePrefix + template_name, {0, 0, 0}, Engine::Quat(1, 0, 0, 0), nullptr, false);
  auto awaiter = make.operator co_await();
  Engine::SceneObject* made = co_await awaiter;
  // The manager is checked before GetHudCanvas below touches its members.
  if (!made || !self) co_return nullptr;
  KHeadUpDisplay* hud = made->GetComponent<KHeadUpDisplay>();
  if (!hud) co_return nullptr;
  KHeadUpDisplayCanvas* canvas = GetHudCanvas(hud_type);
  if (!canvas) {
    Engine::Log::Error("KHeadUpDisplayManager.MakeHud: there is no head-up display canvas of the asked type.");
    co_return nullptr;
  }
  // A missing parent makes Initialize fall back to the canvas's transform. The item is listed only
  // afterwards, so handlers of the initialized event do not find it in the canvas's list yet.
  hud->Initialize(canvas, target.Get(), hadParent ? parent.Get() : nullptr);
  canvas->AddHud(hud);
  co_return hud;
}

// ---- example driver --------------------------------------------------------------------------

namespace {
Engine::Task<void> MakeExampleItem(eHudType type, std::string name, Engine::Ref<Engine::SceneObject> target, float fade) {
  KHeadUpDisplayManager* manager = KHeadUpDisplayManager::Instance();
  if (!manager || !target) co_return;
  // The distance applies to the whole canvas, so it affects its other items too; zero keeps the
  // current setting.
  if (KHeadUpDisplayCanvas* canvas = manager->GetHudCanvas(type); canvas && fade > 0) canvas->SetFadeDistance(fade);
  Engine::Task<KHeadUpDisplay*> make = manager->MakeHud(type, name, target->GetTransform());
  auto awaiter = make.operator co_await();
  co_await awaiter;
}
}  // namespace

void KHeadUpDisplayExample::Start() {
  // The tasks are dropped, so a failed item goes unnoticed here.
  for (auto& t : targets) (void)MakeExampleItem(hudType, templateName, t, fadeDistance);
}

}  // namespace Kavo
