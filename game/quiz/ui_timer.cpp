#include "game/quiz/ui_timer.h"

#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "framework/core/k_event_handler.h"
#include "game/quiz/quiz_events.h"

namespace Kavo::Mossbrick {

MB_REGISTER_TYPE(UI_Timer, "Kavo.Mossbrick.UI_Timer");
MB_METHOD_PARAMS(UI_Timer, StartTimer, "time");

namespace {

Engine::SceneObject* FindDescendant(Engine::SceneObject* root, const std::string& name) {
  for (int i = 0; i < root->ChildCount(); ++i) {
    Engine::SceneObject* child = root->Child(i);
    if (child->Name() == name) return child;
    if (Engine::SceneObject* found = FindDescendant(child, name)) return found;
  }
  return nullptr;
}

}  // namespace

std::string UI_Timer::FormatTime(float seconds) {
  // Whole seconds truncated towards zero; a frame longer than a second could leave the time
  // further below zero, which still reads as nothing left.
  const int whole = std::max(0, static_cast<int>(std::trunc(seconds)));
  const int minutes = (whole / 60) % 60;
  const int secs = whole % 60;
  std::string text(5, '0');
  text[0] = static_cast<char>('0' + minutes / 10);
  text[1] = static_cast<char>('0' + minutes % 10);
  text[2] = ':';
  text[3] = static_cast<char>('0' + secs / 10);
  text[4] = static_cast<char>('0' + secs % 10);
  return text;
}

void UI_Timer::Awake() {
  if (_text_time) return;
  if (Engine::SceneObject* label = FindDescendant(Owner(), "Text_Time"))
    _text_time = label->GetComponent<Engine::Text>();
}

void UI_Timer::OnEnable() {
  _is_stop = true;
  _counting = false;
  ShowTime(0);
}

void UI_Timer::ShowTime(float seconds) {
  _builder.clear();
  _builder += FormatTime(seconds);
  // The label keeps its texture while the text stays the same, so only a change is written.
  if (Engine::Text* label = _text_time.Get(); label && label->GetText() != _builder) label->SetText(_builder);
}

void UI_Timer::StartTimer(float time) {
  _time = time;
  _is_stop = false;
  _counting = true;
  ShowTime(_time);
}

void UI_Timer::StopTimer() {
  _is_stop = true;
  _counting = false;
  ShowTime(0);
}

void UI_Timer::TogglePause() {
  if (!_counting) return;
  _is_stop = !_is_stop;
}

void UI_Timer::Update() {
  if (_is_stop) return;
  _time -= Engine::Time::DeltaTime();
  if (_time < 0) {
    StopTimer();
    KEventHandler::ExecuteEvent(kQuizTimeOutEvent);
    return;
  }
  ShowTime(_time);
}

}  // namespace Kavo::Mossbrick
