/*
 * Builds and drives the screen-wide layers. Awake fills in missing canvases, the fade image and
 * the message box, and later calls work through those references, testing them again where a wait
 * may have outlived the object. Fades are routines that enable the fade canvas, change the image's
 * opacity and switch the image off when uncovered, so that an idle image does not catch the
 * pointer. Windows and the message box are shown by activating them and moving them to the end of
 * their siblings.
 */
#include "framework/ui/k_window_manager.h"

#include <stdexcept>

#include "engine/core/main_thread.h"
#include "engine/core/time.h"
#include "engine/core/world.h"
#include "engine/scene_io/scene_files.h"
#include "engine/tween/ui_tweens.h"
#include "framework/core/k_event_handler.h"
#include "framework/ui/k_window_base.h"

namespace Kavo {

void KWindowManager::NextFrameWait::await_suspend(std::coroutine_handle<> h) const {
  // Posting gives control back to the main loop between polls; resuming the handle right here
  // would make FindWindowAsync recurse without end.
  Engine::MainThread::Post([h] { h.resume(); });
}

void KWindowManager::Awake() {
  BuildMissingLayers();
  // Comes after the build, which may just have placed the box, so a provided box and a templated
  // one both start hidden.
  if (KWindow_MessageBox* box = _messageBox.Get()) box->Owner()->SetActive(false);
}

// The layers the composition did not provide: a base canvas for windows, and above everything a
// canvas with a full-screen image that catches the pointer while a fade covers the screen.
void KWindowManager::BuildMissingLayers() {
  Engine::SceneObject* self = Owner();
  if (!BaseCanvas) {
    Engine::SceneObject* o = Engine::CreateUiObject("BaseCanvas", self);
    auto* canvas = o->AddComponent<Engine::Canvas>();
    canvas->sortingOrder = 100;
    BaseCanvas = canvas;
  }
  if (!FadeImageCanvas) {
    Engine::SceneObject* o = Engine::CreateUiObject("FadeImageCanvas", self);
    auto* canvas = o->AddComponent<Engine::Canvas>();
    canvas->sortingOrder = 32000;
    canvas->SetEnabled(false);
    FadeImageCanvas = canvas;
  }
  if (!_fade_image) {
    Engine::SceneObject* o = Engine::CreateUiObject("FadeImage", FadeImageCanvas->Owner());
    auto* rect = dynamic_cast<Engine::RectTransform*>(o->GetTransform());
    // Anchors at the parent's corners with a zero size delta stretch the image over the whole
    // canvas.
    rect->anchorMin = {0, 0};
    rect->anchorMax = {1, 1};
    rect->sizeDelta = {0, 0};
    rect->anchoredPosition = {0, 0};
    auto* image = o->AddComponent<Engine::Image>();
    image->color = {1, 1, 1, 0};
    image->raycastTarget = true;
    o->SetActive(false);
    _fade_image = image;
  }
  if (!_messageBox && BaseCanvas) {
    if (auto tmpl = Engine::SceneFiles::LoadTemplate(kMessageBoxTemplate)) {
      Engine::SceneObject* box = Engine::Instantiate(*tmpl, BaseCanvas->Owner());
      // If the template or its component is missing, _messageBox stays null and ShowMessageBox
      // ends in its exception.
      if (box) _messageBox = box->GetComponent<KWindow_MessageBox>();
    }
  }
}

void KWindowManager::PlaceWindow(KWindow_base* w, float x, float y, bool fullscreen) {
  Engine::SceneObject* o = w->Owner();
  o->SetActive(true);
  // Parented before positioning because anchored position and offsets are relative to the parent.
  // Keeping the world placement can change the local scale, which is why it is set back to 1
  // below. Full screen ignores x and y.
  if (BaseCanvas) o->GetTransform()->SetParent(BaseCanvas->GetTransform(), true);
  if (auto* rect = w->WindowRect()) {
    if (fullscreen) {
      rect->SetOffsetMin({0, 0});
      rect->SetOffsetMax({0, 0});
    } else {
      rect->SetAnchoredPosition({x, y});
    }
  }
  o->GetTransform()->SetLocalScale({1, 1, 1});
  o->GetTransform()->SetAsLastSibling();
}

void KWindowManager::CloseWindow(KWindow_base* window, bool destroy) {
  if (!window || destroy) return;
  window->Owner()->SetActive(false);
}

// ---- fades -----------------------------------------------------------------------------------

void KWindowManager::FadeOutIn(float duration, std::function<void()> fun_next) {
  if (duration <= 0) {
    fun_next();
    return;
  }
  StartRoutine(corotuine_fadeOutIn(duration, std::move(fun_next)));
}

void KWindowManager::FadeOutIn2(float duration, std::function<void()> fun_next) {
  FadeOutIn(duration, std::move(fun_next));
}

// The duration must be above 0, since each sample is divided by it. With a duration of 1 and
// frames of 0.4 s, fading in writes opacity 0, 0.4 and 0.8, and fading out writes 1, 0.6 and 0.2.
Engine::Routine KWindowManager::FadeImage(bool fadeAway, float duration) {
  // Written frame by frame; the last value is the last in-range sample, as the caller expects.
  if (!fadeAway) {
    for (float i = 0; i <= duration; i += Engine::Time::DeltaTime()) {
      if (auto* image = _fade_image.Get()) image->SetColor({1, 1, 1, i / duration});
      co_await Engine::NextFrame{};
    }
  } else {
    for (float i = duration; i >= 0; i -= Engine::Time::DeltaTime()) {
      if (auto* image = _fade_image.Get()) image->SetColor({1, 1, 1, i / duration});
      co_await Engine::NextFrame{};
    }
  }
}

Engine::Routine KWindowManager::corotuine_fadeOutIn(float duration, std::function<void()> fun_next) {
  // The image is only seen on an enabled canvas; the canvas rests disabled, so this fade enables
  // it for its run (and disables it again unless it was enabled before).
  Engine::Canvas* canvas = FadeImageCanvas.Get();
  const bool enabledHere = canvas && !canvas->Enabled();
  if (enabledHere) canvas->SetEnabled(true);
  if (auto* image = _fade_image.Get()) image->Owner()->SetActive(true);
  co_await FadeImage(false, duration);
  // Called while the image covers the screen, so changes made here are hidden; the half second
  // after it holds the cover before uncovering starts.
  if (fun_next) fun_next();
  co_await Engine::WaitSeconds{0.5f};
  co_await FadeImage(true, duration);
  if (auto* image = _fade_image.Get()) image->Owner()->SetActive(false);
  if (enabledHere) {
    if (auto* c = FadeImageCanvas.Get()) c->SetEnabled(false);
  }
}

// Leaves the canvas enabled and the image active, so the screen stays covered and the pointer
// caught until corotuine_fadeOut runs.
Engine::Routine KWindowManager::corotuine_fadeIn(float duration) {
  if (auto* canvas = FadeImageCanvas.Get()) canvas->SetEnabled(true);
  Engine::Image* image = _fade_image.Get();
  if (!image) co_return;
  image->Owner()->SetActive(true);
  Engine::Tween tween = Engine::DOFade(image, 1.0f, duration);
  co_await tween;
}

Engine::Routine KWindowManager::corotuine_fadeOut(float duration) {
  if (Engine::Image* image = _fade_image.Get()) {
    Engine::Tween tween = Engine::DOFade(image, 0.0f, duration);
    co_await tween;
  }
  if (auto* image = _fade_image.Get()) image->Owner()->SetActive(false);
  if (auto* canvas = FadeImageCanvas.Get()) canvas->SetEnabled(false);
}

// ---- message box -----------------------------------------------------------------------------

KWindow_MessageBox* KWindowManager::MessageBox() const { return _messageBox.Get(); }
void KWindowManager::SetMessageBox(KWindow_MessageBox* msgbox) { _messageBox = msgbox; }

Engine::Task<void> KWindowManager::ShowMessageBox() {
  // The reference tells after the wait whether this manager still exists; without that check,
  // writing _messageBox could touch a destroyed object.
  Engine::Ref<KWindowManager> self(this);
  if (!_messageBox) {
    Engine::Task<KWindow_MessageBox*> open = OpenWindowAsync<KWindow_MessageBox>(false);
    auto awaiter = open.operator co_await();
    KWindow_MessageBox* found = co_await awaiter;
    if (!self) co_return;
    _messageBox = found;
  }
  KWindow_MessageBox* box = _messageBox.Get();
  if (!box) throw std::runtime_error("KWindowManager.ShowMessageBox: there is no message box to show.");
  box->Owner()->SetActive(true);
  box->Owner()->GetTransform()->SetAsLastSibling();
}

void KWindowManager::CloseMessageBox(eMessageBoxButton btnType) {
  KWindow_MessageBox* box = _messageBox.Get();
  if (!box) return;
  box->Owner()->SetActive(false);
  // Sent after hiding, so a handler finds the box already inactive and learns which button closed
  // it, such as NO from OnClick_No.
  KEventHandler::ExecuteEvent(box->Owner(), "CloseWindow", btnType);
}

}  // namespace Kavo
