#pragma once
// MbHouse: the child's house in the lobby. The current house is class-wide so that the root and
// the game objects reach it; the lobby shows it while it is active and hides it otherwise.
#include "engine/core/ref.h"
#include "game/shell/mb_base_object.h"

namespace Kavo::Mossbrick {

class MbHouse : public MbBaseObject {
 public:
  static MbHouse* Current() { return s_current.Get(); }
  static void SetCurrent(MbHouse* house) { s_current = house; }

  // Shows the house's object.
  void Active();
  // Hides the house's object.
  void DeActive();

  static void ResetClassState() { s_current.Reset(); }

  BOOST_DESCRIBE_CLASS(MbHouse, (MbBaseObject), (Active, DeActive), (), ())

 protected:
  void Awake() override;

 private:
  static inline Engine::Ref<MbHouse> s_current;
};

}  // namespace Kavo::Mossbrick
