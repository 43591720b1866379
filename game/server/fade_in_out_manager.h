#pragma once
// FadeInOutManager: the splash screen's fade. When it first runs it fades its canvas group in,
// keeps the picture for a while, fades it out and loads the next engine scene. With
// fadeOverNextScene the next scene is loaded first and the picture fades out over it, so the
// screen goes from the splash straight to the next scene's first screen in one fade.
#include <string>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/reflect/type_registry.h"
#include "engine/ui/canvas.h"

namespace Kavo::Mossbrick {

class FadeInOutManager : public Engine::Behaviour {
 public:
  Engine::Ref<Engine::CanvasGroup> canvasGroup;
  float duration = 1.0f;       // seconds per fade
  float showImageTIme = 1.0f;  // seconds the faded-in picture stays
  bool isCompleteFade = false;
  std::string nextSceneName;
  bool fadeOverNextScene = false;

  void FadeIn();
  void FadeOut();

  BOOST_DESCRIBE_CLASS(FadeInOutManager, (), (canvasGroup, duration, showImageTIme, isCompleteFade, nextSceneName, fadeOverNextScene,
                                              FadeIn, FadeOut),
                       (), ())

 protected:
  void Start() override;

 private:
  Engine::Routine Splash();
  Engine::Routine FadeInRoutine();
  Engine::Routine FadeOutRoutine();
  void SetAlpha(float alpha);
};

}  // namespace Kavo::Mossbrick
