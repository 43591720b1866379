#pragma once
// KWindowManager: the single-instance owner of the screen-wide interface layers: the canvas
// framework windows open on, the full-screen fade image on a canvas of its own above everything,
// and the game's one message box. It offers screen fades (awaitable routines), the game-exit
// message box, and a generic window API keyed by window type. When the scene composition does not
// provide the layers, the manager builds them itself (and the message box from its template).
#include <functional>
#include <string>
#include <type_traits>
#include <typeinfo>

#include <boost/describe.hpp>

#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/core/task.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "framework/core/k_logger.h"
#include "framework/core/k_singleton.h"
#include "framework/ui/k_window_types.h"

namespace Kavo {

class KWindow_base;
class KWindow_MessageBox;

class KWindowManager : public KSingleton<KWindowManager> {
 public:
  // Template the manager places its message box from when the composition gives it none.
  static constexpr const char* kMessageBoxTemplate = "Kavo/MessageBox";

  Engine::Ref<Engine::Canvas> BaseCanvas;
  Engine::Ref<Engine::Canvas> PostCanvas;
  Engine::Ref<Engine::Canvas> FadeImageCanvas;

  // ---- window API ----------------------------------------------------------------------------
  void OpenWindow(eWindowID type) {}
  void OpenGameExitMessageBox() {}
  void CloseAllWindows() {}

  // The manager keeps no registry of windows, so no type is ever found.
  template <class T>
  T* FindWindow() {
    return nullptr;
  }
  template <class T>
  Engine::Task<T*> FindWindowAsync() {
    for (;;) {
      if (T* w = FindWindow<T>()) co_return w;
      NextFrameWait wait;
      co_await wait;
    }
  }
  template <class T>
  Engine::Task<T*> OpenWindowAsync(bool fullscreen) {
    return OpenWindowAsync<T>(0, 0, fullscreen);
  }
  template <class T>
  Engine::Task<T*> OpenWindowAsync(float x, float y, bool fullscreen) {
    T* w = FindWindow<T>();
    if (!w) {
      KLogger::WriteError("[Error]Cant Found Window-" + SimpleClassName(typeid(T)));
      return Engine::Task<T*>::FromResult(nullptr);
    }
    PlaceWindow(w, x, y, fullscreen);
    return Engine::Task<T*>::FromResult(w);
  }
  template <class T>
  void OpenWindow(bool fullscreen) {
    (void)OpenWindowAsync<T>(0, 0, fullscreen);
  }
  template <class T>
  void OpenWindow(float x, float y) {
    (void)OpenWindowAsync<T>(x, y, false);
  }
  template <class T>
  bool IsOpend() {
    T* w = FindWindow<T>();
    return w && w->Owner() && w->Owner()->ActiveSelf();
  }
  template <class T>
  Engine::Task<void> ToggleWindowAsync(float x, float y) {
    if (IsOpend<T>()) {
      CloseWindow<T>(false);
      co_return;
    }
    Engine::Task<T*> open = OpenWindowAsync<T>(x, y, false);
    auto awaiter = open.operator co_await();
    co_await awaiter;
  }
  template <class T>
  void ToggleWindow(float x, float y) {
    (void)ToggleWindowAsync<T>(x, y);
  }
  template <class T>
  void CloseWindow(bool destroy) {
    CloseWindow(FindWindow<T>(), destroy);
  }
  // Hides the window (destroy false); with destroy set the manager neither hides nor destroys it.
  void CloseWindow(KWindow_base* window, bool destroy);

  // ---- fades ---------------------------------------------------------------------------------
  // Covers, calls back and uncovers; a duration of 0 or less calls back at once.
  virtual void FadeOutIn(float duration, std::function<void()> fun_next);
  virtual void FadeOutIn2(float duration, std::function<void()> fun_next);
  Engine::Routine corotuine_fadeOutIn(float duration, std::function<void()> fun_next);
  // Cover and uncover with a tween of the image's opacity; run nested in a routine and awaited.
  Engine::Routine corotuine_fadeIn(float duration);
  Engine::Routine corotuine_fadeOut(float duration);

  // ---- message box ---------------------------------------------------------------------------
  Engine::Task<void> ShowMessageBox();
  void ShowErrorMessage() { (void)ShowMessageBox(); }
  void CloseMessageBox(eMessageBoxButton btnType);
  void SetMessageBox(KWindow_MessageBox* msgbox);
  KWindow_MessageBox* MessageBox() const;
  Engine::Image* FadeImageComponent() const { return _fade_image.Get(); }

  BOOST_DESCRIBE_CLASS(KWindowManager, (), (BaseCanvas, PostCanvas, FadeImageCanvas), (), (_fade_image, _messageBox))

 protected:
  void Awake() override;

 private:
  struct NextFrameWait {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const;
    void await_resume() const noexcept {}
  };
  Engine::Routine FadeImage(bool fadeAway, float duration);
  void PlaceWindow(KWindow_base* w, float x, float y, bool fullscreen);
  void BuildMissingLayers();

  Engine::Ref<Engine::Image> _fade_image;
  Engine::Ref<KWindow_MessageBox> _messageBox;
};

}  // namespace Kavo
