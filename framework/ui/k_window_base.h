#pragma once
// KWindow_base: the base of framework windows: open, close and toggle, positioning, button locks
// (a window's buttons are disabled for a while after a press, until the press is answered or the
// lock expires), button groups disabled together, pointer-focus notification, and class-wide
// operations that fill, walk and prune list containers. Beside it the standard components: the
// loading window, the game-exit message box, the list-row base and a spinning indicator.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/describe.hpp>

#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/scene_io/scene_files.h"
#include "engine/ui/button.h"
#include "engine/ui/event_handlers.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "framework/core/k_object.h"
#include "framework/ui/k_window_types.h"

namespace Kavo {

class KWindow_base : public KObject, public Engine::IPointerDownHandler {
 public:
  struct OverlapInfo {
    float _wait_time = 0;
    std::function<void()> _error_action;
    std::int64_t _routine_id = 0;
  };

  bool BringToFront = true;
  bool UsingFocusWindow = true;

  // Set by whoever tracks the focused window; called with the window a pointer pressed on.
  static std::function<void(KWindow_base*)> OnFocusWindow;
  // Folder of window object templates; set by the game's root at start-up.
  static const std::string& GuiPath();
  static void SetGuiPath(std::string path);

  virtual void Open();
  virtual void Close();
  // Flips the window's own active flag; returns the new state.
  virtual bool ToggleOpenClose();
  // Flips `go`'s active flag; returns the previous state.
  virtual bool ToggleOpenClose(Engine::SceneObject* go);
  virtual void SetPosition(Engine::Vec3 pos);
  virtual void RefreshData() {}
  virtual void FadeEnd() {}
  Engine::RectTransform* WindowRect() const;

  // Disables the window's buttons until the lock expires (then `error_action` runs: the press was
  // not answered in time) or ButtonUnlock ends it. Returns the lock's id.
  std::int64_t ButtonLock(std::function<void()> error_action) { return ButtonLock(10.0f, std::move(error_action)); }
  virtual std::int64_t ButtonLock(float wait_time, std::function<void()> error_action);
  // True when no such lock was pending; otherwise ends it (re-enabling the buttons on request).
  virtual bool ButtonUnlock(std::int64_t routine_id, bool enable_button);
  bool IsLocked(std::int64_t routine_id) const { return _overlap_routines.count(routine_id) > 0; }

  void DisableButton();
  void EnableButton();
  void SetGroupButton();
  void DisableGroupButton();
  void EnableGroupButton();
  const std::string& DisabledGroupName() const { return _disable_group_name; }

  void OnPointerDown(Engine::PointerEventData& eventData) override;

  // ---- list containers -----------------------------------------------------------------------
  // Destroys every child (deferred, last first) and detaches them all at once.
  static void ClearListItem(Engine::Transform* parentTM);
  // An instance of `original` under `parentTM` keeping its world placement (made at the origin),
  // reset to local (0, 0, 0) and scale 1 when asked. Returns its T (null when it has none).
  template <class T>
  static T* AddListItem(const Engine::Template& original, Engine::Transform* parentTM, bool resetTM) {
    return AddListItemObject<T>(Engine::Instantiate(original, nullptr, true), parentTM, resetTM);
  }
  template <class T>
  static T* AddListItem(const Engine::SceneObject& original, Engine::Transform* parentTM, bool resetTM) {
    return AddListItemObject<T>(Engine::Instantiate(original, nullptr, true), parentTM, resetTM);
  }

  // A lazy walk over the children's T components, reading the child count afresh at each step.
  template <class T>
  class ListItems {
   public:
    explicit ListItems(Engine::Transform* parent) : _parent(parent) {}
    struct iterator {
      Engine::Ref<Engine::Transform> parent;
      int index = 0;
      T* current = nullptr;
      void Seek() {
        current = nullptr;
        Engine::Transform* p = parent.Get();
        while (p && index < p->ChildCount()) {
          if (T* t = p->GetChild(index)->Owner()->template GetComponent<T>()) {
            current = t;
            return;
          }
          ++index;
        }
      }
      T* operator*() const { return current; }
      iterator& operator++() {
        ++index;
        Seek();
        return *this;
      }
      bool operator==(std::default_sentinel_t) const { return current == nullptr; }
    };
    iterator begin() const {
      iterator it{Engine::Ref<Engine::Transform>(_parent), 0, nullptr};
      it.Seek();
      return it;
    }
    std::default_sentinel_t end() const { return {}; }

   private:
    Engine::Transform* _parent;
  };
  template <class T>
  static ListItems<T> GetListItems(Engine::Transform* parentTM) {
    return ListItems<T>(parentTM);
  }
  // Destroys (deferred) every child, last first, whose T exists and satisfies `pred`.
  template <class T>
  static void RemoveListItem(Engine::Transform* parentTM, const std::function<bool(T*)>& pred) {
    if (!parentTM) return;
    for (int i = parentTM->ChildCount() - 1; i >= 0; --i) {
      Engine::SceneObject* child = parentTM->GetChild(i)->Owner();
      T* t = child->template GetComponent<T>();
      if (t && pred(t)) Engine::World::Destroy(child);
    }
  }

  BOOST_DESCRIBE_CLASS(KWindow_base, (), (BringToFront, UsingFocusWindow, Open, Close, RefreshData, FadeEnd), (), ())

 protected:
  void Awake() override;
  void OnDisable() override;

 private:
  template <class T>
  static T* AddListItemObject(Engine::SceneObject* made, Engine::Transform* parentTM, bool resetTM) {
    if (!made) return nullptr;
    made->GetTransform()->SetPosition({0, 0, 0});
    made->GetTransform()->SetRotation(Engine::Quat(1, 0, 0, 0));
    if (parentTM) made->GetTransform()->SetParent(parentTM, true);
    if (resetTM) {
      made->GetTransform()->SetLocalPosition({0, 0, 0});
      made->GetTransform()->SetLocalScale({1, 1, 1});
    }
    return made->template GetComponent<T>();
  }
  Engine::Routine OverlapButtonRoutine(OverlapInfo overlap_info);
  std::vector<Engine::Button*> ActiveButtons() const;

  struct PendingLock {
    Engine::RoutineHandle routine;
    // The buttons this lock disabled, re-enabled when the window closes during the lock.
    std::vector<Engine::Ref<Engine::Button>> disabled;
  };
  Engine::Ref<Engine::RectTransform> _windowRect;
  std::map<std::int64_t, PendingLock> _overlap_routines;
  std::map<std::string, std::vector<Engine::Ref<Engine::Button>>> _button_groups;
  std::string _disable_group_name;
};

// A loading window with a progress bar and a percentage text.
class KWindow_Loading : public KWindow_base {
 public:
  static KWindow_Loading* Instance();
  Engine::Ref<Engine::Slider> LoadingSlider;
  Engine::Ref<Engine::Text> LoadingPercent;
  void SetProgress(float progress);
  static void ResetClassState();

  BOOST_DESCRIBE_CLASS(KWindow_Loading, (KWindow_base), (LoadingSlider, LoadingPercent, SetProgress), (), ())

 protected:
  void Awake() override;
  void OnEnable() override;
};

// The game-exit message box: Yes returns to the entrance scene, No closes the box. Its buttons'
// click lists call OnClick_Yes and OnClick_No (set by the template).
class KWindow_MessageBox : public KWindow_base {
 public:
  static constexpr const char* kEntranceScene = "MbScene_Enterance";

  std::string _sound_button = "Click";
  eMessageBoxType _type = eMessageBoxType::None;
  Engine::Ref<Engine::Text> _message;
  Engine::Ref<Engine::Button> _button_yes;
  Engine::Ref<Engine::Button> _button_no;

  // How Yes changes the scene. Unset, the box finds the scene's KSceneManager through the type
  // registry and calls its ChangeScene; the game may install its own.
  static std::function<void(const std::string&)> SceneChanger;

  static void OpenMessageBox();
  void OpenErrorMessage(const std::string& text, std::function<void(eMessageBoxButton)> fun_res);
  void OnClick_Yes();
  void OnClick_No();

  BOOST_DESCRIBE_CLASS(KWindow_MessageBox, (KWindow_base), (OnClick_Yes, OnClick_No),
                       (), (_sound_button, _type, _message, _button_yes, _button_no))

 private:
  void PlayButtonSound() const;
};

// The empty base of list-row components.
class KListItem_base : public KObject {
 public:
  BOOST_DESCRIBE_CLASS(KListItem_base, (), (), (), ())
};

// Spins an interface element about its local forward axis (loading indicators).
class KRotateUI : public Engine::Behaviour {
 public:
  float Speed = 10;  // degrees per second
  BOOST_DESCRIBE_CLASS(KRotateUI, (), (Speed), (), ())

 protected:
  void Update() override;
};

}  // namespace Kavo
