/*
 * Builds a fixed scene in code, a few boxes under an orthographic camera plus a canvas of
 * controls, and gives it a small controller that reacts to two of the buttons. BuildExampleScene
 * creates the objects parent first and stores references to the title, the counter and the buttons
 * in the controller, whose Start then attaches the click listeners. The hide button bypasses the
 * controller and calls SetActive on the title through a stored call. Object names, texts,
 * positions and start values are relied on by the script runner's tests, so a change to the layout
 * can change the failures they expect.
 */
#include "tests/app/example_scene.h"

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/reflect/type_registry.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/slider.h"

namespace Mossbrick {

using namespace Engine;

// The type is registered so that it can be found by name at run time; the runner's scripts address
// its fields as "ExampleController.count".
MB_REGISTER_TYPE(ExampleController, "Mossbrick.ExampleController");

// The button references must be filled before this runs, because an empty one is skipped and not
// tried again. The listeners hold a Ref and look the controller up at each click, so a click after
// the controller is gone does nothing, where a captured raw pointer would dangle.
void ExampleController::Start() {
  Ref<ExampleController> self(this);
  if (auto* b = countButton.Get()) b->onClick.AddListener([self] {
      if (auto* c = self.Get()) c->OnCount();
    });
  if (auto* b = helloButton.Get()) b->onClick.AddListener([self] {
      if (auto* c = self.Get()) c->OnHello();
    });
}

// The number goes up even when no counter text is attached; the text only mirrors it. Scripts
// compare the whole string, for example "누른 횟수: 2" after two presses.
void ExampleController::OnCount() {
  ++count;
  if (auto* t = counter.Get()) t->text = "누른 횟수: " + std::to_string(count);
}

void ExampleController::OnHello() {
  Log::Info("Hello from the example scene");
  if (auto* t = title.Get()) t->color = Vec4(1.0f, 0.84f, 0.31f, 1.0f);
}

namespace {

// Gives null for an object with a plain transform. The callers use the result unchecked, so pass
// only objects made by CreateUiObject.
RectTransform* Rect(SceneObject* o) { return dynamic_cast<RectTransform*>(o->GetTransform()); }

// The anchors run from corner to corner and sizeDelta adds nothing to that span, so the label
// covers its parent and follows its size. The alignment then places the text inside that area.
Text* AddLabel(SceneObject* parent, const std::string& name, const std::string& text, int size, Vec4 color,
               TextAnchor alignment = TextAnchor::MiddleCenter) {
  SceneObject* o = CreateUiObject(name, parent);
  auto* rt = Rect(o);
  rt->anchorMin = Vec2(0);
  rt->anchorMax = Vec2(1);
  rt->sizeDelta = Vec2(0);
  auto* t = o->AddComponent<Text>();
  t->text = text;
  t->fontSize = size;
  t->color = color;
  t->alignment = alignment;
  return t;
}

Button* AddButton(SceneObject* parent, const std::string& name, const std::string& label, Vec4 color) {
  SceneObject* o = CreateUiObject(name, parent);
  Rect(o)->sizeDelta = Vec2(280, 110);
  auto* image = o->AddComponent<Image>();
  image->color = color;
  auto* b = o->AddComponent<Button>();
  // The button's own image is its target graphic, so the face that is drawn is also the one the
  // button works on.
  b->targetGraphic = Ref<Graphic>(image);
  AddLabel(o, "Text", label, 40, Vec4(1));
  return b;
}

void AddBox(const std::string& name, Vec3 position, Vec3 scale, Vec4 color) {
  SceneObject* o = World::CreateObject(name);
  o->GetTransform()->SetPosition(position);
  o->GetTransform()->SetLocalScale(scale);
  o->AddComponent<MeshFilter>()->SetPrimitive(PrimitiveType::Box);
  o->AddComponent<MeshRenderer>()->material = Material::Create(color);
}

}  // namespace

bool BuildExampleScene() {
  // The 3D view: boxes on a floor from a quarter view.
  SceneObject* cam = World::CreateObject("Main Camera");
  auto* camera = cam->AddComponent<Camera>();
  camera->isMain = true;
  camera->orthographic = true;
  camera->orthographicSize = 6;
  camera->backgroundColor = Vec4(0.55f, 0.75f, 0.92f, 1);
  cam->GetTransform()->SetRotation(Math::Euler(35, 45, 0));
  // The rotation must be set first, because the position is derived from it: 30 units back along
  // the camera's own axis, which keeps the origin in the middle of the view. With an orthographic
  // camera this distance does not change the size of the boxes.
  cam->GetTransform()->SetPosition(cam->GetTransform()->Rotation() * Vec3(0, 0, -30));
  // The centre at -0.25 and the thickness of 0.5 put the top of the floor at height 0, where the
  // boxes stand.
  AddBox("Floor", Vec3(0, -0.25f, 0), Vec3(10, 0.5f, 10), Vec4(0.55f, 0.72f, 0.45f, 1));
  const Vec4 colours[] = {{0.93f, 0.38f, 0.35f, 1}, {0.98f, 0.78f, 0.30f, 1}, {0.38f, 0.62f, 0.93f, 1},
                          {0.62f, 0.45f, 0.85f, 1}, {0.95f, 0.60f, 0.25f, 1}, {0.40f, 0.80f, 0.70f, 1}};
  for (int i = 0; i < 6; ++i) {
    // The heights are 0.6, 1.0 and 1.4, repeated in the second row.
    const float h = 0.6f + 0.4f * static_cast<float>(i % 3);
    // The remainder picks the column and the integer division picks the row. For i = 4 that is
    // column 1 and row 1: x = -3 + 2.4 = -0.6, z = -1.5 + 3 = 1.5, and y = 0.5, half of its height
    // 1.0, so the box rests on the floor.
    AddBox("Box" + std::to_string(i), Vec3(-3.0f + 1.6f * (i % 3) * 1.5f, h * 0.5f, -1.5f + 3.0f * (i / 3)),
           Vec3(1.2f, h, 1.2f), colours[i]);
  }

  // The interface.
  SceneObject* canvasObject = CreateUiObject("Canvas");
  canvasObject->SetLayer(5);
  canvasObject->AddComponent<Canvas>();
  auto* controller = canvasObject->AddComponent<ExampleController>();

  SceneObject* titleObject = CreateUiObject("Title", canvasObject);
  auto* titleRect = Rect(titleObject);
  // A strip across the full width, hung from the top edge: with the pivot on its upper side it
  // covers 40 to 200 units below the top of the canvas.
  titleRect->anchorMin = Vec2(0, 1);
  titleRect->anchorMax = Vec2(1, 1);
  titleRect->pivot = Vec2(0.5f, 1);
  titleRect->sizeDelta = Vec2(0, 160);
  titleRect->anchoredPosition = Vec2(0, -40);
  auto* title = titleObject->AddComponent<Text>();
  title->text = "안녕하세요, <color=#2e5d9fff>모스브릭</color>!";
  title->fontSize = 96;
  title->color = Vec4(1);
  title->alignment = TextAnchor::MiddleCenter;
  controller->title = Ref<Text>(title);

  SceneObject* counterObject = CreateUiObject("Text_Count", canvasObject);
  auto* counterRect = Rect(counterObject);
  counterRect->anchoredPosition = Vec2(0, 240);
  counterRect->sizeDelta = Vec2(800, 80);
  auto* counter = counterObject->AddComponent<Text>();
  // This must agree with the controller's count of 0, since the text is rewritten only on a press.
  counter->text = "누른 횟수: 0";
  counter->fontSize = 48;
  counter->color = Vec4(0.1f, 0.1f, 0.15f, 1);
  counter->alignment = TextAnchor::MiddleCenter;
  controller->counter = Ref<Text>(counter);

  SceneObject* row = CreateUiObject("Buttons", canvasObject);
  auto* rowRect = Rect(row);
  rowRect->anchorMin = rowRect->anchorMax = Vec2(0.5f, 0);
  rowRect->pivot = Vec2(0.5f, 0);
  rowRect->anchoredPosition = Vec2(0, 60);
  // The width fits the row exactly: three buttons of 280 and two gaps of 50 make 940.
  rowRect->sizeDelta = Vec2(940, 110);
  auto* layout = row->AddComponent<HorizontalLayoutGroup>();
  layout->spacing = 50;
  layout->childAlignment = TextAnchor::MiddleCenter;
  // With stretching and width control both off, the buttons keep the 280 units that AddButton gave
  // them.
  layout->childForceExpandWidth = false;
  layout->childControlWidth = false;
  Button* hello = AddButton(row, "Btn_Hello", "인사하기", Vec4(0.20f, 0.55f, 0.35f, 1));
  Button* count = AddButton(row, "Btn_Count", "세기", Vec4(0.25f, 0.45f, 0.80f, 1));
  Button* hide = AddButton(row, "Btn_Hide", "숨기기", Vec4(0.80f, 0.35f, 0.30f, 1));
  controller->helloButton = Ref<Button>(hello);
  controller->countButton = Ref<Button>(count);
  // Hiding the title is a listener as a scene file would store it: a target, a method and a
  // constant argument.
  PersistentCall hideTitle;
  hideTitle.targetObject = Ref<SceneObject>(titleObject);
  hideTitle.method = "SetActive";
  hideTitle.argument = Value(false);
  // The flag goes with the constant false above it, so the click amounts to SetActive(false) on
  // the title.
  hideTitle.hasArgument = true;
  hide->onClick.persistentCalls.push_back(hideTitle);

  // A slider on the left.
  SceneObject* sliderObject = CreateUiObject("Slider_Volume", canvasObject);
  auto* sliderRect = Rect(sliderObject);
  sliderRect->anchorMin = sliderRect->anchorMax = Vec2(0, 0.5f);
  sliderRect->pivot = Vec2(0, 0.5f);
  // The left end of the slider lies at x = 80 and, on a canvas 1080 high, at y = 540. A runner
  // test drags to that very point to bring the value down to 0.
  sliderRect->anchoredPosition = Vec2(80, 0);
  sliderRect->sizeDelta = Vec2(400, 40);
  auto* track = sliderObject->AddComponent<Image>();
  track->color = Vec4(0.2f, 0.2f, 0.25f, 0.8f);
  auto* slider = sliderObject->AddComponent<Slider>();
  SceneObject* fill = CreateUiObject("Fill", sliderObject);
  Rect(fill)->sizeDelta = Vec2(0);
  fill->AddComponent<Image>()->color = Vec4(0.98f, 0.78f, 0.30f, 1);
  slider->fillRect = Ref<RectTransform>(Rect(fill));
  slider->targetGraphic = Ref<Graphic>(track);
  slider->value = 0.25f;

  // A scroll list on the right.
  SceneObject* scroll = CreateUiObject("Scroll_List", canvasObject);
  auto* scrollRect = Rect(scroll);
  scrollRect->anchorMin = scrollRect->anchorMax = Vec2(1, 0.5f);
  scrollRect->pivot = Vec2(1, 0.5f);
  scrollRect->anchoredPosition = Vec2(-80, 0);
  scrollRect->sizeDelta = Vec2(360, 420);
  scroll->AddComponent<Image>()->color = Vec4(1, 1, 1, 0.75f);
  // Clips the list to its 360 x 420 window; the items further down exist but do not show or catch
  // the pointer.
  scroll->AddComponent<RectMask2D>();
  auto* sr = scroll->AddComponent<ScrollRect>();
  sr->horizontal = false;
  SceneObject* content = CreateUiObject("Content", scroll);
  auto* contentRect = Rect(content);
  contentRect->anchorMin = Vec2(0, 1);
  contentRect->anchorMax = Vec2(1, 1);
  // With the pivot at the top, the content grows downwards from the upper edge of the window as
  // its height is set.
  contentRect->pivot = Vec2(0.5f, 1);
  contentRect->sizeDelta = Vec2(0, 0);
  auto* column = content->AddComponent<VerticalLayoutGroup>();
  column->padding = RectOffset{16, 16, 16, 16};
  column->spacing = 12;
  column->childForceExpandHeight = false;
  // Replaces the zero height above with the sum of the items: 12 x 70, 11 gaps of 12 and 32 of
  // padding make 1004, which leaves 584 to scroll in a window of 420.
  content->AddComponent<ContentSizeFitter>()->verticalFit = FitMode::PreferredSize;
  sr->content = Ref<RectTransform>(contentRect);
  // Items follow each other at 82 units, after 16 of padding. Item7 starts 508 below the top of
  // the content, outside the window but still on the screen. Item12 starts at 918; the window
  // begins 330 below the top of the screen, so it lands at 1248, past the lower edge at 1080.
  for (int i = 1; i <= 12; ++i) {
    SceneObject* item = CreateUiObject("Item" + std::to_string(i), content);
    Rect(item)->sizeDelta = Vec2(0, 70);
    item->AddComponent<LayoutElement>()->preferredHeight = 70;
    item->AddComponent<Image>()->color = i % 2 ? Vec4(0.85f, 0.90f, 0.98f, 1) : Vec4(0.95f, 0.92f, 0.80f, 1);
    AddLabel(item, "Text", std::to_string(i) + "번 항목", 32, Vec4(0.15f, 0.15f, 0.2f, 1));
  }
  return true;
}

}  // namespace Mossbrick
