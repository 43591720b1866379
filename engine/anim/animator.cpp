/*
 * Plays clips as offsets on an object's transform and changes state by trigger or elapsed time.
 * Each frame Update calls Advance, which binds the controller if needed, tries one transition,
 * moves the state clock on, fires the events it passed, and swaps the last offsets for new ones.
 * Code that reads or changes the state goes through EnsureStarted first, so a newly assigned
 * controller takes effect at the next such call.
 */
#include "engine/anim/animator.h"

#include <cmath>
#include <numbers>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"

namespace Engine {

namespace {

struct Pose {
  Vec3 move{0};
  Quat turn{1, 0, 0, 0};
  Vec3 scale{1};
  std::optional<float> alpha;
};

// Tracks combine in list order: moves add, turns and scales multiply, and the last Alpha track
// wins. At t = 0.5 in a clip of length 2, u is 0.25, so a Move from 0 to 4 gives 1.
Pose Evaluate(const AnimClip& clip, float t) {
  Pose p;
  const float u = clip.length > 0 ? std::clamp(t / clip.length, 0.0f, 1.0f) : 1.0f;
  for (const auto& k : clip.tracks) {
    switch (k.kind) {
      case ClipTrack::Kind::Move: p.move += k.from + (k.to - k.from) * u; break;
      case ClipTrack::Kind::Bob:
        // The axis is normalised, so only amplitude sets the distance. With cycles 1, u = 0.25
        // gives the full amplitude, and a whole number of cycles ends back at 0, so a loop joins
        // without a jump.
        p.move += glm::normalize(k.axis) * (k.amplitude * std::sin(2 * std::numbers::pi_v<float> * k.cycles * u));
        break;
      case ClipTrack::Kind::Turn: p.turn = p.turn * Math::Euler(k.from + (k.to - k.from) * u); break;
      case ClipTrack::Kind::Scale: p.scale *= k.from + (k.to - k.from) * u; break;
      case ClipTrack::Kind::Alpha: p.alpha = k.fromAlpha + (k.toAlpha - k.fromAlpha) * u; break;
    }
  }
  return p;
}

// Sets the alpha of the first component on the object with a colour field ("color").
void ApplyAlpha(SceneObject* o, float alpha) {
  for (auto& c : o->Components()) {
    const TypeInfo* type = TypeRegistry::Of(*c);
    if (!type) continue;
    const FieldInfo* f = type->FindField("color");
    if (!f || f->kind != ValueKind::Vec4) continue;
    Value v = f->get(c.get());
    if (auto* col = v.TryGet<Vec4>()) {
      Vec4 changed = *col;
      changed.a = std::clamp(alpha, 0.0f, 1.0f);
      f->set(c.get(), Value(changed));
      return;
    }
  }
}

}  // namespace

void Animator::SetTrigger(const std::string& name) { _triggers.insert(name); }
void Animator::ResetTrigger(const std::string& name) { _triggers.erase(name); }

std::string Animator::GetCurrentStateName(int layer) const {
  if (layer != 0) return {};
  // A query before the first frame must still see the default state, so it may start the animator,
  // and that can call event methods.
  const_cast<Animator*>(this)->EnsureStarted();
  return _state ? _state->name : std::string();
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  AnimatorStateInfo info;
  if (layer != 0) return info;
  const_cast<Animator*>(this)->EnsureStarted();
  if (!_state) return info;
  info.name = _state->name;
  info.length = _state->clip.length;
  info.normalizedTime = _stateTime / _state->clip.length;
  return info;
}

void Animator::EnsureStarted() {
  // Goes on only when the controller changed or a bound one has no state yet. _bound shares
  // ownership, so _state stays valid after runtimeAnimatorController is replaced.
  if (_bound == runtimeAnimatorController && (_state || !_bound)) return;
  ApplyPose(true);
  _bound = runtimeAnimatorController;
  _state = nullptr;
  if (_bound) Enter(_bound->FindState(_bound->defaultState));
}

void Animator::Enter(const AnimState* state) {
  _state = state;
  _stateTime = 0;
  // The -1 marks a fresh start, so events at time 0 fire here. The next Advance starts from 0,
  // which is exclusive, and does not repeat them.
  if (_state) FireEvents(-1, 0);
}

void Animator::Play(const std::string& stateName) {
  EnsureStarted();
  if (!_bound) return;
  const AnimState* s = _bound->FindState(stateName);
  if (!s) {
    Log::Warning("Animator: no state '" + stateName + "' on " + Describe());
    return;
  }
  Enter(s);
  ApplyPose(false);
}

bool Animator::TakeTransition() {
  if (!_bound || !_state) return false;
  const float normalized = _stateTime / _state->clip.length;
  // List order is priority. A trigger transition ignores exitTime and uses its trigger up; one
  // without a trigger compares the unwrapped clock, so exitTime 2 waits for two passes of the
  // clip.
  for (const auto& t : _bound->transitions) {
    if (t.from != "Any" && t.from != _state->name) continue;
    // Otherwise an untriggered "Any" transition would keep restarting the state it leads to.
    if (t.from == "Any" && t.to == _state->name && t.trigger.empty()) continue;
    if (!t.trigger.empty()) {
      if (!_triggers.count(t.trigger)) continue;
      _triggers.erase(t.trigger);
    } else if (normalized < t.exitTime) {
      continue;
    }
    Enter(_bound->FindState(t.to));
    return true;
  }
  return false;
}

void Animator::FireEvents(float fromTime, float toTime) {
  if (!_state || _state->clip.events.empty() || !Owner()) return;
  const AnimClip& clip = _state->clip;
  // Events fire once per pass of the clip, also when one frame crosses a loop boundary.
  for (const auto& e : clip.events) {
    int times = 0;
    if (!clip.loop) {
      times = (e.time > fromTime && e.time <= toTime) || (fromTime < 0 && e.time == 0 && toTime >= 0) ? 1 : 0;
    } else {
      const float from = fromTime < 0 ? -1e-6f : fromTime;
      // Counts how often e.time is passed after from and up to toTime. With length 1, an event at
      // 0.25 and a frame from 0.9 to 1.3, floor(0.65) = 0 and floor(1.05) = 1, so it fires once.
      const float k0 = std::floor((from - e.time) / clip.length);
      const float k1 = std::floor((toTime - e.time) / clip.length);
      times = static_cast<int>(std::min(k1 - k0, 16.0f));
    }
    for (int n = 0; n < times; ++n) CallEvent(e);
  }
}

void Animator::CallEvent(const ClipEvent& e) {
  {
    std::vector<Value> args;
    if (e.argument) args.push_back(*e.argument);
    bool called = false;
    // The pointers are gathered first, so the loop does not walk the object's own list while a
    // called method may change it.
    const std::vector<Component*> components = [&] {
      std::vector<Component*> out;
      for (auto& c : Owner()->Components()) out.push_back(c.get());
      return out;
    }();
    for (Component* c : components) {
      const TypeInfo* type = TypeRegistry::Of(*c);
      if (!type) continue;
      const MethodInfo* m = type->FindMethod(e.function, static_cast<int>(args.size()));
      if (!m) continue;
      std::string error;
      try {
        if (!m->invoke(c, args, &error)) Log::Error("Animator event " + e.function + " on " + c->Describe() + ": " + error);
      } catch (const std::exception& ex) {
        Log::Error("Exception in animator event " + e.function + " of " + c->Describe() + ": " + ex.what());
      }
      called = true;
    }
    if (!called) Log::Warning("Animator: no component on " + Describe() + " has a method '" + e.function + "'");
  }
}

void Animator::ApplyPose(bool remove) {
  Transform* t = GetTransform();
  if (!t) return;
  // Takes off just what was added last time instead of restoring a saved pose, so movement by
  // other code survives: base 5 plus offset 1, then moved by 2 to 8, leaves a base of 7.
  if (_poseApplied) {
    t->SetLocalPosition(t->LocalPosition() - _appliedMove);
    t->SetLocalRotation(t->LocalRotation() * glm::inverse(_appliedTurn));
    const Vec3 s = t->LocalScale();
    t->SetLocalScale(Vec3(_appliedScale.x != 0 ? s.x / _appliedScale.x : s.x, _appliedScale.y != 0 ? s.y / _appliedScale.y : s.y,
                          _appliedScale.z != 0 ? s.z / _appliedScale.z : s.z));
    _poseApplied = false;
    _appliedMove = Vec3(0);
    _appliedTurn = Quat(1, 0, 0, 0);
    _appliedScale = Vec3(1);
  }
  if (remove || !_state) return;
  // A looping clip wraps, so 5 seconds into length 2 reads time 1; any other clip holds its last
  // pose.
  const float clipTime = _state->clip.loop ? std::fmod(_stateTime, _state->clip.length) : std::min(_stateTime, _state->clip.length);
  const Pose p = Evaluate(_state->clip, clipTime);
  t->SetLocalPosition(t->LocalPosition() + p.move);
  t->SetLocalRotation(t->LocalRotation() * p.turn);
  t->SetLocalScale(t->LocalScale() * p.scale);
  if (p.alpha) ApplyAlpha(Owner(), *p.alpha);
  _appliedMove = p.move;
  _appliedTurn = p.turn;
  _appliedScale = p.scale;
  _poseApplied = true;
}

void Animator::Advance(float seconds) {
  EnsureStarted();
  if (!_state) return;
  // At most one transition a frame, taken before the clip moves on, so a trigger set this
  // frame shows its state this frame.
  TakeTransition();
  const float before = _stateTime;
  _stateTime += seconds * speed * _state->speed;
  FireEvents(before, _stateTime);
  ApplyPose(false);
}

void Animator::OnEnable() { EnsureStarted(); }
// _state and _stateTime stay, so with the same controller, enabling again goes on from the same
// point.
void Animator::OnDisable() { ApplyPose(true); }
void Animator::Update() { Advance(Time::DeltaTime()); }

MB_REGISTER_TYPE(Animator, "Engine.Animator");
MB_METHOD_PARAMS(Animator, SetTrigger, "name");
MB_METHOD_PARAMS(Animator, ResetTrigger, "name");
MB_METHOD_PARAMS(Animator, Play, "stateName");

}  // namespace Engine
