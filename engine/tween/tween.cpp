/*
 * Steps the running tweens once per Tweens phase, and implements the Tween and Sequence handles
 * that build and control them. The factories register a new core with Tweens::Add, and Update
 * advances it until it is finished and dropped from the list. A sequence marks an added tween as
 * nested, which takes it out of that list, and then positions it on its own timeline. Tweens must
 * be added before the sequence starts. Callbacks may create or kill tweens during an update, so
 * additions wait and removals follow the walk.
 */
#include "engine/tween/tween.h"

#include <algorithm>
#include <limits>
#include <numbers>
#include <random>
#include <type_traits>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/core/world.h"

namespace Engine {

namespace detail {
namespace {

// A timeline of nested tweens and callbacks.
class SequenceCore : public TweenCore {
 public:
  // Later than any real item, so Visit clamps a nested tween to its full length.
  static constexpr double kEnd = 1e30;
  struct Item {
    double at = 0;
    std::shared_ptr<TweenCore> tween;  // null for a callback
    std::function<void()> callback;
    bool fired = false;
    // Set once the tween has been positioned. Until then a rewind leaves it alone.
    bool applied = false;
    double last = 0;
    // An endless tween counts as one pass, or the sequence would have no end. With a delay of 0.5
    // and a duration of 1 it takes 1.5 seconds.
    double Length() const {
      if (!tween) return 0;
      const double full = tween->loops < 0 ? tween->duration : tween->FullDuration();
      return tween->delay + full;
    }
  };
  std::vector<Item> items;
  double lastTime = 0;
  int lastLoop = 0;
  bool appliedOnce = false;
  // Start time of the tween last placed by Insert, which Join reuses. Callbacks do not change it.
  double lastAppendAt = 0;

  // Grows the duration to cover the items and never shrinks it. Starting from the present value
  // keeps empty time added by AppendInterval.
  void Recompute() {
    double end = duration;
    for (auto& it : items) end = std::max(end, it.at + it.Length());
    duration = static_cast<float>(end);
  }

 protected:
  void ApplyTime(double time, bool forward) {
    if (forward) {
      for (auto& it : items) Visit(it, time, true);
    } else {
      // Going backwards, items are undone in reverse order. Where two tweens write the same
      // property, the earlier one then writes last and the value returns to where it began.
      for (auto i = items.rbegin(); i != items.rend(); ++i) Visit(*i, time, false);
    }
    lastTime = time;
  }

  void Visit(Item& it, double time, bool forward) {
    // A callback fired earlier in this walk may have killed the sequence; the remaining items are
    // then left alone.
    if (killed) return;
    if (!it.tween) {
      // Callbacks run on the way forward only. `fired` is set before the call, so a callback that
      // moves the sequence does not run itself again within the pass.
      if (forward && !it.fired && it.at <= time) {
        it.fired = true;
        Fire(it.callback);
      }
      return;
    }
    double local = time - it.at;
    // A tween whose start has not been reached must not write its value early, but one already
    // positioned is rewound to its beginning. For an item at 2 and a time of 1.5, local is -0.5
    // and becomes 0.
    if (local < 0) {
      if (!it.applied) return;
      local = 0;
    }
    local = std::min(local, it.Length());
    // Past its end a tween keeps the same clamped time, so it stops writing here and a later item
    // can take over the property.
    if (it.applied && local == it.last) return;
    it.applied = true;
    it.last = local;
    it.tween->GotoNested(local, forward);
  }

  void ResetCallbacks() {
    for (auto& it : items) it.fired = false;
  }

  // The loop finishes every pass left behind since the last call, so a long frame still brings
  // tweens to their ends and fires the callbacks it jumped over. In a yoyo going from pass 0 to
  // pass 2, the items run to the end, back to 0 and then forward to `time`.
  void Apply(float e, int loopIndex, bool forward) override {
    // The end of a pass is "past every item", so rounding never leaves a child short of its end.
    const double time = e >= 1 ? kEnd : static_cast<double>(e) * duration;
    while (lastLoop < loopIndex) {
      if (loopType == LoopType::Yoyo) {
        // Finish the old pass at its end, then turn round.
        const bool oldForward = (lastLoop % 2) == 0;
        ApplyTime(oldForward ? kEnd : 0, oldForward);
        ResetCallbacks();
      } else {
        // Finish the pass, rearm the callbacks, then rewind. The rewind goes backwards and so
        // fires none of them.
        ApplyTime(kEnd, true);
        ResetCallbacks();
        ApplyTime(0, false);
      }
      ++lastLoop;
    }
    appliedOnce = true;
    lastLoop = loopIndex;
    ApplyTime(time, forward);
  }

  void OnRestart() override {
    // If nothing has been applied since the last restart, there is nothing to rewind.
    if (appliedOnce) ApplyTime(0, false);
    ResetCallbacks();
    lastLoop = 0;
    appliedOnce = false;
  }
};

// Swings around the start value and settles on it.
class PunchCore : public ValueTween<Vec3> {
 public:
  Vec3 punch{0};
  int vibrato = 10;
  float elasticity = 1;

 protected:
  void Startup() override { start = getter(); }
  // Every step goes through Apply: the value tween's short path writes a plain interpolation.
  void Advance(float dt) override { Update(dt); }
  void Apply(float e, int, bool) override {
    // Here vibrato counts half swings: 10 gives five peaks on each side. Elasticity scales the far
    // side alone, so 0 never passes the start and 1 swings fully. The factor 1 - e is 0 at the
    // end, which lands exactly on the start value.
    float s = std::sin(std::numbers::pi_v<float> * static_cast<float>(std::max(1, vibrato)) * e);
    if (s < 0) s *= std::clamp(elasticity, 0.0f, 1.0f);
    setter(start + punch * (s * (1 - e)));
  }
};

// One generator with a fixed seed serves all shakes, so starting the same shakes in the same order
// gives the same offsets.
std::mt19937& ShakeRandom() {
  static std::mt19937 rng(12345);
  return rng;
}

// Random offsets that shrink to nothing; the last waypoint is the start itself.
class ShakeCore : public ValueTween<Vec3> {
 public:
  Vec3 strength{1};
  int vibrato = 10;
  float randomness = 90;
  bool fadeOut = true;
  std::vector<Vec3> waypoints;

 protected:
  void Advance(float dt) override { Update(dt); }
  void Startup() override {
    start = getter();
    // Here vibrato is a rate per second, unlike in a punch. 10 over 0.5 seconds gives 5 waypoints:
    // four random ones, faded by 1, 0.75, 0.5 and 0.25, and the closing zero. The minimum of 2
    // leaves one random offset in even the shortest shake.
    const int n = std::max(2, static_cast<int>(std::lround(static_cast<float>(vibrato) * duration)));
    std::uniform_real_distribution<float> unit(-1, 1);
    auto& rng = ShakeRandom();
    float angle = unit(rng) * 180.0f;
    // With 0 the x and y offsets flip back and forth along one line; with 180 the next direction
    // can be any.
    const float maxTurn = std::clamp(randomness, 0.0f, 180.0f);
    waypoints.clear();
    for (int i = 0; i < n - 1; ++i) {
      // Each step swings roughly opposite to the last, bent by up to `randomness` degrees.
      angle += 180.0f + unit(rng) * maxTurn;
      const float rad = glm::radians(angle);
      const float fade = fadeOut ? 1.0f - static_cast<float>(i) / static_cast<float>(n - 1) : 1.0f;
      // x and y follow the turning angle while z is drawn on its own, so the vector is not of unit
      // length. Strength then scales each axis separately.
      const Vec3 dir(std::cos(rad), std::sin(rad), unit(rng));
      waypoints.push_back(dir * strength * fade);
    }
    waypoints.emplace_back(0.0f);
  }
  void Apply(float e, int, bool) override {
    if (waypoints.empty()) return;
    // Progress is spread evenly over the waypoints and moves between them in straight lines,
    // beginning at no offset. With 5 waypoints and e = 0.5, pos is 2.5, halfway from waypoints[1]
    // to waypoints[2]. At e = 1 pos is 5, so the index is held at 4.
    const float pos = std::clamp(e, 0.0f, 1.0f) * static_cast<float>(waypoints.size());
    const int i = std::min(static_cast<int>(pos), static_cast<int>(waypoints.size()) - 1);
    const Vec3 from = i == 0 ? Vec3(0) : waypoints[i - 1];
    const float f = std::clamp(pos - static_cast<float>(i), 0.0f, 1.0f);
    setter(start + (e >= 1 ? waypoints.back() : from + (waypoints[i] - from) * f));
  }
};

// Takes up time and writes nothing, which makes it useful for its callbacks or as a gap in a
// sequence.
class DelayCore : public TweenCore {
 protected:
  void Apply(float, int, bool) override {}
};

struct TweenState {
  std::vector<std::shared_ptr<TweenCore>> active;
  // Tweens added while Update walks `active`.
  std::vector<std::shared_ptr<TweenCore>> pending;
  bool updating = false;
};
// Built on first use, so tweens created during static construction find it ready.
TweenState& TS() {
  static TweenState s;
  return s;
}

// Tells whether the top-level list can let go of a tween. A nested one counts, since its sequence
// drives it and the item there keeps it alive. A completed tween without autoKill stays listed, so
// it can be restarted.
inline bool Finished(const TweenCore& c) { return c.inSequence || c.killed || (c.complete && c.autoKill); }
inline bool Finished(const std::shared_ptr<TweenCore>& c) { return Finished(*c); }

class TweenService : public EngineService {
 public:
  void OnPhase(FramePhase phase) override {
    if (phase == FramePhase::Tweens) Tweens::Update(Time::DeltaTime(), Time::UnscaledDeltaTime());
  }
  void Reset() override { Tweens::Reset(); }
};

// Registers the service during static construction, with no setup call. The service is never
// deleted, so its pointer stays valid until the program ends.
struct ServiceInstaller {
  ServiceInstaller() {
    static TweenService* service = new TweenService();
    World::AddService(service);
  }
} s_installer;

template <class T, class Arg, class Setter>
Tween MakeValue(std::function<T()> getter, Setter setter, const T& end, float duration) {
  auto core = std::make_shared<ValueTween<T, Arg>>();
  core->getter = std::move(getter);
  core->setter = std::move(setter);
  core->end = end;
  core->duration = std::max(0.0f, duration);
  // Update casts cores with this flag to ValueTween<float, float>, so it may be set for that exact
  // type alone.
  if constexpr (std::is_same_v<T, float> && std::is_same_v<Arg, float>) core->plainFloat = true;
  Tweens::Add(core);
  return Tween(core);
}

}  // namespace
}  // namespace detail

using detail::SequenceCore;

// ---- Tween ------------------------------------------------------------------------------------

Tween Tween::To(std::function<float()> g, std::function<void(float)> s, float end, float d) {
  return detail::MakeValue<float, float>(std::move(g), std::move(s), end, d);
}
Tween Tween::To(std::function<Vec2()> g, std::function<void(const Vec2&)> s, Vec2 end, float d) {
  return detail::MakeValue<Vec2, const Vec2&>(std::move(g), std::move(s), end, d);
}
Tween Tween::To(std::function<Vec3()> g, std::function<void(const Vec3&)> s, Vec3 end, float d) {
  return detail::MakeValue<Vec3, const Vec3&>(std::move(g), std::move(s), end, d);
}
Tween Tween::To(std::function<Vec4()> g, std::function<void(const Vec4&)> s, Vec4 end, float d) {
  return detail::MakeValue<Vec4, const Vec4&>(std::move(g), std::move(s), end, d);
}
Tween Tween::To(std::function<Quat()> g, std::function<void(const Quat&)> s, Quat end, float d) {
  return detail::MakeValue<Quat, const Quat&>(std::move(g), std::move(s), end, d);
}

Tween Tween::Punch(std::function<Vec3()> g, std::function<void(const Vec3&)> s, Vec3 punch, float duration,
                   int vibrato, float elasticity) {
  auto core = std::make_shared<detail::PunchCore>();
  core->getter = std::move(g);
  core->setter = std::move(s);
  core->punch = punch;
  core->vibrato = vibrato;
  core->elasticity = elasticity;
  core->duration = std::max(0.0f, duration);
  Tweens::Add(core);
  return Tween(core);
}

Tween Tween::Shake(std::function<Vec3()> g, std::function<void(const Vec3&)> s, Vec3 strength, float duration,
                   int vibrato, float randomness, bool fadeOut) {
  auto core = std::make_shared<detail::ShakeCore>();
  core->getter = std::move(g);
  core->setter = std::move(s);
  core->strength = strength;
  core->vibrato = vibrato;
  core->randomness = randomness;
  core->fadeOut = fadeOut;
  core->duration = std::max(0.0f, duration);
  Tweens::Add(core);
  return Tween(core);
}

Tween Tween::Delay(float duration) {
  auto core = std::make_shared<detail::DelayCore>();
  core->duration = std::max(0.0f, duration);
  core->ease = Ease::Linear;
  Tweens::Add(core);
  return Tween(core);
}

Sequence Tween::NewSequence() {
  auto core = std::make_shared<SequenceCore>();
  // Apply turns eased progress into timeline time, so any other ease on a sequence would bend the
  // timing of its items.
  core->ease = Ease::Linear;
  Tweens::Add(core);
  return Sequence(core);
}

float Tween::Duration(bool includeLoops) const {
  if (!_core) return 0;
  if (!includeLoops) return _core->duration;
  return static_cast<float>(_core->FullDuration());
}

int Tween::CompletedLoops() const {
  // Without a length, elapsed time cannot count passes, so a completed tween reports all its
  // loops, or 1 if it is endless. Otherwise 2.5 elapsed seconds at a duration of 1 give 2.
  if (!_core || _core->duration <= 0) return _core && _core->complete ? std::max(1, _core->loops) : 0;
  int n = static_cast<int>(_core->elapsed / _core->duration);
  if (_core->loops > 0) n = std::min(n, _core->loops);
  return n;
}

// An empty handle ignores the setting and still returns itself, so a chain works on the result of
// a call that got a null object. A comma outside parentheses in `expr` would split the macro
// argument.
#define MB_TWEEN_SETTER(expr) \
  if (_core) {                \
    expr;                     \
  }                           \
  return *this

Tween& Tween::SetEase(Ease ease) { MB_TWEEN_SETTER(_core->ease = ease); }
Tween& Tween::SetEase(Ease ease, float overshoot, float period) {
  MB_TWEEN_SETTER(_core->ease = ease; _core->overshoot = overshoot; _core->period = period);
}
Tween& Tween::SetDelay(float seconds) {
  // A positive delay has to be waited out again, while 0 leaves delayDone as it was.
  MB_TWEEN_SETTER(_core->delay = std::max(0.0f, seconds); _core->delayDone = _core->delay <= 0 && _core->delayDone);
}
Tween& Tween::SetLoops(int loops, LoopType type) {
  // 0 becomes one pass, and any negative count becomes -1 for endless.
  MB_TWEEN_SETTER(_core->loops = loops == 0 ? 1 : (loops < 0 ? -1 : loops); _core->loopType = type);
}
Tween& Tween::SetUpdate(bool unscaledTime) { MB_TWEEN_SETTER(_core->unscaled = unscaledTime); }
Tween& Tween::SetRelative(bool relative) { MB_TWEEN_SETTER(_core->relative = relative); }
// This writes `relative` too, so From(false) cancels an earlier SetRelative(true).
Tween& Tween::From(bool relative) { MB_TWEEN_SETTER(_core->from = true; _core->relative = relative); }
Tween& Tween::SetAutoKill(bool autoKill) { MB_TWEEN_SETTER(_core->autoKill = autoKill); }
Tween& Tween::SetId(std::string id) { MB_TWEEN_SETTER(_core->Extras().id = std::move(id)); }
Tween& Tween::SetTarget(const Object* target) {
  // Keeps the object's life record instead of its pointer. Kill, Complete and IsTweening compare
  // that record to find the object's tweens.
  MB_TWEEN_SETTER(_core->target = target ? target->Life() : nullptr);
}
Tween& Tween::OnStart(std::function<void()> fn) { MB_TWEEN_SETTER(_core->Extras().onStart = std::move(fn)); }
Tween& Tween::OnUpdate(std::function<void()> fn) { MB_TWEEN_SETTER(_core->Extras().onUpdate = std::move(fn)); }
Tween& Tween::OnComplete(std::function<void()> fn) { MB_TWEEN_SETTER(_core->Extras().onComplete = std::move(fn)); }
Tween& Tween::OnStepComplete(std::function<void()> fn) { MB_TWEEN_SETTER(_core->Extras().onStepComplete = std::move(fn)); }
Tween& Tween::OnKill(std::function<void()> fn) { MB_TWEEN_SETTER(_core->Extras().onKill = std::move(fn)); }
#undef MB_TWEEN_SETTER

void Tween::Pause() {
  if (_core) _core->playing = false;
}
void Tween::Play() {
  if (_core) _core->playing = true;
}
void Tween::Restart() {
  // A killed tween may already have left the active list, so nothing would step it after a
  // restart.
  if (!_core || _core->killed) return;
  _core->Restart();
}
void Tween::Goto(float time, bool andPlay) {
  if (!_core) return;
  _core->Goto(time);
  // Set after the jump, so andPlay has the last word on the flag.
  _core->playing = andPlay;
}
void Tween::Complete() {
  if (_core) _core->Complete();
}
void Tween::Kill(bool complete) {
  if (_core) _core->Kill(complete);
}

// ---- Sequence ---------------------------------------------------------------------------------

namespace {
// The cast is unchecked: a Sequence must hold a SequenceCore, as NewSequence gives it. Null stays
// null.
SequenceCore* AsSequence(const std::shared_ptr<detail::TweenCore>& core) {
  return static_cast<SequenceCore*>(core.get());
}
// Checks and adopts in one step: on true the tween is already marked as nested, so the caller has
// to add it to the items. Empty and killed tweens are refused without a log entry.
bool Adoptable(SequenceCore* seq, const Tween& tween) {
  if (!seq) return false;
  if (seq->startedUp) {
    Log::Error("Sequence: tweens cannot be added to a sequence that already started");
    return false;
  }
  const auto& core = tween.Core();
  if (!core || core->killed) return false;
  if (core->inSequence || core.get() == seq) {
    Log::Error("Sequence: a tween can belong to one sequence only");
    return false;
  }
  core->inSequence = true;
  // The tween has to start up anew under the sequence, even if it already ran on its own. Endless
  // loops are cut to the one pass that Item::Length counts.
  core->startedUp = false;
  if (core->loops < 0) core->loops = 1;
  return true;
}
}  // namespace

Sequence& Sequence::Insert(float atTime, const Tween& tween) {
  auto* seq = AsSequence(_core);
  if (!Adoptable(seq, tween)) return *this;
  SequenceCore::Item item;
  item.at = std::max(0.0f, atTime);
  item.tween = tween.Core();
  // Items stay in the order of adding, not of time, and ApplyTime visits them in that order.
  seq->items.push_back(std::move(item));
  seq->lastAppendAt = std::max(0.0f, atTime);
  seq->Recompute();
  return *this;
}

Sequence& Sequence::Append(const Tween& tween) {
  if (!_core) return *this;
  // The duration includes trailing gaps: after a 1 second tween and AppendInterval(0.5), the next
  // tween starts at 1.5.
  return Insert(_core->duration, tween);
}

Sequence& Sequence::Join(const Tween& tween) {
  auto* seq = AsSequence(_core);
  if (!seq) return *this;
  // Insert stores the same time again, so several joins in a row start together. In an empty
  // sequence that is 0.
  return Insert(static_cast<float>(seq->lastAppendAt), tween);
}

Sequence& Sequence::Prepend(const Tween& tween) {
  auto* seq = AsSequence(_core);
  if (!seq || !tween.Core()) return *this;
  const double length = tween.Core()->delay + (tween.Core()->loops < 0 ? tween.Core()->duration
                                                                      : tween.Core()->FullDuration());
  if (!Adoptable(seq, tween)) return *this;
  // Everything moves back to make room: with a length of 0.5, items at 0 and 1 go to 0.5 and 1.5,
  // and the new one starts at 0.
  for (auto& it : seq->items) it.at += length;
  SequenceCore::Item item;
  item.tween = tween.Core();
  seq->items.insert(seq->items.begin(), std::move(item));
  seq->duration += static_cast<float>(length);
  seq->Recompute();
  return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
  // A gap is no item, just a longer duration.
  if (_core) _core->duration += std::max(0.0f, seconds);
  return *this;
}

Sequence& Sequence::PrependInterval(float seconds) {
  auto* seq = AsSequence(_core);
  if (!seq) return *this;
  const float s = std::max(0.0f, seconds);
  for (auto& it : seq->items) it.at += s;
  // The join point moves with the items, so a following Join still lines up with the same tween.
  seq->lastAppendAt += s;
  seq->duration += s;
  return *this;
}

Sequence& Sequence::InsertCallback(float atTime, std::function<void()> fn) {
  auto* seq = AsSequence(_core);
  if (!seq) return *this;
  SequenceCore::Item item;
  item.at = std::max(0.0f, atTime);
  item.callback = std::move(fn);
  seq->items.push_back(std::move(item));
  // A callback has no length, so one placed past the end stretches the sequence to its own time.
  seq->Recompute();
  return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> fn) {
  if (!_core) return *this;
  return InsertCallback(_core->duration, std::move(fn));
}

// ---- Tweens -----------------------------------------------------------------------------------

void Tweens::Add(const std::shared_ptr<detail::TweenCore>& core) {
  // A tween created by a callback during Update is parked and takes its first step in the next
  // frame.
  auto& s = detail::TS();
  (s.updating ? s.pending : s.active).push_back(core);
}

void Tweens::Update(float deltaTime, float unscaledDeltaTime) {
  auto& s = detail::TS();
  s.updating = true;
  // Indexing, not iterators: callbacks may add tweens (they wait in `pending`).
  // The list is compacted only when the walk met a finished tween; one that a callback ends
  // behind the walk, or that its own setter ends in a plain step, goes at the next frame's.
  bool sawFinished = false;
  for (size_t i = 0; i < s.active.size(); ++i) {
    // The plain pointer holds for this step because Add leaves `active` alone during the walk and
    // kills do not erase from it.
    detail::TweenCore* c = s.active[i].get();
    const float dt = c->unscaled ? unscaledDeltaTime : deltaTime;
    // A float tween of Tween::To in the plain stretch of its run: stepped here, and it cannot
    // have ended itself.
    if ((c->plainFloat & !c->inSequence) && c->InPlainRun(dt)) {
      static_cast<detail::ValueTween<float, float>*>(c)->StepPlain(dt);
      continue;
    }
    if (detail::Finished(*c)) {
      sawFinished = true;
      continue;
    }
    c->Advance(dt);
    // Checked again after the step, so a tween that ends now is dropped in this frame.
    sawFinished |= detail::Finished(*c);
  }
  s.updating = false;
  if (sawFinished)
    std::erase_if(s.active, [](const std::shared_ptr<detail::TweenCore>& c) { return detail::Finished(*c); });
  if (!s.pending.empty()) {
    // Joined after the walk and the cleanup. Tweens nested or killed while waiting come along too
    // and are dropped by the next walk.
    s.active.insert(s.active.end(), s.pending.begin(), s.pending.end());
    s.pending.clear();
  }
}

namespace {
template <class Pred>
int KillWhere(Pred pred, bool complete) {
  auto& s = detail::TS();
  // Matches are collected first because Kill can run callbacks that add tweens and so grow the
  // lists being walked. The shared pointers also keep the cores alive meanwhile. Nested tweens
  // count as finished, so they are reached through their sequence.
  std::vector<std::shared_ptr<detail::TweenCore>> matched;
  for (auto* list : {&s.active, &s.pending})
    for (auto& c : *list)
      if (!detail::Finished(c) && pred(*c)) matched.push_back(c);
  for (auto& c : matched) c->Kill(complete);
  return static_cast<int>(matched.size());
}
}  // namespace

int Tweens::Kill(const Object* target, bool complete) {
  if (!target) return 0;
  const LifeRecord* life = target->Life().get();
  return KillWhere([life](const detail::TweenCore& c) { return c.target.get() == life; }, complete);
}

int Tweens::Kill(const std::string& id, bool complete) {
  // Ids need not be unique: all tweens with this id are killed.
  return KillWhere([&id](const detail::TweenCore& c) { return c.Id() == id; }, complete);
}

int Tweens::KillAll(bool complete) {
  return KillWhere([](const detail::TweenCore&) { return true; }, complete);
}

int Tweens::Complete(const Object* target) {
  if (!target) return 0;
  const LifeRecord* life = target->Life().get();
  auto& s = detail::TS();
  // Collected before completing, for the same reason as in KillWhere. The count includes tweens
  // that had already completed but are kept because autoKill is off.
  std::vector<std::shared_ptr<detail::TweenCore>> matched;
  for (auto* list : {&s.active, &s.pending})
    for (auto& c : *list)
      if (!detail::Finished(c) && c->target.get() == life) matched.push_back(c);
  for (auto& c : matched) c->Complete();
  return static_cast<int>(matched.size());
}

// A paused tween still counts as tweening; a completed one that is kept does not.
bool Tweens::IsTweening(const Object* target) {
  if (!target) return false;
  const LifeRecord* life = target->Life().get();
  auto& s = detail::TS();
  for (auto* list : {&s.active, &s.pending})
    for (auto& c : *list)
      if (!detail::Finished(c) && c->target.get() == life && !c->complete) return true;
  return false;
}

// Counts paused and kept tweens too, and a sequence as one, whatever it contains.
int Tweens::ActiveCount() {
  auto& s = detail::TS();
  int n = 0;
  for (auto* list : {&s.active, &s.pending})
    for (auto& c : *list)
      if (!detail::Finished(c)) ++n;
  return n;
}

void Tweens::Reset() {
  auto& s = detail::TS();
  // Dropped without callbacks: the objects they would touch are gone already.
  for (auto* list : {&s.active, &s.pending})
    for (auto& c : *list) {
      // Set directly instead of through Kill, which keeps onKill from running while handles held
      // elsewhere still see a dead tween.
      c->killed = true;
      if (c->extras) c->extras->doneWaiters.clear();
    }
  s.active.clear();
  s.pending.clear();
  s.updating = false;
  // Seeding again makes the shakes after a reset repeat the same offsets.
  detail::ShakeRandom().seed(12345);
}

}  // namespace Engine
