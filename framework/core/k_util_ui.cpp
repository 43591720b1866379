// KUtil: pointer, interface conversions and raycasts, over the engine's event system, rect
// transforms, cameras and physics.
#include "engine/physics/layer_mask.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "framework/core/k_util.h"

namespace Kavo {

using Engine::Vec2;
using Engine::Vec3;

bool KUtil::IsPointerOverUIObject(const Vec2& touchPos) { return !Engine::EventSystem::Current().RaycastAll(touchPos).empty(); }

bool KUtil::IsPointerOverUI() {
  const auto& es = Engine::EventSystem::Current();
  return es.enabled && es.IsPointerOverGameObject();
}

bool KUtil::IsAnyInputFieldFocus() {
  Engine::SceneObject* selected = Engine::EventSystem::Current().CurrentSelectedGameObject();
  return selected && selected->GetComponent<Engine::InputField>() != nullptr;
}

bool KUtil::ScreenToUiRect(const Engine::RectTransform* rect, const Vec2& screenPos, const Engine::Camera* camera, Vec2& localPoint) {
  localPoint = Vec2(0);
  if (!rect) return false;
  Vec2 local(0);
  if (!rect->ContainsScreenPoint(screenPos, camera, &local)) return false;
  localPoint = local;
  return true;
}

Vec2 KUtil::ScreenToCanvasPosition(const Engine::RectTransform* canvasRect, const Vec2& screenPos, const Engine::Camera* camera) {
  if (!canvasRect) return Vec2(0);
  Vec2 local(0);
  canvasRect->ContainsScreenPoint(screenPos, camera, &local);
  return local;
}

Vec2 KUtil::WorldToCanvasPosition(const Engine::RectTransform* canvasRect, const Engine::Camera* worldCamera, const Vec3& worldPos,
                                  const Engine::Camera* uiCamera) {
  if (!canvasRect || !worldCamera) return Vec2(0);
  const Vec3 screen = worldCamera->WorldToScreenPoint(worldPos);
  return ScreenToCanvasPosition(canvasRect, Vec2(screen), uiCamera);
}

Vec2 KUtil::GetCanvasMouseUnitPos(const Engine::RectTransform* rect, const Vec2& screenPos, const Engine::Camera* camera) {
  if (!rect) return Vec2(0);
  const Vec2 local = ScreenToCanvasPosition(rect, screenPos, camera);
  const Vec2 size = rect->Size();
  return Vec2(size.x != 0 ? local.x / size.x : 0, size.y != 0 ? local.y / size.y : 0) + rect->pivot;
}

Engine::Vec4 KUtil::UiRectToScreenSpace(const Engine::RectTransform* rect, const Engine::Camera* camera) {
  return rect ? rect->ScreenRect(camera) : Engine::Vec4(0);
}

namespace {
int MaskFor(std::string_view layerName) {
  return layerName.empty() ? Engine::LayerMask::kEverything : Engine::LayerMask::GetMask({layerName});
}
}  // namespace

bool KUtil::RaycastScreen(const Engine::Camera* camera, const Vec2& scnPos, Engine::RaycastHit& hit, std::string_view layerName) {
  if (!camera) return false;
  auto h = Engine::Physics::Raycast(camera->ScreenPointToRay(scnPos), 99999.0f, MaskFor(layerName));
  if (!h) return false;
  hit = *h;
  return true;
}

std::vector<Engine::RaycastHit> KUtil::RaycastAllScreen(const Engine::Camera* camera, const Vec2& scnPos, std::string_view layerName) {
  if (!camera) return {};
  return Engine::Physics::RaycastAll(camera->ScreenPointToRay(scnPos), 99999.0f, MaskFor(layerName));
}

bool KUtil::RaycastScreen(const Vec2& scnPos, Engine::RaycastHit& hit, int layerMask) {
  const Engine::Camera* camera = Engine::Camera::Main();
  if (!camera) return false;
  auto h = Engine::Physics::Raycast(camera->ScreenPointToRay(scnPos), 9999.0f, layerMask);
  if (!h) return false;
  hit = *h;
  return true;
}

std::vector<Engine::RaycastHit> KUtil::RaycastScreenAll(const Vec2& scnPos, int layerMask) {
  const Engine::Camera* camera = Engine::Camera::Main();
  if (!camera) return {};
  return Engine::Physics::RaycastAll(camera->ScreenPointToRay(scnPos), 9999.0f, layerMask);
}

bool KUtil::RaycastGround(const Engine::Camera* camera, const Vec2& scnPos, Vec3& hit) {
  hit = Vec3(0);
  if (!camera) return false;
  bool ok = false;
  RaycastGroundRay(camera->ScreenPointToRay(scnPos), ok, hit);
  return ok;
}

}  // namespace Kavo
