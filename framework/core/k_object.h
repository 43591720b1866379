#pragma once
// KObject: the base of the framework's components (windows, list items, head-up display items).
// It gives each instance a process-unique 64-bit id, a log tag, shortcuts to its scene object's
// name, layer and placement, small movement and turning operations, reflective method calls, a
// delayed call, and event registration that is removed automatically when the component becomes
// inactive or is destroyed. Derived classes that override OnDisable or OnDestroy call the base.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/transform.h"
#include "engine/math/math.h"
#include "engine/reflect/type_registry.h"
#include "framework/core/k_event_handler.h"

namespace Kavo {

class KObject : public Engine::Behaviour {
 public:
  KObject();
  ~KObject() override;

  struct AutoRemoveRecord {
    bool isGlobal;
    eEntityEventAutoRemove mode;
    std::string eventName;
  };

  // ---- identity -----------------------------------------------------------------------------
  // The simple name of the run-time class until set.
  virtual const std::string& LogTag() const;
  virtual void SetLogTag(std::string tag) { _log_tag = std::move(tag); }
  virtual std::int64_t Guid() const { return _guid; }
  virtual void SetGuid(std::int64_t guid) { _guid = guid; }
  virtual std::int64_t EntityGuid() const { return Guid(); }
  virtual void SetEntityGuid(std::int64_t guid) { SetGuid(guid); }
  virtual std::string Name() const;
  virtual void SetName(const std::string& name);
  virtual int Layer() const;
  virtual void SetLayer(int layer);
  virtual bool IsEntity() const { return false; }

  // ---- placement ----------------------------------------------------------------------------
  virtual Engine::Transform* ParentTransform() const;
  virtual Engine::Vec3 LocalPosition() const;
  virtual void SetLocalPosition(const Engine::Vec3& p);
  virtual Engine::Vec3 Position() const;
  virtual void SetPosition(const Engine::Vec3& p);
  virtual Engine::Vec3 CenterPosition() const { return Position(); }
  virtual void SetCenterPosition(const Engine::Vec3& p) { SetPosition(p); }
  virtual float LocalRotationY() const;
  virtual void SetLocalRotationY(float degrees);
  virtual Engine::Quat LocalRotation() const;
  virtual void SetLocalRotation(const Engine::Quat& q);
  virtual float RotationY() const;
  virtual void SetRotationY(float degrees);
  virtual Engine::Quat Rotation() const;
  virtual void SetRotation(const Engine::Quat& q);
  virtual Engine::Vec3 ForwardDirection() const;
  virtual void SetForwardDirection(const Engine::Vec3& d);
  virtual Engine::Vec3 LocalForwardDirection() const;
  virtual void SetLocalForwardDirection(const Engine::Vec3& d);
  virtual Engine::Vec3 RightDirection() const;
  virtual Engine::Vec3 UpDirection() const;

  // ---- operations ---------------------------------------------------------------------------
  // Destroys the component's scene object (at the end of the frame).
  virtual void Destroy();
  virtual bool MoveTowardsXZ(const Engine::Vec3& target, float movement, bool lookAt, float checkDist);
  virtual bool MoveTowards(const Engine::Vec3& target, float movement, bool lookAt, float checkDist);
  static bool IsArriveDestination(const Engine::Vec3& cur_pos, const Engine::Vec3& dest_pos,
                                  const Engine::Vec3& nextPos, float checkDist);
  static bool IsArriveDestinationXZ(const Engine::Vec3& cur_pos, const Engine::Vec3& dest_pos,
                                    const Engine::Vec3& nextPos, float checkDist);
  void RotateTowards(const Engine::Vec3& target, float t);
  void LookAt(const KObject* target, bool interpolate, float rotationSpeed);
  void LookAt(const Engine::Vec3& pos, bool interpolate, float rotationSpeed);
  void LookRotation(const Engine::Quat& rotation, bool interpolate);
  // Re-parents the scene object's placement, keeping the world placement.
  virtual void SetParent(Engine::Transform* parent);
  virtual void SetParent(Engine::Component* parent);
  virtual void SetParent(Engine::SceneObject* parent);
  virtual void ResetTransform(bool scale);
  // Degrees from the object's forward to a world direction: 0 ahead, positive to the right.
  float GetAngleFromForward(const Engine::Vec3& worldDirection) const;

  // ---- reflection ---------------------------------------------------------------------------
  std::optional<Engine::Value> InvokeMethod(std::string_view methodName, const std::vector<Engine::Value>& argus);
  virtual std::optional<Engine::Value> InvokeMethod(std::int64_t component_guid, std::string_view methodName,
                                                    const std::vector<Engine::Value>& argus);
  const Engine::MethodInfo* FindMethod(std::string_view methodName) const;
  bool HasMethod(std::string_view methodName) const;

  // Calls `callback` after `delay` seconds of scaled time, unless the object is deactivated or
  // destroyed first.
  void DelayRun(float delay, std::function<void()> callback);

  // ---- events with automatic removal --------------------------------------------------------
  // Targeted on the component's own scene object. `handler` is a member function of this
  // component's class, a KHandler, a free function or a lambda.
  template <class H>
  void RegisterEntityEvent(std::string_view eventName, H&& handler, eEntityEventAutoRemove autoRemove = eEntityEventAutoRemove::None) {
    Record(false, autoRemove, eventName);
    KEventHandler::RegisterEvent(Owner(), eventName, Bind(std::forward<H>(handler)));
  }
  template <class H>
  void RegisterGlobalEvent(std::string_view eventName, H&& handler, eEntityEventAutoRemove autoRemove = eEntityEventAutoRemove::None) {
    Record(true, autoRemove, eventName);
    KEventHandler::RegisterEvent(eventName, Bind(std::forward<H>(handler)));
  }
  void UnregisterAutoEvents(eEntityEventAutoRemove removeEvent);
  const std::optional<std::vector<AutoRemoveRecord>>& AutoRemoveEventNames() const { return _autoRemoveEventNames; }

 protected:
  void OnDisable() override;
  void OnDestroy() override;

 private:
  template <class H>
  auto Bind(H&& handler) {
    if constexpr (std::is_member_function_pointer_v<std::decay_t<H>>) {
      using C = typename MemberClass<std::decay_t<H>>::type;
      return MakeHandler(dynamic_cast<C*>(this), handler);
    } else {
      // A lambda here usually captures this component: it must not run after the component dies.
      auto h = MakeHandler(std::forward<H>(handler));
      h.SetLife(Life());
      return h;
    }
  }
  template <class M>
  struct MemberClass;
  template <class C, class R, class... P>
  struct MemberClass<R (C::*)(P...)> {
    using type = C;
  };
  template <class C, class R, class... P>
  struct MemberClass<R (C::*)(P...) const> {
    using type = C;
  };
  void Record(bool isGlobal, eEntityEventAutoRemove mode, std::string_view eventName);

  std::int64_t _guid;
  std::optional<std::vector<AutoRemoveRecord>> _autoRemoveEventNames;
  bool _destroyed = false;
  mutable std::optional<std::string> _log_tag;
};

}  // namespace Kavo
