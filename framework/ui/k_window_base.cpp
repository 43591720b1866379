/*
 * A window's active flag is its open state, so opening, closing and toggling come down to
 * SetActive, with Close routed through KWindowManager. A button lock is a map entry plus a
 * routine; whichever of expiry, ButtonUnlock or OnDisable comes first removes the entry. Button
 * groups are a cache keyed by the parent's name, filled by SetGroupButton and used by the disable
 * and enable pair. The GUI path, the loading window and the two callbacks are process-wide and are
 * cleared by one reset hook.
 */
#include "framework/ui/k_window_base.h"

#include "engine/core/time.h"
#include "engine/reflect/type_registry.h"
#include "engine/ui/event_system.h"
#include "framework/assets/k_sound_manager.h"
#include "framework/core/k_format.h"
#include "framework/core/k_framework_state.h"
#include "framework/core/k_util.h"
#include "framework/ui/k_window_manager.h"

namespace Kavo {

std::function<void(KWindow_base*)> KWindow_base::OnFocusWindow;
std::function<void(const std::string&)> KWindow_MessageBox::SceneChanger;

namespace {
std::string s_guiPath;
Engine::Ref<KWindow_Loading> s_loading;
// The lambda runs during static initialization to register the reset; the bool is just the means
// of running it. New static state belongs in this reset too.
const bool s_resetRegistered = [] {
  KFrameworkState::AddReset([] {
    s_guiPath.clear();
    KWindow_base::OnFocusWindow = nullptr;
    KWindow_MessageBox::SceneChanger = nullptr;
    KWindow_Loading::ResetClassState();
  });
  return true;
}();
}  // namespace

const std::string& KWindow_base::GuiPath() { return s_guiPath; }
void KWindow_base::SetGuiPath(std::string path) { s_guiPath = std::move(path); }

void KWindow_base::Awake() { _windowRect = dynamic_cast<Engine::RectTransform*>(GetTransform()); }

Engine::RectTransform* KWindow_base::WindowRect() const { return dynamic_cast<Engine::RectTransform*>(GetTransform()); }

void KWindow_base::Open() { Owner()->SetActive(true); }

// The closing test comes before Instance() so that a window closed during shutdown does not ask
// for the manager. With no manager the window stays open.
void KWindow_base::Close() {
  if (KSingleton<KWindowManager>::AppIsClosing()) return;
  if (KWindowManager* manager = KWindowManager::Instance()) manager->CloseWindow(this, false);
}

bool KWindow_base::ToggleOpenClose() {
  const bool open = !Owner()->ActiveSelf();
  Owner()->SetActive(open);
  return open;
}

bool KWindow_base::ToggleOpenClose(Engine::SceneObject* go) {
  if (!go) return false;
  const bool was = go->ActiveSelf();
  go->SetActive(!was);
  return was;
}

void KWindow_base::SetPosition(Engine::Vec3 pos) {
  if (auto* rect = WindowRect()) rect->SetAnchoredPosition({pos.x, pos.y});
}

// ---- button locks ----------------------------------------------------------------------------

std::vector<Engine::Button*> KWindow_base::ActiveButtons() const { return Owner()->GetComponentsInChildren<Engine::Button>(false); }

void KWindow_base::DisableButton() {
  for (auto* b : ActiveButtons()) b->SetInteractable(false);
}

void KWindow_base::EnableButton() {
  for (auto* b : ActiveButtons()) b->SetInteractable(true);
}

// A lock of 10 seconds disables the buttons at once; if nothing unlocks it, at 10 seconds they are
// enabled again, the error action runs and the id is dropped.
std::int64_t KWindow_base::ButtonLock(float wait_time, std::function<void()> error_action) {
  OverlapInfo info;
  info._wait_time = wait_time;
  info._error_action = std::move(error_action);
  info._routine_id = KUtil::CreateUniqueId();
  const std::int64_t id = info._routine_id;
  // The entry and its button list go in before the routine starts, because the routine erases this
  // entry when it ends.
  PendingLock& lock = _overlap_routines[id];
  for (auto* b : ActiveButtons()) lock.disabled.emplace_back(b);
  // The routine starts eagerly and disables the buttons before StartRoutine returns.
  Engine::RoutineHandle handle = StartRoutine(OverlapButtonRoutine(std::move(info)));
  // Looked up again because a routine that finished inside StartRoutine has already erased its
  // entry, leaving the earlier reference dangling.
  auto it = _overlap_routines.find(id);
  if (it != _overlap_routines.end()) it->second.routine = handle;
  return id;
}

Engine::Routine KWindow_base::OverlapButtonRoutine(OverlapInfo overlap_info) {
  DisableButton();
  co_await Engine::WaitSeconds{overlap_info._wait_time};
  EnableButton();
  if (overlap_info._error_action) overlap_info._error_action();
  _overlap_routines.erase(overlap_info._routine_id);
}

// Stopping the routine keeps the expiry action from running after the press was answered. With
// enable_button false the buttons stay disabled and the caller takes over enabling them.
bool KWindow_base::ButtonUnlock(std::int64_t routine_id, bool enable_button) {
  auto it = _overlap_routines.find(routine_id);
  if (it == _overlap_routines.end()) return true;
  StopRoutine(it->second.routine);
  if (enable_button) EnableButton();
  _overlap_routines.erase(routine_id);
  return false;
}

// Deactivation stops the lock routines; without this the buttons would stay disabled for good
// once the window closed during a lock. The pending locks end without their expiry action.
void KWindow_base::OnDisable() {
  // Works on the buttons each lock recorded, since ActiveButtons is limited to active ones and the
  // window is going inactive. A reference to a button destroyed meanwhile gives null and is passed
  // over.
  for (auto& [id, lock] : _overlap_routines) {
    StopRoutine(lock.routine);
    for (auto& b : lock.disabled)
      if (auto* button = b.Get()) button->SetInteractable(true);
  }
  _overlap_routines.clear();
  KObject::OnDisable();
}

// ---- button groups ---------------------------------------------------------------------------

void KWindow_base::SetGroupButton() {
  _button_groups.clear();
  for (auto* b : ActiveButtons()) {
    Engine::Transform* parent = b->GetTransform()->Parent();
    if (!parent) continue;
    _button_groups[parent->Owner()->Name()].emplace_back(b);
  }
}

// The selected element's parent gives the group's name. The cache is rebuilt only when that name
// is missing, so buttons added later to a known group join it only after another SetGroupButton.
void KWindow_base::DisableGroupButton() {
  Engine::SceneObject* selected = Engine::EventSystem::Current().CurrentSelectedGameObject();
  if (!selected) return;
  Engine::SceneObject* parent = selected->Parent();
  if (!parent) return;
  const std::string name = parent->Name();
  if (!_button_groups.count(name)) SetGroupButton();
  auto it = _button_groups.find(name);
  if (it == _button_groups.end()) return;
  for (auto& b : it->second)
    if (auto* button = b.Get()) button->SetInteractable(false);
  _disable_group_name = name;
}

void KWindow_base::EnableGroupButton() {
  if (!_disable_group_name.empty()) {
    auto it = _button_groups.find(_disable_group_name);
    if (it != _button_groups.end())
      for (auto& b : it->second)
        if (auto* button = b.Get()) button->SetInteractable(true);
  }
  _disable_group_name.clear();
}

void KWindow_base::OnPointerDown(Engine::PointerEventData&) {
  if (UsingFocusWindow && OnFocusWindow) OnFocusWindow(this);
}

void KWindow_base::ClearListItem(Engine::Transform* parentTM) {
  if (!parentTM) return;
  std::vector<Engine::SceneObject*> children;
  // Children are collected before any is detached, because detaching shifts the indices; three
  // children are taken as 2, 1, 0. Destruction is deferred, so the pointers still serve the second
  // loop.
  for (int i = parentTM->ChildCount() - 1; i >= 0; --i) children.push_back(parentTM->GetChild(i)->Owner());
  for (auto* c : children) Engine::World::Destroy(c);
  // Detached at once, so the container reads as empty before the deferred destruction.
  for (auto* c : children) c->GetTransform()->SetParent(nullptr, true);
}

// ---- loading window --------------------------------------------------------------------------

KWindow_Loading* KWindow_Loading::Instance() { return s_loading.Get(); }
void KWindow_Loading::ResetClassState() { s_loading.Reset(); }

void KWindow_Loading::Awake() {
  KWindow_base::Awake();
  s_loading = this;
}

void KWindow_Loading::OnEnable() {
  if (auto* slider = LoadingSlider.Get()) slider->SetValue(0);
  if (auto* label = LoadingPercent.Get()) label->SetText("0 %");
}

// Takes a fraction, not a percentage: 0.5 puts the slider at 0.5 and the text at "50 %". The value
// is not clamped here.
void KWindow_Loading::SetProgress(float progress) {
  if (auto* slider = LoadingSlider.Get()) slider->SetValue(progress);
  if (auto* label = LoadingPercent.Get()) label->SetText(KFormat::Format("{0:0} %", static_cast<double>(progress) * 100.0));
}

// ---- message box -----------------------------------------------------------------------------

void KWindow_MessageBox::OpenMessageBox() {
  if (KWindowManager* manager = KWindowManager::Instance()) (void)manager->ShowMessageBox();
}

void KWindow_MessageBox::OpenErrorMessage(const std::string&, std::function<void(eMessageBoxButton)>) { OpenMessageBox(); }

void KWindow_MessageBox::PlayButtonSound() const {
  if (_sound_button.empty()) return;
  if (KSoundManager* sound = KSoundManager::Instance()) sound->PlayEffect2(_sound_button, 1, 1);
}

namespace {
// The scene's scene manager, found by its registered name so the framework needs no game header.
void ChangeSceneThroughRegistry(const std::string& scene) {
  const Engine::TypeInfo* managerType = Engine::TypeRegistry::Find("KSceneManager");
  if (!managerType) {
    Engine::Log::Warning("KWindow_MessageBox: no scene manager type is registered; the scene stays.");
    return;
  }
  Engine::Component* manager = nullptr;
  Engine::World::ForEachObject(
      [&](Engine::SceneObject& o) {
        if (manager) return false;
        for (auto& c : o.Components()) {
          const Engine::TypeInfo* t = Engine::TypeRegistry::Of(*c);
          // IsA also accepts a type derived from the registered one. The test of manager at the
          // top of the callback keeps the first match if the walk goes on.
          if (t && t->IsA(managerType)) {
            manager = c.get();
            return false;
          }
        }
        return true;
      },
      false);
  if (!manager) {
    Engine::Log::Warning("KWindow_MessageBox: there is no scene manager in the scene; the scene stays.");
    return;
  }
  const Engine::MethodInfo* change = managerType->FindMethod("ChangeScene", 1);
  if (!change) return;
  std::string error;
  change->invoke(manager, {Engine::Value(scene)}, &error);
}
}  // namespace

// Hides the box directly, so unlike OnClick_No it sends no "CloseWindow" event through the
// manager. An installed SceneChanger takes precedence over the registry search.
void KWindow_MessageBox::OnClick_Yes() {
  PlayButtonSound();
  if (SceneChanger) {
    SceneChanger(kEntranceScene);
  } else {
    ChangeSceneThroughRegistry(kEntranceScene);
  }
  Owner()->SetActive(false);
}

void KWindow_MessageBox::OnClick_No() {
  PlayButtonSound();
  if (KWindowManager* manager = KWindowManager::Instance()) manager->CloseMessageBox(eMessageBoxButton::NO);
}

// ---- rotating element ------------------------------------------------------------------------

void KRotateUI::Update() {
  Engine::Transform* t = GetTransform();
  // Scaling by the frame time makes the speed independent of frame rate: at 10 degrees per second
  // a frame of 0.02 s adds 0.2 degrees, and a full turn takes 36 seconds.
  t->SetLocalRotation(t->LocalRotation() * Engine::Math::AngleAxis(Speed * Engine::Time::DeltaTime(), {0, 0, 1}));
}

}  // namespace Kavo
