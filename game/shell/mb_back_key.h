#pragma once
// MbBackKey: what Esc (and a tablet's back key) does. It answers the topmost thing first: a
// popup with a cancel button is cancelled, the leave box is answered "No"; otherwise the
// entrance closes its grade panel or asks whether to quit, and the lobby asks whether to leave.
// Other scenes keep the key for themselves.
#include "engine/core/component.h"
#include "engine/reflect/type_registry.h"

namespace Kavo::Mossbrick {

class MbBackKey : public Engine::Behaviour {
 public:
  // One press of the back key, as described above.
  static void Back();

  BOOST_DESCRIBE_CLASS(MbBackKey, (), (), (), ())

 protected:
  void Update() override;
};

}  // namespace Kavo::Mossbrick
