/*
 * Gathers a frame's input into one shared state and answers the input queries from it. In the
 * PlatformEvents phase the service clears what lasted one frame, ages the touches, then passes the
 * platform's events, and after them the injected ones, through Apply, which turns an event into
 * state. The getters read that state and the Inject functions merely queue, so an injected event
 * shows up no earlier than the next such phase.
 */
#include "engine/input/input.h"

#include <array>
#include <bitset>

#include "engine/platform/low_memory.h"

namespace Engine {

namespace {

constexpr int kButtons = 3;
constexpr int kKeys = static_cast<int>(KeyCode::Max);

struct InputState {
  // Stays true from press to release; `down` and `up` mark the change itself and last until the
  // next PlatformEvents phase.
  std::array<bool, kButtons> held{};
  std::array<bool, kButtons> down{};
  std::array<bool, kButtons> up{};
  Vec2 mouse{0, 0};
  Vec2 wheel{0, 0};
  bool mousePresent = false;
  std::bitset<kKeys> keyHeld, keyDown, keyUp;
  std::string text;
  std::string composition;
  std::vector<Touch> touches;
  std::int64_t primaryFinger = -1;  // the touch that drives mouse button 0
  std::vector<PlatformEvent> injected;
  std::vector<PlatformEvent> frameEvents;
};

// Built on first use, so a call made during static initialisation of another source file still
// finds a constructed state.
InputState& S() {
  static InputState s;
  return s;
}

// 0 doubles as "no key": out-of-range codes map to it, and callers test for it before they touch
// the bitsets.
int KeyIndex(KeyCode k) {
  const int i = static_cast<int>(k);
  return (i > 0 && i < kKeys) ? i : 0;
}

// Records a change only when the button really changes state, so a second down while held sets no
// new edge. A press and release in one frame leave `held` false with both `down` and `up` true.
void Press(int button, bool isDown) {
  auto& s = S();
  if (button < 0 || button >= kButtons) return;
  if (isDown && !s.held[button]) {
    s.held[button] = true;
    s.down[button] = true;
  } else if (!isDown && s.held[button]) {
    s.held[button] = false;
    s.up[button] = true;
  }
}

// The pointer goes into the `touches` vector, so it must not be kept across an insertion or
// erasure.
Touch* FindTouch(std::int64_t id) {
  for (auto& t : S().touches)
    if (t.fingerId == id) return &t;
  return nullptr;
}

void Apply(const PlatformEvent& e) {
  auto& s = S();
  switch (e.type) {
    case PlatformEventType::Quit:
      World::Quit();
      break;
    case PlatformEventType::LowMemory:
      LowMemory::Raise();
      break;
    case PlatformEventType::MouseMove:
      s.mouse = e.position;
      s.mousePresent = true;
      break;
    case PlatformEventType::MouseDown:
    case PlatformEventType::MouseUp:
      s.mouse = e.position;
      s.mousePresent = true;
      Press(e.button, e.type == PlatformEventType::MouseDown);
      break;
    case PlatformEventType::MouseWheel:
      s.wheel += e.wheel;
      break;
    case PlatformEventType::TouchDown: {
      Touch* t = FindTouch(e.touchId);
      if (!t) {
        s.touches.push_back({e.touchId, e.position, {0, 0}, TouchPhase::Began});
      } else {
        // The same id can come down again while its ended touch is still listed; reusing the entry
        // keeps ids unique in the list.
        t->phase = TouchPhase::Began;
        t->position = e.position;
      }
      // The first finger down acts as the primary mouse button, so pointer code handles both.
      if (s.primaryFinger < 0) {
        s.primaryFinger = e.touchId;
        s.mouse = e.position;
        Press(0, true);
      }
      break;
    }
    case PlatformEventType::TouchMove:
      if (Touch* t = FindTouch(e.touchId)) {
        // Adds up over the frame and must run before the position is overwritten: moves from x 10
        // to 14 to 19 give a delta of 9.
        t->deltaPosition += e.position - t->position;
        t->position = e.position;
        // A touch that starts and moves in the same frame still reads as Began, so its start is
        // not lost.
        if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
      }
      if (e.touchId == s.primaryFinger) s.mouse = e.position;
      break;
    case PlatformEventType::TouchUp:
      if (Touch* t = FindTouch(e.touchId)) {
        t->deltaPosition += e.position - t->position;
        t->position = e.position;
        t->phase = TouchPhase::Ended;
      }
      if (e.touchId == s.primaryFinger) {
        s.mouse = e.position;
        Press(0, false);
        // Fingers still down do not take over the mouse button; the next TouchDown does.
        s.primaryFinger = -1;
      }
      break;
    case PlatformEventType::KeyDown: {
      const int k = KeyIndex(static_cast<KeyCode>(e.key));
      // Repeated downs of a held key set no new edge, though they still reach `frameEvents`.
      if (k && !s.keyHeld[k]) {
        s.keyHeld[k] = true;
        s.keyDown[k] = true;
      }
      break;
    }
    case PlatformEventType::KeyUp: {
      const int k = KeyIndex(static_cast<KeyCode>(e.key));
      if (k && s.keyHeld[k]) {
        s.keyHeld[k] = false;
        s.keyUp[k] = true;
      }
      break;
    }
    case PlatformEventType::TextInput:
      s.text += e.text;
      // Committed text ends the composition it came from.
      s.composition.clear();
      break;
    case PlatformEventType::TextEditing:
      s.composition = e.text;
      break;
    case PlatformEventType::Resized:
      break;
  }
  // Every event is kept here, including those that changed no state, such as Resized or a key
  // repeat.
  s.frameEvents.push_back(e);
}

class InputService final : public EngineService {
 public:
  void OnPhase(FramePhase phase) override {
    if (phase != FramePhase::PlatformEvents) return;
    auto& s = S();
    // Cleared here rather than at the end of the frame, so edges, wheel and text stay readable
    // through all later phases.
    s.down.fill(false);
    s.up.fill(false);
    s.keyDown.reset();
    s.keyUp.reset();
    s.wheel = {0, 0};
    s.text.clear();
    s.frameEvents.clear();
    // Ended touches leave the list a frame after they ended; the rest become stationary.
    std::erase_if(s.touches, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    // A resting finger need not send events, so its phase and delta have to be reset here; Apply
    // then overrides them for touches that do move or end.
    for (auto& t : s.touches) {
      t.phase = TouchPhase::Stationary;
      t.deltaPosition = {0, 0};
    }
    std::vector<PlatformEvent> events;
    // With no current platform, injected events alone drive the frame.
    if (Platform* p = Platform::Current()) p->PollEvents(events);
    for (const auto& e : events) Apply(e);
    // The queue is taken out first, so an event injected while these are applied waits for the
    // next frame and cannot disturb the loop.
    auto injected = std::move(s.injected);
    s.injected.clear();
    for (const auto& e : injected) Apply(e);
  }
  void Reset() override { Input::Reset(); }
};

InputService s_service;

}  // namespace

bool Input::GetMouseButton(int b) { return b >= 0 && b < kButtons && S().held[b]; }
bool Input::GetMouseButtonDown(int b) { return b >= 0 && b < kButtons && S().down[b]; }
bool Input::GetMouseButtonUp(int b) { return b >= 0 && b < kButtons && S().up[b]; }
Vec3 Input::MousePosition() { return Vec3(S().mouse, 0); }
Vec2 Input::MouseScrollDelta() { return S().wheel; }
bool Input::MousePresent() { return S().mousePresent; }
int Input::TouchCount() { return static_cast<int>(S().touches.size()); }
// An index out of range gives a default Touch, whose phase is Began, so check TouchCount first.
Touch Input::GetTouch(int i) {
  auto& t = S().touches;
  return (i >= 0 && i < static_cast<int>(t.size())) ? t[i] : Touch{};
}
bool Input::GetKey(KeyCode k) { return KeyIndex(k) && S().keyHeld[KeyIndex(k)]; }
bool Input::GetKeyDown(KeyCode k) { return KeyIndex(k) && S().keyDown[KeyIndex(k)]; }
bool Input::GetKeyUp(KeyCode k) { return KeyIndex(k) && S().keyUp[KeyIndex(k)]; }
// Mouse buttons count as keys here, and so does the primary finger through button 0.
bool Input::AnyKey() { return S().keyHeld.any() || S().held[0] || S().held[1] || S().held[2]; }
bool Input::AnyKeyDown() { return S().keyDown.any() || S().down[0] || S().down[1] || S().down[2]; }
const std::string& Input::InputString() { return S().text; }
const std::string& Input::CompositionString() { return S().composition; }
// A reference to the live list, which is emptied and refilled in the next PlatformEvents phase.
const std::vector<PlatformEvent>& Input::FrameEvents() { return S().frameEvents; }

void Input::Inject(const PlatformEvent& e) { S().injected.push_back(e); }
void Input::InjectMouseMove(Vec2 p) {
  PlatformEvent e;
  e.type = PlatformEventType::MouseMove;
  e.position = p;
  Inject(e);
}
void Input::InjectMouseButton(int button, bool down, Vec2 p) {
  PlatformEvent e;
  e.type = down ? PlatformEventType::MouseDown : PlatformEventType::MouseUp;
  e.button = button;
  e.position = p;
  Inject(e);
}
void Input::InjectWheel(Vec2 d) {
  PlatformEvent e;
  e.type = PlatformEventType::MouseWheel;
  e.wheel = d;
  Inject(e);
}
void Input::InjectTouch(std::int64_t id, TouchPhase phase, Vec2 p) {
  PlatformEvent e;
  // Canceled travels as TouchUp and so reads back as Ended; Moved and Stationary both become
  // TouchMove.
  e.type = phase == TouchPhase::Began   ? PlatformEventType::TouchDown
           : phase == TouchPhase::Ended || phase == TouchPhase::Canceled ? PlatformEventType::TouchUp
                                                                         : PlatformEventType::TouchMove;
  e.touchId = id;
  e.position = p;
  Inject(e);
}
void Input::InjectKey(KeyCode key, bool down) {
  PlatformEvent e;
  e.type = down ? PlatformEventType::KeyDown : PlatformEventType::KeyUp;
  e.key = static_cast<int>(key);
  Inject(e);
}
void Input::InjectText(const std::string& utf8) {
  PlatformEvent e;
  e.type = PlatformEventType::TextInput;
  e.text = utf8;
  Inject(e);
}
void Input::InjectComposition(const std::string& utf8) {
  PlatformEvent e;
  e.type = PlatformEventType::TextEditing;
  e.text = utf8;
  Inject(e);
}

void Input::Install() { World::AddService(&s_service); }
// Drops queued injections as well, and held buttons or keys vanish without an `up` edge.
void Input::Reset() { S() = InputState{}; }

}  // namespace Engine
