#pragma once
// KInputSystem: samples the pointer once per frame (the left mouse button or the first touch is
// the primary button) and offers the sample through class-wide properties: position, movement
// while the button is held, scroll, whether the pointer is over an interface element. It raises
// the framework's touch events for press, drag, release and click.
#include <boost/describe.hpp>

#include "engine/core/component.h"
#include "engine/math/math.h"

namespace Kavo {

class KInputSystem : public Engine::Behaviour {
 public:
  static KInputSystem* Instance();

  // The class-wide properties read the instance; without one they give zero (and false).
  static Engine::Vec3 MousePosition();
  static Engine::Vec3 MouseMovement();
  static bool IsActive();
  static bool IsMouseMoved();
  static bool IsPointerOverUI();
  static float MouseScroll();
  static bool IsPointerOverUIObject(Engine::Vec3 touchPos);

  static void ResetClassState();

  BOOST_DESCRIBE_CLASS(KInputSystem, (), (), (), ())

 protected:
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  Engine::Vec3 _mousePosition{0};
  Engine::Vec3 _mouseMovement{0};
  Engine::Vec3 _mouseDownPosition{0};
  Engine::Vec3 _prevMouseDownPosition{0};
};

}  // namespace Kavo
