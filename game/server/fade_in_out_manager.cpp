#include "game/server/fade_in_out_manager.h"

#include "engine/core/time.h"
#include "engine/core/world.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(FadeInOutManager, "Kavo.Mossbrick.FadeInOutManager");

void FadeInOutManager::Start() { StartRoutine(Splash()); }

void FadeInOutManager::FadeIn() { StartRoutine(FadeInRoutine()); }
void FadeInOutManager::FadeOut() { StartRoutine(FadeOutRoutine()); }

void FadeInOutManager::SetAlpha(float alpha) {
  if (canvasGroup) canvasGroup->SetAlpha(alpha);
}

Engine::Routine FadeInOutManager::Splash() {
  FadeIn();
  co_await Engine::WaitUntil{[this] { return isCompleteFade; }};
  co_await Engine::WaitSeconds{showImageTIme};
  FadeOut();
}

Engine::Routine FadeInOutManager::FadeInRoutine() {
  SetAlpha(0);
  float timer = 0;
  for (;;) {
    timer += Engine::Time::DeltaTime();
    if (timer < duration) {
      SetAlpha(timer / duration);
    } else {
      SetAlpha(1);
      isCompleteFade = true;
      co_return;
    }
    co_await Engine::NextFrame{};
  }
}

Engine::Routine FadeInOutManager::FadeOutRoutine() {
  SetAlpha(1);
  const bool over = fadeOverNextScene && !nextSceneName.empty();
  if (over) {
    // The picture stays on top, kept across the load, while the next scene builds beneath it.
    Engine::World::DontDestroyOnLoad(Owner());
    Engine::World::LoadScene(nextSceneName);
    // The load happens at the end of this frame and the new scene shows its first screen in the
    // next; the picture starts to go only then.
    co_await Engine::NextFrame{};
    co_await Engine::NextFrame{};
  }
  float timer = 0;
  for (;;) {
    timer += Engine::Time::DeltaTime();
    if (timer < duration) {
      SetAlpha(1 - timer / duration);
    } else {
      SetAlpha(0);
      if (over) Engine::World::Destroy(Owner());
      else if (!nextSceneName.empty()) Engine::World::LoadScene(nextSceneName);
      co_return;
    }
    co_await Engine::NextFrame{};
  }
}

}  // namespace Kavo::Mossbrick
