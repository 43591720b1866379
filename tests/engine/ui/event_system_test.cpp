// Pointer routing: which object hears down, up, click and the drag notifications for a press and
// release over the same or different elements, below and past the drag threshold, ending over
// another element, the 3D view or nothing, bubbling to a handling ancestor, elements that do not
// catch raycasts and canvas groups that let the pointer through.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/ui/button.h"
#include "tests/engine/ui/ui_fixture.h"

namespace Engine::Testing {
namespace {

// One log shared by all recorders, so the order of notifications across different objects is kept.
// It outlives a test, so SetUp and each routing case clear it.
std::vector<std::string> g_log;

// Logs each pointer notification as "object:event", for example "A:down". The name comes from the
// owner, so one class serves every box and a test can tell who heard what.
class Recorder : public Behaviour,
                 public IPointerEnterHandler,
                 public IPointerExitHandler,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler {
 public:
  void OnPointerEnter(PointerEventData&) override { Add("enter"); }
  void OnPointerExit(PointerEventData&) override { Add("exit"); }
  void OnPointerDown(PointerEventData&) override { Add("down"); }
  void OnPointerUp(PointerEventData&) override { Add("up"); }
  void OnPointerClick(PointerEventData&) override { Add("click"); }

 protected:
  void Add(const char* what) { g_log.push_back(Owner()->Name() + ":" + what); }
};

// Adds the drag notifications to the same log. It is separate from Recorder so that plain boxes
// have no drag handlers and a press moved off them stays a simple press.
class DragRecorder : public Recorder, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
 public:
  void OnBeginDrag(PointerEventData&) override { Add("begin"); }
  void OnDrag(PointerEventData& e) override {
    Add("drag");
    // Kept besides the log entry because the log holds no coordinates.
    lastDragPosition = e.position;
  }
  void OnEndDrag(PointerEventData&) override { Add("end"); }
  Vec2 lastDragPosition{0};
};

class EventSystemTest : public UiTest {
 protected:
  // Boxes are given by lower-left corner and size. They stand apart on the canvas except for the
  // pairs stacked on purpose: A with Child, Under with Glass, Behind with Grouped.
  void SetUp() override {
    UiTest::SetUp();
    g_log.clear();
    canvas = MakeCanvas();
    MakeBox(canvas, "A", {100, 100}, {200, 200})->AddComponent<Recorder>();
    // Relative to A it covers 150 to 250 on both axes, so a pointer at (200, 200) meets Child
    // first and the event has to climb to A.
    MakeBox(FindObject("A"), "Child", {50, 50}, {100, 100});  // inside A, no handlers of its own
    MakeBox(canvas, "B", {500, 100}, {200, 200})->AddComponent<Recorder>();
    MakeBox(canvas, "Drag", {900, 100}, {200, 200})->AddComponent<DragRecorder>();
    MakeBox(canvas, "Under", {1300, 100}, {200, 200})->AddComponent<Recorder>();
    // Covers exactly the same rectangle as Under and comes later among the siblings, so only the
    // cleared raycastTarget lets Under hear the press.
    MakeBox(canvas, "Glass", {1300, 100}, {200, 200})->GetComponent<Image>()->raycastTarget = false;
    SceneObject* group = MakeBox(canvas, "Group", {100, 500}, {200, 200}, Vec4(1), false);
    group->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    MakeBox(canvas, "Behind", {100, 500}, {200, 200})->AddComponent<Recorder>();
    // The grouped element is drawn after (over) "Behind" but lets the pointer through.
    SceneObject* grouped = MakeBox(canvas, "Grouped", {100, 500}, {200, 200});
    grouped->AddComponent<Recorder>();
    grouped->GetTransform()->SetParent(group->GetTransform(), true);
    // Group was created before Behind, so it has to move to the end to put Grouped in front.
    // Otherwise Behind would get the press whether or not the group blocked raycasts.
    group->GetTransform()->SetAsLastSibling();
  }
  static SceneObject* FindObject(const std::string& name) { return World::Find(name); }
  // Drops the hover entries, which depend on where the pointer was before and what it crosses, and
  // leaves the press and drag entries in order.
  static std::vector<std::string> Presses() {
    std::vector<std::string> out;
    for (const auto& l : g_log)
      if (l.find(":enter") == std::string::npos && l.find(":exit") == std::string::npos) out.push_back(l);
    return out;
  }
  SceneObject* canvas = nullptr;
};

// One pointer gesture and the press and drag entries it must leave in the log, hover left out.
struct RouteCase {
  const char* name;
  std::vector<Vec2> path;  // press at the first point, move through the rest, release at the last
  std::vector<std::string> expected;
};

TEST_F(EventSystemTest, RoutesPressesReleasesAndDrags) {
  // The points are the centres of the boxes. Here a and child are the same point, since Child lies
  // over the middle of A.
  const Vec2 a(200, 200), child(200, 200), b(600, 200), drag(1000, 200), glass(1400, 200), group(200, 600);
  const Vec2 nothing(1700, 900);
  const std::vector<RouteCase> cases = {
      {"same element", {a, a}, {"A:down", "A:up", "A:click"}},
      {"released over another element", {a, b}, {"A:down", "A:up"}},
      {"released over nothing", {a, nothing}, {"A:down", "A:up"}},
      {"moved below the threshold", {drag, drag + Vec2(5, 0), drag + Vec2(5, 0)}, {"Drag:down", "Drag:up", "Drag:click"}},
      {"dragged past the threshold and back",
       {drag, drag + Vec2(50, 0), drag},
       {"Drag:down", "Drag:begin", "Drag:drag", "Drag:drag", "Drag:up", "Drag:end"}},
      {"drag ending over another element",
       {drag, drag + Vec2(-200, 0), b},
       {"Drag:down", "Drag:begin", "Drag:drag", "Drag:drag", "Drag:up", "Drag:end"}},
      {"drag ending over nothing",
       {drag, drag + Vec2(0, 300), nothing},
       {"Drag:down", "Drag:begin", "Drag:drag", "Drag:drag", "Drag:up", "Drag:end"}},
      {"bubbles to the handling ancestor", {child, child}, {"A:down", "A:up", "A:click"}},
      {"an element without raycasts lets the press through", {glass, glass}, {"Under:down", "Under:up", "Under:click"}},
      {"a group that does not block raycasts", {group, group}, {"Behind:down", "Behind:up", "Behind:click"}},
  };
  // Cases share one scene and one event system, so each must end released. A 5 pixel move still
  // clicks; a 50 pixel move begins a drag, sends a drag for each further move, and ends with up
  // before end and no click.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_log.clear();
    MoveTo(c.path.front());
    Press(c.path.front());
    // Starts at 1 because the first point was used by the press. The last point is moved to as
    // well as released at, so a drag gets its notification there before the up.
    for (std::size_t i = 1; i < c.path.size(); ++i) MoveTo(c.path[i]);
    Release(c.path.back());
    EXPECT_EQ(Presses(), c.expected);
  }
}

// The pointer leaves the interface for a scaled box in front of the camera, at the middle of a
// 1920 x 1080 screen. The single move both begins the drag and reports it, so one drag entry is
// expected.
TEST_F(EventSystemTest, DragOverTheThreeDViewKeepsGoingToTheDragTarget) {
  SceneObject* cam = World::CreateObject("Camera");
  auto* camera = cam->AddComponent<Camera>();
  camera->isMain = true;
  cam->GetTransform()->SetPosition(Vec3(0, 0, -10));
  SceneObject* box = World::CreateObject("Box");
  box->GetTransform()->SetLocalScale(Vec3(8));
  box->AddComponent<MeshFilter>();
  box->AddComponent<MeshRenderer>();
  const Vec2 start(1000, 200), over3d(960, 540);
  MoveTo(start);
  Press(start);
  MoveTo(over3d);
  Release(over3d);
  EXPECT_EQ(Presses(), (std::vector<std::string>{"Drag:down", "Drag:begin", "Drag:drag", "Drag:up", "Drag:end"}));
  EXPECT_EQ(World::Find("Drag")->GetComponent<DragRecorder>()->lastDragPosition, over3d);
  // A mesh under the pointer does not count as an interface element, even just after a drag that
  // began on one.
  EXPECT_FALSE(EventSystem::Current().IsPointerOverGameObject());
}

// Compares the raw log, since hover entries are the subject here. The pointer is over Child at
// first, yet A hears the enter, and A's exit comes before B's enter.
TEST_F(EventSystemTest, EnterAndExitFollowThePointer) {
  MoveTo({200, 200});
  MoveTo({210, 200});  // moving within the element sends nothing new
  MoveTo({600, 200});
  MoveTo({1700, 900});
  EXPECT_EQ(g_log, (std::vector<std::string>{"A:enter", "A:exit", "B:enter", "B:exit"}));
}

TEST_F(EventSystemTest, RaycastAllListsElementsFrontToBack) {
  const auto hits = EventSystem::Current().RaycastAll({200, 200});
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].gameObject->Name(), "Child");
  EXPECT_EQ(hits[1].gameObject->Name(), "A");
  // A canvas with a higher sorting order is in front, whatever the hierarchy order.
  SceneObject* top = MakeCanvas("Top", 5);
  // First in the hierarchy would put this canvas behind the other one if sibling order decided, so
  // only the sorting order of 5 can bring Cover to the front.
  top->GetTransform()->SetAsFirstSibling();
  MakeBox(top, "Cover", {150, 150}, {100, 100});
  EXPECT_EQ(EventSystem::Current().RaycastAll({200, 200}).front().gameObject->Name(), "Cover");
  EXPECT_TRUE(EventSystem::Current().IsPointerOverGameObject({200, 200}));
  EXPECT_FALSE(EventSystem::Current().IsPointerOverGameObject({1700, 900}));
}

TEST_F(EventSystemTest, ButtonKeepsPersistentListenersWhenRuntimeOnesAreRemoved) {
  SceneObject* target = MakeBox(canvas, "Target", {1500, 800}, {50, 50});
  SceneObject* bo = MakeBox(canvas, "Button", {900, 700}, {200, 100});
  auto* button = bo->AddComponent<Button>();
  // A stored call names its target, method and argument as data, here SetActive(false) on Target,
  // so the click's effect can be read from the target's active state.
  PersistentCall hide;
  hide.targetObject = Ref<SceneObject>(target);
  hide.method = "SetActive";
  hide.argument = Value(false);
  hide.hasArgument = true;
  button->onClick.persistentCalls.push_back(hide);
  int runtime = 0;
  button->onClick.AddListener([&] { ++runtime; });
  // Drops the first lambda but not the stored call. The counter therefore ends at 10, where 11
  // would mean the removed listener still ran.
  button->onClick.RemoveAllListeners();
  button->onClick.AddListener([&] { runtime += 10; });
  Click({1000, 750});
  EXPECT_FALSE(target->ActiveSelf());
  EXPECT_EQ(runtime, 10);
  EXPECT_EQ(EventSystem::Current().CurrentSelectedGameObject(), bo);

  // Not interactable, directly or through a canvas group: no click.
  target->SetActive(true);
  // Target was shown again just before, so a click that got through would hide it or raise the
  // counter to 20.
  bo->AddComponent<CanvasGroup>()->interactable = false;
  Click({1000, 750});
  EXPECT_TRUE(target->ActiveSelf());
  EXPECT_EQ(runtime, 10);
}

TEST_F(EventSystemTest, ButtonTintFadesBetweenStatesAndSnapsWhenItAppears) {
  SceneObject* bo = MakeBox(canvas, "Button", {900, 700}, {200, 100});
  auto* button = bo->AddComponent<Button>();
  button->colors.pressedColor = Vec4(0.5f, 0.5f, 0.5f, 1);
  // Highlighted and selected are white, so hovering or selecting the button cannot darken the tint
  // and any drop below 1 comes from the pressed colour.
  button->colors.highlightedColor = button->colors.selectedColor = Vec4(1);
  auto* graphic = button->targetGraphic.Get();
  ASSERT_NE(graphic, nullptr);
  Frames();
  EXPECT_FLOAT_EQ(graphic->Tint().r, 1);
  Press({1000, 750});
  // Read straight after the press: the fade has already moved off 1 but has not reached 0.5, which
  // rules out an instant change.
  const float started = graphic->Tint().r;
  EXPECT_GT(started, 0.5f);
  EXPECT_LT(started, 1.0f);
  Frames(2);
  EXPECT_LT(graphic->Tint().r, started);
  EXPECT_GT(graphic->Tint().r, 0.5f);
  Frames(5);  // past the 0.1 s fade
  EXPECT_FLOAT_EQ(graphic->Tint().r, 0.5f);
  // Released half-way back, then pressed again: the new fade starts where the last one got to.
  Release({1000, 750});
  Frames(1);
  const float between = graphic->Tint().r;
  Press({1000, 750});
  // A fade that started over from white would put the tint above the value just read.
  EXPECT_LE(graphic->Tint().r, between);
  Release({1000, 750});
  // Hidden and shown again: the normal colour at once.
  bo->SetActive(false);
  bo->SetActive(true);
  // No frames run between showing the button and this check, so a fade back to normal would still
  // be visible here.
  EXPECT_FLOAT_EQ(graphic->Tint().r, 1);
  // No fade time: every change at once.
  button->colors.fadeDuration = 0;
  Press({1000, 750});
  EXPECT_FLOAT_EQ(graphic->Tint().r, 0.5f);
}

TEST_F(EventSystemTest, ExceptionInAHandlerIsLoggedAndTheFrameGoesOn) {
  // Has to exist before the click, because the handler throws during it.
  LogCapture log;
  SceneObject* bo = MakeBox(canvas, "Thrower", {900, 700}, {200, 100});
  auto* button = bo->AddComponent<Button>();
  button->onClick.AddListener([] { throw std::runtime_error("boom"); });
  Click({1000, 750});
  // Getting here at all shows that the exception did not leave Click. The entry must carry the
  // exception's text, and the log must also name the object so the failing button can be found.
  EXPECT_TRUE(log.Contains(LogLevel::Error, "boom"));
  EXPECT_TRUE(log.Contains("Thrower"));
}

}  // namespace
}  // namespace Engine::Testing
