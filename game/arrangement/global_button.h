#pragma once
// GlobalButton: the pair of buttons (turn, take back) shown beside a placed piece of furniture
// after it has been pressed. It stands in the interface canvas at the piece's place on screen,
// never lower than 400 reference units below the canvas centre, so it stays above the bottom
// edge and the arrangement strip.
#include <functional>

#include "engine/core/ref.h"
#include "engine/core/transform.h"
#include "engine/ui/button.h"
#include "framework/core/k_object.h"

namespace Kavo::Mossbrick {

class GlobalButton : public KObject {
 public:
  static constexpr float kLowestY = -400.0f;

  static GlobalButton* Instance() { return s_instance.Get(); }

  Engine::Ref<Engine::Button> _button_Rot;
  Engine::Ref<Engine::Button> _button_RollBack;

  // Wires the buttons to `rot` and `rollBack` (each after the click sound) and shows them at the
  // target's place on screen.
  void Active(Engine::Transform* target, std::function<void()> rot, std::function<void()> rollBack);
  void DeActive();
  bool IsShown() const;

  // Where the buttons stand for a viewport position, on a canvas of `canvasSize` reference units
  // with its origin at the centre.
  static Engine::Vec2 PlaceFor(Engine::Vec3 viewport, Engine::Vec2 canvasSize);

  static void ResetClassState() { s_instance.Reset(); }

  BOOST_DESCRIBE_CLASS(GlobalButton, (KObject), (_button_Rot, _button_RollBack, DeActive), (), (_TM))

 protected:
  void Awake() override;

 private:
  Engine::Ref<Engine::Transform> _TM;
  static inline Engine::Ref<GlobalButton> s_instance;
};

}  // namespace Kavo::Mossbrick
