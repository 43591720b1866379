#pragma once
// MbMouseCursor: an on-screen cursor picture that follows the pointer.
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/math/math.h"
#include "engine/reflect/type_registry.h"

namespace Kavo::Mossbrick {

class MbMouseCursor : public Engine::Behaviour {
 public:
  static MbMouseCursor* Instance() { return s_instance.Get(); }
  Engine::Vec2 CurrentPos() const { return _currentPos; }
  Engine::Vec2 PrevPos() const { return _prevPos; }

  static void ResetClassState() { s_instance.Reset(); }

  BOOST_DESCRIBE_CLASS(MbMouseCursor, (Engine::Behaviour), (), (), ())

 protected:
  void OnEnable() override;
  void Update() override;

 private:
  Engine::Vec2 _currentPos{0};
  Engine::Vec2 _prevPos{0};
  static inline Engine::Ref<MbMouseCursor> s_instance;
};

// Rotate: spins a decoration about its vertical axis at 100 degrees a second.
class Rotate : public Engine::Behaviour {
 public:
  static constexpr float kDegreesPerSecond = 100.0f;
  BOOST_DESCRIBE_CLASS(Rotate, (Engine::Behaviour), (), (), ())

 protected:
  void Start() override;
  void Update() override;

 private:
  Engine::Vec3 _angles{0};
};

}  // namespace Kavo::Mossbrick
