// KUtil: pointer, interface conversions and raycasts, over the engine's event system, rect
// transforms, cameras and physics.
#include "engine/physics/layer_mask.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "framework/core/k_util.h"

namespace Kavo {

using Engine::Vec2;
using Engine::Vec3;

// Connects screen positions to interface rects and to the scene, and builds basic widgets.
// Conversions go from world to screen pixels to a rect's local space, each helper building on the
// one before. Widgets start as an object with a rect, then get their graphic, then the control
// that refers to it, then labels as children. Scene picking turns the screen point into a camera
// ray for physics, except for the ground test, which uses the plane from RaycastGroundRay.
bool KUtil::IsPointerOverUIObject(const Vec2& touchPos) { return !Engine::EventSystem::Current().RaycastAll(touchPos).empty(); }

bool KUtil::IsPointerOverUI() {
  const auto& es = Engine::EventSystem::Current();
  return es.enabled && es.IsPointerOverGameObject();
}

// Looks at the selected object alone, so an input field on its parent or child does not count.
bool KUtil::IsAnyInputFieldFocus() {
  Engine::SceneObject* selected = Engine::EventSystem::Current().CurrentSelectedGameObject();
  return selected && selected->GetComponent<Engine::InputField>() != nullptr;
}

// localPoint is zeroed first and filled only when the point lies inside, so a zero result needs
// the return value to tell a miss from a real position.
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
  // The inside test's answer is dropped on purpose of the conversion: a point outside the rect is
  // not rejected here, unlike in ScreenToUiRect.
  canvasRect->ContainsScreenPoint(screenPos, camera, &local);
  return local;
}

// Needs two cameras: worldCamera projects the point to pixels, and uiCamera interprets those
// pixels for the rect. The depth is discarded, so a caller that cares about points behind the
// camera must test for them separately.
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
  // Local positions are measured from the pivot, so adding it moves zero to the rect's corner.
  // With size 200 by 100, pivot (0.5, 0.5) and local (-50, 25) the result is (0.25, 0.75). Points
  // outside fall beyond 0 to 1, and an axis of zero size yields the pivot.
  return Vec2(size.x != 0 ? local.x / size.x : 0, size.y != 0 ? local.y / size.y : 0) + rect->pivot;
}

// Anchors at opposite corners of the parent with no size difference make the rect follow the
// parent's size. Pivot and rotation are left alone.
void KUtil::SetStretch(Engine::RectTransform* rect) {
  if (!rect) return;
  rect->anchorMin = Vec2(0, 0);
  rect->anchorMax = Vec2(1, 1);
  rect->sizeDelta = Vec2(0, 0);
  rect->anchoredPosition = Vec2(0, 0);
  rect->SetLocalScale(Vec3(1));
}

Engine::SceneObject* KUtil::CreateRect(Engine::SceneObject* parent, const std::string& name) {
  return Engine::CreateUiObject(name, parent);
}

namespace {
// Gives null for an object with a plain transform. The callers here use the result unchecked, so
// they must pass objects made by CreateUiObject.
Engine::RectTransform* RectOf(Engine::SceneObject* o) { return dynamic_cast<Engine::RectTransform*>(o->GetTransform()); }

Engine::Text* AddLabel(Engine::SceneObject* parent, const std::string& name, const std::string& text, Vec2 inset) {
  Engine::SceneObject* o = Engine::CreateUiObject(name, parent);
  KUtil::SetStretch(RectOf(o));
  // Must follow SetStretch, which zeroes sizeDelta. The inset applies on both sides, hence the
  // doubling: (10, 6) in a 160 by 30 field leaves a label of 140 by 18.
  RectOf(o)->sizeDelta = -inset * 2.0f;
  auto* t = o->AddComponent<Engine::Text>();
  t->text = text;
  t->alignment = Engine::TextAnchor::MiddleCenter;
  t->color = Engine::Vec4(0.196f, 0.196f, 0.196f, 1);
  return t;
}
}  // namespace

Engine::SceneObject* KUtil::CreateDefaultButton(Engine::SceneObject* parent, const std::string& name, const std::string& label) {
  Engine::SceneObject* o = Engine::CreateUiObject(name, parent);
  RectOf(o)->sizeDelta = Vec2(160, 30);
  auto* image = o->AddComponent<Engine::Image>();
  auto* button = o->AddComponent<Engine::Button>();
  // The image is added first so the button has a graphic to refer to.
  button->targetGraphic = Engine::Ref<Engine::Graphic>(image);
  AddLabel(o, "Text", label, Vec2(0));
  return o;
}

Engine::SceneObject* KUtil::CreateDefaultPanel(Engine::SceneObject* parent, const std::string& name) {
  Engine::SceneObject* o = Engine::CreateUiObject(name, parent);
  SetStretch(RectOf(o));
  o->AddComponent<Engine::Image>()->color = Engine::Vec4(1, 1, 1, 100.0f / 255.0f);
  return o;
}

// Builds two overlapping labels with the same inset, one for the hint and one for the typed text,
// and links both to the field. The hint is half transparent so it differs from real input.
Engine::SceneObject* KUtil::CreateDefaultInputField(Engine::SceneObject* parent, const std::string& name) {
  Engine::SceneObject* o = Engine::CreateUiObject(name, parent);
  RectOf(o)->sizeDelta = Vec2(160, 30);
  auto* image = o->AddComponent<Engine::Image>();
  auto* field = o->AddComponent<Engine::InputField>();
  field->targetGraphic = Engine::Ref<Engine::Graphic>(image);
  Engine::Text* placeholder = AddLabel(o, "Placeholder", "Enter text...", Vec2(10, 6));
  placeholder->color.a = 0.5f;
  placeholder->alignment = Engine::TextAnchor::MiddleLeft;
  Engine::Text* text = AddLabel(o, "Text", "", Vec2(10, 6));
  text->alignment = Engine::TextAnchor::MiddleLeft;
  // Keeps typed markup visible as plain characters.
  text->supportRichText = false;
  field->textComponent = Engine::Ref<Engine::Text>(text);
  field->placeholder = Engine::Ref<Engine::Graphic>(placeholder);
  return o;
}

Engine::Vec4 KUtil::UiRectToScreenSpace(const Engine::RectTransform* rect, const Engine::Camera* camera) {
  return rect ? rect->ScreenRect(camera) : Engine::Vec4(0);
}

namespace {
// An empty name means no filtering, so callers can leave the layer out without excluding anything.
int MaskFor(std::string_view layerName) {
  return layerName.empty() ? Engine::LayerMask::kEverything : Engine::LayerMask::GetMask({layerName});
}
}  // namespace

// Returns the hit within 99999 units; the overloads taking a mask use the main camera and stop at
// 9999. On false, hit keeps its previous value.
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

// Works without physics, so colliders above the ground do not block it. hit is zero on failure,
// whether the camera is null or the ray misses the plane.
bool KUtil::RaycastGround(const Engine::Camera* camera, const Vec2& scnPos, Vec3& hit) {
  hit = Vec3(0);
  if (!camera) return false;
  bool ok = false;
  RaycastGroundRay(camera->ScreenPointToRay(scnPos), ok, hit);
  return ok;
}

}  // namespace Kavo
