#pragma once
// The input facade components read each frame: mouse buttons (down, held, up this frame), the
// pointer position, the wheel, touches (the first touch also drives the primary mouse button),
// keys and typed text. The state is collected once per frame in frame phase 1 from the platform's
// events and from injected events; headless runs, the script runner and tests inject.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/platform/key_code.h"
#include "engine/platform/platform.h"

namespace Engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  std::int64_t fingerId = 0;
  Vec2 position{0, 0};
  Vec2 deltaPosition{0, 0};
  TouchPhase phase = TouchPhase::Began;
};

class Input {
 public:
  // Mouse buttons: 0 primary, 1 secondary, 2 middle.
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  // Screen pixels, origin lower left (z is 0).
  static Vec3 MousePosition();
  static Vec2 MouseScrollDelta();
  static bool MousePresent();

  static int TouchCount();
  static Touch GetTouch(int index);

  static bool GetKey(KeyCode key);
  static bool GetKeyDown(KeyCode key);
  static bool GetKeyUp(KeyCode key);
  static bool AnyKey();
  static bool AnyKeyDown();
  // Text committed this frame (UTF-8), and the IME's composition string as it stands.
  static const std::string& InputString();
  static const std::string& CompositionString();

  // Injection: the events are applied at the start of the next frame, in order, exactly as
  // platform events would be (a down and an up injected for the same frame both register).
  static void Inject(const PlatformEvent& event);
  static void InjectMouseMove(Vec2 screenPosition);
  static void InjectMouseButton(int button, bool down, Vec2 screenPosition);
  static void InjectWheel(Vec2 delta);
  static void InjectTouch(std::int64_t fingerId, TouchPhase phase, Vec2 screenPosition);
  static void InjectKey(KeyCode key, bool down);
  static void InjectText(const std::string& utf8);
  static void InjectComposition(const std::string& utf8);

  // Events of this frame as they were applied (platform and injected), for the interface's
  // text fields, which need the order of keys and text.
  static const std::vector<PlatformEvent>& FrameEvents();

  // Registers the input service with the world (idempotent). Called by the application and by
  // test fixtures; World::Reset clears all state.
  static void Install();
  static void Reset();
};

}  // namespace Engine
