/*
 * Builds tweens that move, turn and scale a transform by wrapping its getters and setters in
 * lambdas for Tween::To, Tween::Punch and Tween::Shake. The single-axis and rotation calls share a
 * few helpers, and the tweens pass through Tied, which makes the transform their target. DOKill
 * finds them again by that target. The lambdas capture the raw transform pointer and do not own
 * it, so they depend on the same tie when the object goes away.
 */
#include "engine/tween/transform_tweens.h"

#include "engine/core/log.h"

namespace Engine {

namespace {

// SetTarget returns a reference to this function's own parameter, hence the move into the result.
// A caller that sets another target afterwards takes the tween out of DOKill's reach.
Tween Tied(Tween tween, Transform* t) { return std::move(tween.SetTarget(t)); }

Tween MoveAxis(Transform* t, int axis, float end, float duration, bool local) {
  if (!t) return {};
  // Only the one axis is tweened; the others follow whatever else moves them meanwhile.
  auto get = [t, axis, local] { return (local ? t->LocalPosition() : t->Position())[axis]; };
  // The whole vector is read back on every write. A copy kept from the start would undo a DOMoveY
  // running beside a DOMoveX.
  auto set = [t, axis, local](float v) {
    Vec3 p = local ? t->LocalPosition() : t->Position();
    p[axis] = v;
    local ? t->SetLocalPosition(p) : t->SetPosition(p);
  };
  return Tied(Tween::To(get, set, end, duration), t);
}

// Works like MoveAxis, but scale is handled in local space alone, so there is no space flag.
Tween ScaleAxis(Transform* t, int axis, float end, float duration) {
  if (!t) return {};
  auto get = [t, axis] { return t->LocalScale()[axis]; };
  auto set = [t, axis](float v) {
    Vec3 s = t->LocalScale();
    s[axis] = v;
    t->SetLocalScale(s);
  };
  return Tied(Tween::To(get, set, end, duration), t);
}

// `local` picks the getters and setters, `mode` picks what is interpolated: a quaternion, Euler
// angles or an added turn.
Tween Rotate(Transform* t, Vec3 endEuler, float duration, RotateMode mode, bool local) {
  if (!t) return {};
  auto getQ = [t, local] { return local ? t->LocalRotation() : t->Rotation(); };
  auto setQ = [t, local](const Quat& q) { local ? t->SetLocalRotation(q) : t->SetRotation(q); };
  switch (mode) {
    case RotateMode::Fast:
      // Converting the end to a quaternion drops whole turns: 360 degrees about an axis ends in
      // the same orientation as 0.
      return Tied(Tween::To(getQ, setQ, Math::Euler(endEuler), duration), t);
    case RotateMode::FastBeyond360: {
      auto getE = [t, local] { return local ? t->LocalEulerAngles() : t->EulerAngles(); };
      auto setE = [t, local](const Vec3& e) { local ? t->SetLocalEulerAngles(e) : t->SetEulerAngles(e); };
      // The angles are tweened as plain numbers, starting from whatever triple the transform
      // reports when the getter is called.
      return Tied(Tween::To(getE, setE, endEuler, duration), t);
    }
    case RotateMode::WorldAxisAdd:
    case RotateMode::LocalAxisAdd: {
      // The added turn is tweened as Euler degrees from zero, applied on top of the start.
      auto startRot = std::make_shared<Quat>(1, 0, 0, 0);
      const bool worldAxes = mode == RotateMode::WorldAxisAdd;
      // This getter has a side effect: it stores the current rotation and reports zero, so the
      // tween runs from 0 to endEuler. The setter sees the stored value because both lambdas share
      // the pointer. A second call midway would rebase the turn and add the part already made
      // again.
      auto get = [t, local, startRot] {
        *startRot = local ? t->LocalRotation() : t->Rotation();
        return Vec3(0);
      };
      auto set = [t, local, startRot, worldAxes](const Vec3& e) {
        const Quat turn = Math::Euler(e);
        // A turn on the left acts in the axes of the space the rotation is expressed in, which is
        // the parent's when `local` is set. On the right it acts in the object's own turned axes.
        const Quat q = worldAxes ? turn * *startRot : *startRot * turn;
        local ? t->SetLocalRotation(q) : t->SetRotation(q);
      };
      return Tied(Tween::To(get, set, endEuler, duration), t);
    }
  }
  return {};
}

}  // namespace

Tween DOMove(Transform* t, Vec3 end, float duration) {
  // The null test must come first, since the lambdas dereference t later, when the tween runs.
  if (!t) return {};
  return Tied(Tween::To([t] { return t->Position(); }, [t](const Vec3& v) { t->SetPosition(v); }, end, duration), t);
}
Tween DOMoveX(Transform* t, float end, float duration) { return MoveAxis(t, 0, end, duration, false); }
Tween DOMoveY(Transform* t, float end, float duration) { return MoveAxis(t, 1, end, duration, false); }
Tween DOMoveZ(Transform* t, float end, float duration) { return MoveAxis(t, 2, end, duration, false); }

Tween DOLocalMove(Transform* t, Vec3 end, float duration) {
  if (!t) return {};
  return Tied(
      Tween::To([t] { return t->LocalPosition(); }, [t](const Vec3& v) { t->SetLocalPosition(v); }, end, duration), t);
}
Tween DOLocalMoveX(Transform* t, float end, float duration) { return MoveAxis(t, 0, end, duration, true); }
Tween DOLocalMoveY(Transform* t, float end, float duration) { return MoveAxis(t, 1, end, duration, true); }
Tween DOLocalMoveZ(Transform* t, float end, float duration) { return MoveAxis(t, 2, end, duration, true); }

Tween DORotate(Transform* t, Vec3 endEuler, float duration, RotateMode mode) {
  return Rotate(t, endEuler, duration, mode, false);
}
Tween DOLocalRotate(Transform* t, Vec3 endEuler, float duration, RotateMode mode) {
  return Rotate(t, endEuler, duration, mode, true);
}
Tween DORotateQuaternion(Transform* t, Quat end, float duration) {
  if (!t) return {};
  return Tied(Tween::To([t] { return t->Rotation(); }, [t](const Quat& q) { t->SetRotation(q); }, end, duration), t);
}
Tween DOLocalRotateQuaternion(Transform* t, Quat end, float duration) {
  if (!t) return {};
  return Tied(
      Tween::To([t] { return t->LocalRotation(); }, [t](const Quat& q) { t->SetLocalRotation(q); }, end, duration), t);
}
Tween DOLookAt(Transform* t, Vec3 worldTarget, float duration) {
  if (!t) return {};
  // The direction is fixed at the call, so movement of the transform or the target after that,
  // even during a delay, does not change the end rotation.
  const Vec3 dir = worldTarget - t->Position();
  // A transform standing on the target has no direction to face, so the result is an empty tween.
  if (glm::length(dir) < 1e-6f) return {};
  return DORotateQuaternion(t, Math::LookRotation(dir), duration);
}

Tween DOScale(Transform* t, Vec3 end, float duration) {
  if (!t) return {};
  return Tied(
      Tween::To([t] { return t->LocalScale(); }, [t](const Vec3& v) { t->SetLocalScale(v); }, end, duration), t);
}
Tween DOScale(Transform* t, float end, float duration) { return DOScale(t, Vec3(end), duration); }
Tween DOScaleX(Transform* t, float end, float duration) { return ScaleAxis(t, 0, end, duration); }
Tween DOScaleY(Transform* t, float end, float duration) { return ScaleAxis(t, 1, end, duration); }
Tween DOScaleZ(Transform* t, float end, float duration) { return ScaleAxis(t, 2, end, duration); }

Tween DOPunchPosition(Transform* t, Vec3 punch, float duration, int vibrato, float elasticity) {
  if (!t) return {};
  // The punch is an offset around the position read at startup. From y = 5 with a punch of 1 in y
  // and a vibrato of 10, the value at eased progress 0.05 is 5.95.
  return Tied(Tween::Punch([t] { return t->LocalPosition(); }, [t](const Vec3& v) { t->SetLocalPosition(v); }, punch,
                           duration, vibrato, elasticity),
              t);
}

Tween DOPunchRotation(Transform* t, Vec3 punch, float duration, int vibrato, float elasticity) {
  if (!t) return {};
  // Swings as Euler offsets around the start rotation, so the end is the start rotation itself.
  auto startRot = std::make_shared<Quat>(1, 0, 0, 0);
  auto get = [t, startRot] {
    *startRot = t->LocalRotation();
    return Vec3(0);
  };
  auto set = [t, startRot](const Vec3& e) {
    // At zero offset the stored quaternion is written back as it was, so no rounding from a
    // multiplication stays behind.
    t->SetLocalRotation(e == Vec3(0) ? *startRot : *startRot * Math::Euler(e));
  };
  return Tied(Tween::Punch(get, set, punch, duration, vibrato, elasticity), t);
}

Tween DOPunchScale(Transform* t, Vec3 punch, float duration, int vibrato, float elasticity) {
  if (!t) return {};
  // The swing is added to the scale, not multiplied: a punch of 0.2 on a scale of 2 stays below
  // 2.2.
  return Tied(Tween::Punch([t] { return t->LocalScale(); }, [t](const Vec3& v) { t->SetLocalScale(v); }, punch,
                           duration, vibrato, elasticity),
              t);
}

Tween DOShakePosition(Transform* t, float duration, Vec3 strength, int vibrato, float randomness, bool fadeOut) {
  if (!t) return {};
  return Tied(Tween::Shake([t] { return t->LocalPosition(); }, [t](const Vec3& v) { t->SetLocalPosition(v); },
                           strength, duration, vibrato, randomness, fadeOut),
              t);
}
Tween DOShakePosition(Transform* t, float duration, float strength, int vibrato, float randomness, bool fadeOut) {
  return DOShakePosition(t, duration, Vec3(strength), vibrato, randomness, fadeOut);
}

Tween DOShakeRotation(Transform* t, float duration, Vec3 strength, int vibrato, float randomness, bool fadeOut) {
  if (!t) return {};
  auto startRot = std::make_shared<Quat>(1, 0, 0, 0);
  // Same scheme as in DOPunchRotation: the start rotation is stored here and the shake runs on
  // offsets around zero. Its last waypoint is zero, which leads the setter back to the stored
  // rotation.
  auto get = [t, startRot] {
    *startRot = t->LocalRotation();
    return Vec3(0);
  };
  auto set = [t, startRot](const Vec3& e) {
    t->SetLocalRotation(e == Vec3(0) ? *startRot : *startRot * Math::Euler(e));
  };
  return Tied(Tween::Shake(get, set, strength, duration, vibrato, randomness, fadeOut), t);
}

Tween DOShakeScale(Transform* t, float duration, Vec3 strength, int vibrato, float randomness, bool fadeOut) {
  if (!t) return {};
  return Tied(Tween::Shake([t] { return t->LocalScale(); }, [t](const Vec3& v) { t->SetLocalScale(v); }, strength,
                           duration, vibrato, randomness, fadeOut),
              t);
}

// Matching goes by target, so tweens built elsewhere and tied to this transform with SetTarget are
// killed as well.
int DOKill(Transform* t, bool complete) { return t ? Tweens::Kill(t, complete) : 0; }

}  // namespace Engine
