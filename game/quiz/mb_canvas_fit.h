#pragma once
// MbCanvasFit: keeps a screen canvas scaled by the smaller of the two screen-to-reference
// factors, so a layout made for the reference resolution always fits whole: on screens wider
// than the reference the canvas follows the height, on narrower (taller) ones the width. The
// extra room goes to the edges, where anchored controls spread out.
#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/reflect/type_registry.h"
#include "engine/ui/canvas.h"

namespace Kavo::Mossbrick {

class MbCanvasFit : public Engine::Behaviour {
 public:
  BOOST_DESCRIBE_CLASS(MbCanvasFit, (), (), (), ())

 protected:
  void Awake() override;
  // After the canvas's own OnEnable (this component comes after it), and every frame, which also
  // catches a screen that changed size.
  void OnEnable() override;
  void LateUpdate() override;

 private:
  void Fit();
  Engine::Ref<Engine::Canvas> _canvas;
};

}  // namespace Kavo::Mossbrick
