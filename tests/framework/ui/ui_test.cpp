// The window manager's layers, fades and message box, window base locks and lists, the input
// system's touch events and the head-up display in its example scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/audio_mixer.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/scene_io/scene_files.h"
#include "engine/ui/event_system.h"
#include "framework/assets/k_sound_manager.h"
#include "framework/core/k_event_handler.h"
#include "framework/ui/k_head_up_display.h"
#include "framework/ui/k_input_system.h"
#include "framework/ui/k_window_base.h"
#include "framework/ui/k_window_manager.h"
#include "tests/framework/support/frame_helpers.h"

namespace Kavo::Test {

// Fixture for the UI tests. The base SetUp resets the world and framework state first, and the
// scene files, event system and input are installed on top of that. The log capture is a member,
// so it is constructed before SetUp runs and each test starts with its own.
class UiTest : public FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    Engine::SceneFiles::Install();
    Engine::EventSystem::Install();
    Engine::Input::Install();
  }
  Engine::LogCapture log;
};

// Runs the scene manager's pattern: fade in, wait, fade out, each awaited.
class FadeRunner : public Engine::Behaviour {
 public:
  bool covered = false, done = false;
  // Here fadeIn brings the cover up and fadeOut takes it away. The three waits add up to 1 + 0.5 +
  // 1 = 2.5 s, and the flags mark the end of the first and the last, so a test can tell from
  // outside how far the routine has come.
  Engine::Routine Run(KWindowManager* wm) {
    co_await wm->corotuine_fadeIn(1.0f);
    covered = true;
    co_await Engine::WaitSeconds{0.5f};
    co_await wm->corotuine_fadeOut(1.0f);
    done = true;
  }
};

TEST_F(UiTest, ManagerBuildsFullScreenFadeAndHiddenMessageBox) {
  KWindowManager* wm = KWindowManager::Instance();
  ASSERT_TRUE(wm);
  Engine::Image* fade = wm->FadeImageComponent();
  ASSERT_TRUE(fade);
  auto* rect = fade->GetRectTransform();
  // Anchors at opposite corners stretch the image with its parent, which is what yields the 1920 x
  // 1080 rectangle below without a fixed size.
  EXPECT_EQ(rect->anchorMin, Engine::Vec2(0, 0));
  EXPECT_EQ(rect->anchorMax, Engine::Vec2(1, 1));
  EXPECT_FALSE(fade->Owner()->ActiveSelf());
  ASSERT_TRUE(wm->FadeImageCanvas);
  // While a fade shows it, the image covers the whole screen.
  wm->FadeImageCanvas->SetEnabled(true);
  // The canvas and the image object are switched separately, so both are turned on for the
  // measurement and both turned off again afterwards.
  fade->Owner()->SetActive(true);
  EXPECT_EQ(rect->ScreenRect(), Engine::Vec4(0, 0, 1920, 1080));
  fade->Owner()->SetActive(false);
  wm->FadeImageCanvas->SetEnabled(false);
  // The cover has to sort above the canvas that holds the windows, or an open window would stay
  // visible during a fade.
  EXPECT_GT(wm->FadeImageCanvas->sortingOrder, wm->BaseCanvas->sortingOrder);
  EXPECT_FALSE(wm->FadeImageCanvas->Enabled());
  ASSERT_TRUE(wm->MessageBox());
  EXPECT_FALSE(wm->MessageBox()->Owner()->ActiveSelf());
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 0);
}

TEST_F(UiTest, TemplatesPlaceTheLayersForTheGameScene) {
  auto tmpl = Engine::SceneFiles::LoadTemplate("Kavo/WindowManager");
  ASSERT_TRUE(tmpl) << "the window-manager template loads";
  Engine::SceneObject* placed = Engine::Instantiate(*tmpl);
  auto* wm = placed->GetComponent<KWindowManager>();
  ASSERT_TRUE(wm);
  // A manager placed from the template becomes the instance itself; a second one made on demand
  // would leave callers talking to layers that are not the scene's.
  EXPECT_EQ(KWindowManager::Instance(), wm);
  ASSERT_TRUE(wm->MessageBox());
  EXPECT_EQ(wm->MessageBox()->Owner()->Parent(), wm->BaseCanvas->Owner());
  EXPECT_FALSE(wm->MessageBox()->Owner()->ActiveSelf());
  EXPECT_EQ(wm->FadeImageComponent()->Owner()->Name(), "FadeImage");
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 0);
}

TEST_F(UiTest, FadeOutInTiming) {
  KWindowManager* wm = KWindowManager::Instance();
  int calls = 0;
  // A duration of zero or less runs the callback inside the call, so both calls are counted before
  // any frame has been stepped.
  wm->FadeOutIn(0, [&] { ++calls; });
  wm->FadeOutIn(-1, [&] { ++calls; });
  EXPECT_EQ(calls, 2);

  // Negative means not called yet; a real value is the time elapsed since the fade was requested
  // and cannot be below zero.
  double calledAt = -1;
  const double start = Engine::Time::TimeSinceStart();
  wm->FadeOutIn(0.5f, [&] { calledAt = Engine::Time::TimeSinceStart() - start; });
  Engine::SceneObject* image = wm->FadeImageComponent()->Owner();
  // The cover is switched on by the request itself, before the first step.
  EXPECT_TRUE(image->ActiveSelf());
  EXPECT_TRUE(wm->FadeImageCanvas->Enabled());
  struct Sample {
    int frame;  // of 0.1 s
    bool active;
    bool called;
  };
  // Timeline for 0.5 s in steps of 0.1 s: at 0.3 s the cover is still rising, at 0.7 s the
  // callback has run, at 1.2 s the cover is still up, and by 1.8 s the rise, the hold and the fall
  // are all over and the image is hidden.
  const Sample samples[] = {{3, true, false}, {7, true, true}, {12, true, true}, {18, false, true}};
  int done = 0;
  float peak = 0;
  int opaqueAfterCall = 0;  // frames of 0.1 s the cover stays whole once the next step has run
  for (const auto& s : samples) {
    // The frame counter carries over from one sample to the next, so the samples are absolute
    // frames: 3 steps, then 4, 5 and 6 more, 18 in all.
    for (; done < s.frame; ++done) {
      Engine::World::Step(0.1f);
      peak = std::max(peak, wm->FadeImageComponent()->Alpha());
      // Counting starts with the frame in which the callback ran, since the step comes before this
      // check. Frames that are opaque before the callback are left out.
      if (calledAt >= 0 && image->ActiveSelf() && wm->FadeImageComponent()->Alpha() >= 1.0f) ++opaqueAfterCall;
    }
    EXPECT_EQ(image->ActiveSelf(), s.active) << s.frame;
    EXPECT_EQ(calledAt >= 0, s.called) << s.frame;
  }
  // The callback comes one step after the 0.5 s rise. The tolerance is half a step, so a call in
  // the fifth or the seventh step would fail.
  EXPECT_NEAR(calledAt, 0.6, 0.05);
  // The cover is held for 0.5 s before it fades away.
  EXPECT_GE(opaqueAfterCall, 5);
  // The hold is five steps of 0.1 s; the upper bound allows two more for step boundaries, so a
  // cover that lingers is caught as well.
  EXPECT_LE(opaqueAfterCall, 7);
  EXPECT_FALSE(wm->FadeImageCanvas->Enabled());
  EXPECT_NEAR(peak, 1.0f, 0.01f);
  // Comparing with the image's own alpha pins the other three channels: a fade may change the
  // alpha but must leave the colour white.
  EXPECT_EQ(wm->FadeImageComponent()->Color(), Engine::Vec4(1, 1, 1, wm->FadeImageComponent()->Alpha()));
}

TEST_F(UiTest, FadeInThenOutIsAwaitableAndEndsHidden) {
  KWindowManager* wm = KWindowManager::Instance();
  auto* runner = Engine::World::CreateObject("Runner")->AddComponent<FadeRunner>();
  runner->StartRoutine(runner->Run(wm));
  // No frame has been stepped yet: starting the routine runs it up to its first wait, which
  // already enables the canvas.
  EXPECT_TRUE(wm->FadeImageCanvas->Enabled());
  // Total time is 1.1 s after this call, 1.6 s after the next and 2.8 s after the last. These fall
  // inside the 0.5 s wait, inside the fade-out, and past the 2.5 s end, with slack for the frames
  // on which the routine resumes.
  StepFrames(11, 0.1f);
  EXPECT_TRUE(runner->covered);
  EXPECT_FLOAT_EQ(wm->FadeImageComponent()->Alpha(), 1.0f);
  StepFrames(5, 0.1f);
  EXPECT_FALSE(runner->done);
  StepFrames(12, 0.1f);
  EXPECT_TRUE(runner->done);
  EXPECT_FALSE(wm->FadeImageComponent()->Owner()->ActiveSelf());
  EXPECT_FALSE(wm->FadeImageCanvas->Enabled());
}

TEST_F(UiTest, MessageBoxAsksAndAnswers) {
  Engine::World::CreateObject("Sound")->AddComponent<KSoundManager>();
  KWindowManager* wm = KWindowManager::Instance();
  KWindow_MessageBox* box = wm->MessageBox();
  ASSERT_TRUE(box);
  std::vector<eMessageBoxButton> answers;
  // The answer is given once the box is gone, so whoever hears it may ask again at once.
  std::vector<bool> shownAtAnswer;
  // The answer arrives as an event on the box's own object, with the pressed button as its
  // argument. The handler also records whether the box was still active at that moment.
  KEventHandler::RegisterEvent(box->Owner(), "CloseWindow", [&](eMessageBoxButton b) {
    answers.push_back(b);
    shownAtAnswer.push_back(box->Owner()->ActiveSelf());
  });
  std::vector<std::string> changes;
  // Replacing the static hook records the requested scene name here.
  KWindow_MessageBox::SceneChanger = [&](const std::string& scene) { changes.push_back(scene); };
  // The play log accumulates over the test, so the expected click count is a running total: 1
  // after No, 2 after Yes.
  auto clicks = [] {
    int n = 0;
    for (const auto& r : Engine::AudioMixer::PlayLog()) n += r.clip.find("Click") != std::string::npos;
    return n;
  };

  KWindow_MessageBox::OpenMessageBox();
  EXPECT_TRUE(box->Owner()->ActiveInHierarchy());
  // The template's No button is wired to OnClick_No.
  box->_button_no->Press();
  EXPECT_FALSE(box->Owner()->ActiveSelf());
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], eMessageBoxButton::NO);
  EXPECT_EQ(shownAtAnswer, std::vector<bool>{false});
  EXPECT_EQ(clicks(), 1);

  KWindow_MessageBox::OpenMessageBox();
  box->_button_yes->Press();
  EXPECT_FALSE(box->Owner()->ActiveSelf());
  EXPECT_EQ(changes, std::vector<std::string>{"MbScene_Enterance"});
  // Yes goes through the scene changer and sends no CloseWindow event, so the single answer is
  // still the earlier No.
  EXPECT_EQ(answers.size(), 1u);
  EXPECT_EQ(clicks(), 2);
}

TEST_F(UiTest, GenericWindowApiFindsNothing) {
  KWindowManager* wm = KWindowManager::Instance();
  wm->OpenWindow<KWindow_Loading>(true);
  EXPECT_TRUE(log.Contains("[Error]Cant Found Window-KWindow_Loading"));
  EXPECT_FALSE(wm->IsOpend<KWindow_MessageBox>());
  // The task is complete on return, with a null window, so a caller that awaits it must check the
  // result.
  auto open = wm->OpenWindowAsync<KWindow_MessageBox>(3, 4, false);
  ASSERT_TRUE(open.IsDone());
  EXPECT_EQ(open.Result(), nullptr);

  auto* w = Engine::CreateUiObject("Window")->AddComponent<KWindow_base>();
  // With true as the second argument the window stays active; with false it is deactivated at
  // once. A null window is accepted and ignored.
  wm->CloseWindow(w, true);
  EXPECT_TRUE(w->Owner()->ActiveSelf());
  wm->CloseWindow(w, false);
  EXPECT_FALSE(w->Owner()->ActiveSelf());
  wm->CloseWindow(nullptr, false);
  EXPECT_TRUE(w->ToggleOpenClose());
  Engine::SceneObject* go = Engine::World::CreateObject("Go");
  // The result is true even though the passed object ends up inactive, so it must not be read as
  // that object's new active state.
  EXPECT_TRUE(w->ToggleOpenClose(go));
  EXPECT_FALSE(go->ActiveSelf());
  // The window is placed by its anchored position, which has two components; the z of 7 has no
  // place there.
  w->SetPosition({5, 6, 7});
  EXPECT_EQ(w->WindowRect()->anchoredPosition, Engine::Vec2(5, 6));
}

// A window with two buttons in one row.
KWindow_base* MakeWindow(std::vector<Engine::Button*>& buttons) {
  Engine::SceneObject* o = Engine::CreateUiObject("Window");
  auto* w = o->AddComponent<KWindow_base>();
  Engine::SceneObject* row = Engine::CreateUiObject("Row", o);
  // Both buttons share the parent Row, which the group test relies on. They are appended, so with
  // an empty vector index 0 is A and index 1 is B.
  for (const char* name : {"A", "B"}) buttons.push_back(Engine::CreateUiObject(name, row)->AddComponent<Engine::Button>());
  return w;
}

TEST_F(UiTest, ButtonLocks) {
  struct Case {
    const char* name;
    // The loop reads only the sign: a positive value unlocks at frame 10, which is 1 s into the 2
    // s lock.
    float unlockAt;  // < 0: never
    bool enableOnUnlock;
    bool closeAt1s;
    bool interactableAt3s;
    int expiries;
    // True means the lock had already ended, by expiry or by the window closing; false means the
    // call cut short a lock that was still running.
    bool unlockResult;
  };
  const Case cases[] = {
      {"expires", -1, false, false, true, 1, true},
      {"unlocked and enabled", 1, true, false, true, 0, false},
      {"unlocked, left disabled", 1, false, false, false, 0, false},
      {"window closed during the lock", -1, false, true, true, 0, true},
  };
  for (const auto& c : cases) {
    // Every case needs a fresh world, so that a window or a running lock of the case before cannot
    // affect the buttons or the expiry count.
    Engine::World::Reset();
    ResetFrameworkState();
    std::vector<Engine::Button*> buttons;
    KWindow_base* w = MakeWindow(buttons);
    int expiries = 0;
    const auto id = w->ButtonLock(2, [&] { ++expiries; });
    // The lock takes effect inside the call, before any step.
    for (auto* b : buttons) EXPECT_FALSE(b->Interactable()) << c.name;
    bool result = true;
    // Thirty steps of 0.1 s make 3 s, so a 2 s lock that is left alone expires well before the
    // checks.
    for (int f = 1; f <= 30; ++f) {
      Engine::World::Step(0.1f);
      if (f == 10 && c.unlockAt > 0) result = w->ButtonUnlock(id, c.enableOnUnlock);
      // Closing halfway ends the lock without its expiry callback, and the buttons must not be
      // left disabled for the next opening.
      if (f == 10 && c.closeAt1s) w->Owner()->SetActive(false);
    }
    // Cases that did not unlock in the loop ask now, when no lock is pending any more, and so
    // expect true.
    if (c.unlockAt < 0) result = w->ButtonUnlock(id, true);
    for (auto* b : buttons) EXPECT_EQ(b->Interactable(), c.interactableAt3s) << c.name;
    EXPECT_EQ(expiries, c.expiries) << c.name;
    EXPECT_EQ(result, c.unlockResult) << c.name;
  }
}

TEST_F(UiTest, ButtonGroupsFollowTheSelectedButton) {
  std::vector<Engine::Button*> buttons;
  KWindow_base* w = MakeWindow(buttons);
  auto* other = Engine::CreateUiObject("C", Engine::CreateUiObject("Other", w->Owner()))->AddComponent<Engine::Button>();
  w->DisableGroupButton();  // nothing selected: nothing happens
  EXPECT_TRUE(buttons[0]->Interactable());
  // The group is found from the selected object: B is selected, so the buttons under its parent
  // Row are disabled together, while C under Other stays usable although it is in the same window.
  Engine::EventSystem::Current().SetSelectedGameObject(buttons[1]->Owner());
  w->DisableGroupButton();
  EXPECT_FALSE(buttons[0]->Interactable());
  EXPECT_FALSE(buttons[1]->Interactable());
  EXPECT_TRUE(other->Interactable());
  EXPECT_EQ(w->DisabledGroupName(), "Row");
  w->EnableGroupButton();
  EXPECT_TRUE(buttons[0]->Interactable());
  // The group name is kept while the group is disabled and emptied on enabling, so an empty name
  // means no group is held.
  EXPECT_EQ(w->DisabledGroupName(), "");
}

TEST_F(UiTest, ListContainers) {
  Engine::SceneObject* list = Engine::CreateUiObject("List");
  for (const char* name : {"A", "B", "C"}) {
    Engine::SceneObject* row = Engine::CreateUiObject(name, list);
    // B gets no item component, so the typed helpers have to pass over it: it is missing from the
    // result and survives the removal even though the predicate accepts everything.
    if (std::string(name) != "B") row->AddComponent<KListItem_base>();
  }
  std::vector<std::string> seen;
  for (KListItem_base* item : KWindow_base::GetListItems<KListItem_base>(list->GetTransform())) seen.push_back(item->Owner()->Name());
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "C"}));

  KWindow_base::RemoveListItem<KListItem_base>(list->GetTransform(), [](KListItem_base*) { return true; });
  // A frame is stepped before the children are counted after RemoveListItem; ClearListItem further
  // down is checked without one.
  StepFrames(1);
  ASSERT_EQ(list->GetTransform()->ChildCount(), 1);
  EXPECT_EQ(list->Child(0)->Name(), "B");

  Engine::SceneObject* original = Engine::CreateUiObject("Row");
  original->AddComponent<KListItem_base>();
  // The original is scaled to 2 on purpose: the added copy must come out at scale 1, whatever the
  // original has.
  original->GetTransform()->SetLocalScale({2, 2, 2});
  KListItem_base* added = KWindow_base::AddListItem<KListItem_base>(*original, list->GetTransform(), true);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->Owner()->Parent(), list);
  EXPECT_EQ(added->GetTransform()->LocalScale(), Engine::Vec3(1, 1, 1));
  KWindow_base::ClearListItem(list->GetTransform());
  // Clearing empties the whole container: B goes too, although it carries no item component.
  EXPECT_EQ(list->GetTransform()->ChildCount(), 0);
}

TEST_F(UiTest, LoadingWindowPercent) {
  Engine::SceneObject* o = Engine::CreateUiObject("Loading");
  // The object stays inactive while the slider and the text are assigned, because activation is
  // what registers the instance and writes the first label.
  o->SetActive(false);
  auto* loading = o->AddComponent<KWindow_Loading>();
  loading->LoadingSlider = Engine::CreateUiObject("Slider", o)->AddComponent<Engine::Slider>();
  loading->LoadingPercent = Engine::CreateUiObject("Percent", o)->AddComponent<Engine::Text>();
  o->SetActive(true);
  EXPECT_EQ(KWindow_Loading::Instance(), loading);
  EXPECT_EQ(loading->LoadingPercent->text, "0 %");
  // The label is rounded to whole percent: 0.456 gives 45.6 and shows 46, 0.004 gives 0.4 and
  // shows 0. The slider keeps the unrounded fraction. Starting at 1.0 also shows that progress may
  // go down again.
  const std::pair<float, const char*> cases[] = {{1.0f, "100 %"}, {0.004f, "0 %"}, {0.456f, "46 %"}};
  for (const auto& [p, label] : cases) {
    loading->SetProgress(p);
    EXPECT_EQ(loading->LoadingPercent->text, label);
    EXPECT_FLOAT_EQ(loading->LoadingSlider->value, p);
  }
}

// ---- input system ---------------------------------------------------------------------------

TEST_F(UiTest, TouchEvents) {
  Engine::World::CreateObject("Input")->AddComponent<KInputSystem>();
  std::string events;
  // The handlers append to one string, which checks order as well as count. Dropping the first 7
  // characters removes the common OnTouch, leaving for example "Down ".
  for (const char* e : {KEvents::OnTouchDown, KEvents::OnTouchDrag, KEvents::OnTouchUp, KEvents::OnTouchClick})
    KEventHandler::RegisterEvent(e, [&events, e] { events += std::string(e).substr(7) + " "; });
  struct Step {
    enum { Move, Down, Up } kind;
    Engine::Vec2 at;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string events;
  };
  // A click depends on where the pointer is released, not on its path: 30 pixels out and back
  // still clicks, 200 pixels away does not. Outside the screen, at x = -50, neither the drag nor
  // the release is reported.
  const Case cases[] = {
      {"tap", {{Step::Move, {100, 100}}, {Step::Down, {100, 100}}, {Step::Up, {100, 100}}}, "Down Up Click "},
      {"drag and back", {{Step::Down, {100, 100}}, {Step::Move, {130, 100}}, {Step::Move, {100, 100}}, {Step::Up, {100, 100}}},
       "Down Drag Drag Up Click "},
      {"drag away", {{Step::Down, {100, 100}}, {Step::Move, {300, 100}}, {Step::Up, {300, 100}}}, "Down Drag Up "},
      {"release off screen", {{Step::Down, {100, 100}}, {Step::Move, {-50, 100}}, {Step::Up, {-50, 100}}}, "Down "},
  };
  for (const auto& c : cases) {
    events.clear();
    for (const auto& s : c.steps) {
      if (s.kind == Step::Move) Engine::Input::InjectMouseMove(s.at);
      if (s.kind == Step::Down) Engine::Input::InjectMouseButton(0, true, s.at);
      if (s.kind == Step::Up) Engine::Input::InjectMouseButton(0, false, s.at);
      // One step per injected action lets the input system see them one at a time; several in one
      // frame could merge a press with its release.
      Engine::World::Step(0.1f);
      if (s.kind == Step::Down) {
        // The press frame must report no movement even if the pointer jumped there: the last case
        // presses at x = 100 after the one before released at x = 300, and those 200 pixels must
        // not count as a drag.
        EXPECT_EQ(KInputSystem::MouseMovement(), Engine::Vec3(0)) << c.name;
      }
    }
    // An idle frame after the last action shows that movement is a per-frame difference that falls
    // back to zero, and that no late event follows.
    Engine::World::Step(0.1f);
    EXPECT_EQ(KInputSystem::MouseMovement(), Engine::Vec3(0)) << c.name;
    EXPECT_EQ(events, c.events) << c.name;
  }
  EXPECT_TRUE(KInputSystem::IsActive());
  EXPECT_FALSE(KInputSystem::IsPointerOverUI());
}

// ---- head-up display ------------------------------------------------------------------------

TEST_F(UiTest, ExampleSceneItemsFollowAndFade) {
  ASSERT_TRUE(Engine::World::LoadSceneNow("HudExample"));
  StepFrames(3);
  KHeadUpDisplayManager* manager = KHeadUpDisplayManager::Instance();
  ASSERT_TRUE(manager);
  KHeadUpDisplayCanvas* overlay = manager->GetHudCanvas(eHudType::Overlay2D);
  ASSERT_TRUE(overlay);
  ASSERT_EQ(overlay->HudCount(), 2u);
  EXPECT_EQ(manager->DefaultHudCanvas(), overlay);
  EXPECT_EQ(manager->GetHudCanvas(1)->HudType(), eHudType::World3D);
  // With two items the valid indices are 0 and 1; an index past the end gives null.
  EXPECT_EQ(overlay->GetHud(2), nullptr);

  Engine::Camera* camera = Engine::Camera::Main();
  KHeadUpDisplay* a = overlay->GetHud(0);
  // The overlay plate sits at the screen projection of a point 1.5 units above its target, so the
  // expected position is computed through the same camera.
  const Engine::Vec3 expected = camera->WorldToScreenPoint(a->TargetTM()->Position() + Engine::Vec3(0, 1.5f, 0));
  EXPECT_NEAR(a->GetTransform()->Position().x, expected.x, 0.01f);
  EXPECT_NEAR(a->GetTransform()->Position().y, expected.y, 0.01f);
  EXPECT_TRUE(a->Owner()->ActiveSelf());

  // The target moves: the plate follows on the next frame.
  a->TargetTM()->SetPosition({0, 0, 0});
  StepFrames(1);
  const Engine::Vec3 moved = camera->WorldToScreenPoint(Engine::Vec3(0, 1.5f, 0));
  EXPECT_NEAR(a->GetTransform()->Position().x, moved.x, 0.01f);

  // Behind the camera: far off the screen.
  camera->GetTransform()->SetPosition({0, 2, 20});
  StepFrames(1);
  // The item is parked at a fixed x, so an exact comparison is right. A point behind the camera
  // could otherwise project to a place on the screen.
  EXPECT_EQ(a->GetTransform()->Position().x, -10000);
}

TEST_F(UiTest, CanvasFadesItemsByDistance) {
  Engine::SceneObject* camObject = Engine::World::CreateObject("Camera");
  auto* camera = camObject->AddComponent<Engine::Camera>();
  camera->isMain = true;
  Engine::SceneObject* canvasObject = Engine::CreateUiObject("World");
  auto* canvas = canvasObject->AddComponent<Engine::Canvas>();
  canvas->renderMode = Engine::RenderMode::WorldSpace;
  auto* hudCanvas = canvasObject->AddComponent<KHeadUpDisplayCanvas>();
  hudCanvas->Initialize(eHudType::World3D, canvas, camera);
  hudCanvas->SetFadeDistance(10);
  struct Case {
    float distance;
    bool active;
    float alpha;
  };
  // With a fade distance of 10, near items vanish and far ones stay: 9 is inside the limit and is
  // deactivated, 11 is half visible, and 13 is fully visible.
  const Case cases[] = {{11, true, 0.5f}, {9, false, 0}, {13, true, 1}};
  std::vector<KHeadUpDisplay*> items;
  for (const auto& c : cases) {
    Engine::SceneObject* target = Engine::World::CreateObject("Target");
    // The camera has not been moved, so a target on the z axis lies at exactly the case's distance
    // from it.
    target->GetTransform()->SetPosition({0, 0, c.distance});
    auto* item = Engine::CreateUiObject("Item")->AddComponent<KHeadUpDisplay>();
    item->Initialize(hudCanvas, target->GetTransform(), nullptr);
    hudCanvas->AddHud(item);
    items.push_back(item);
  }
  // A tilted camera: RotationY items keep pitch and roll at 0.
  camObject->GetTransform()->SetRotation(Engine::Math::Euler(30, 20, 10));
  StepFrames(2);
  for (size_t i = 0; i < items.size(); ++i) {
    // Items were added in case order, so the indices match. The camera is turned by now, which
    // shortens the depth along its view but not the straight-line distance; the expected values
    // follow the latter.
    EXPECT_EQ(items[i]->Owner()->ActiveSelf(), cases[i].active) << cases[i].distance;
    // The test adds no CanvasGroup itself; the fade works through this component, so it must be
    // there once the items have been stepped.
    auto* group = items[i]->GetComponent<Engine::CanvasGroup>();
    ASSERT_TRUE(group);
    EXPECT_NEAR(group->alpha, cases[i].alpha, 0.02f) << cases[i].distance;
  }
  EXPECT_TRUE(hudCanvas->RemoveHud(items[0]));
  // Removing null is refused without touching the list, so three items less the one removed leaves
  // two.
  EXPECT_FALSE(hudCanvas->RemoveHud(nullptr));
  EXPECT_EQ(hudCanvas->HudCount(), 2u);
}

}  // namespace Kavo::Test
