#pragma once
// Tween shortcuts for transforms. Each tween is tied to the transform, so it stops quietly when
// the transform's object is destroyed. A null transform gives an empty tween.
#include "engine/core/transform.h"
#include "engine/tween/tween.h"

namespace Engine {

enum class RotateMode {
  Fast,           // the shortest way to the end rotation (never more than 180 degrees)
  FastBeyond360,  // turns through the Euler angles as given, so 0 -> 720 spins twice
  WorldAxisAdd,   // adds the Euler angles to the current world rotation
  LocalAxisAdd,   // adds the Euler angles in the object's own axes
};

Tween DOMove(Transform* t, Vec3 end, float duration);
Tween DOMoveX(Transform* t, float end, float duration);
Tween DOMoveY(Transform* t, float end, float duration);
Tween DOMoveZ(Transform* t, float end, float duration);
Tween DOLocalMove(Transform* t, Vec3 end, float duration);
Tween DOLocalMoveX(Transform* t, float end, float duration);
Tween DOLocalMoveY(Transform* t, float end, float duration);
Tween DOLocalMoveZ(Transform* t, float end, float duration);
// `endEuler` in degrees.
Tween DORotate(Transform* t, Vec3 endEuler, float duration, RotateMode mode = RotateMode::Fast);
Tween DOLocalRotate(Transform* t, Vec3 endEuler, float duration, RotateMode mode = RotateMode::Fast);
Tween DORotateQuaternion(Transform* t, Quat end, float duration);
Tween DOLocalRotateQuaternion(Transform* t, Quat end, float duration);
Tween DOLookAt(Transform* t, Vec3 worldTarget, float duration);
Tween DOScale(Transform* t, Vec3 end, float duration);
Tween DOScale(Transform* t, float end, float duration);
Tween DOScaleX(Transform* t, float end, float duration);
Tween DOScaleY(Transform* t, float end, float duration);
Tween DOScaleZ(Transform* t, float end, float duration);

// Punches (local position, local rotation in degrees, local scale) end exactly where they began.
Tween DOPunchPosition(Transform* t, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1);
Tween DOPunchRotation(Transform* t, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1);
Tween DOPunchScale(Transform* t, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1);
Tween DOShakePosition(Transform* t, float duration, Vec3 strength = Vec3(1), int vibrato = 10, float randomness = 90,
                      bool fadeOut = true);
Tween DOShakePosition(Transform* t, float duration, float strength, int vibrato = 10, float randomness = 90,
                      bool fadeOut = true);
Tween DOShakeRotation(Transform* t, float duration, Vec3 strength = Vec3(90), int vibrato = 10, float randomness = 90,
                      bool fadeOut = true);
Tween DOShakeScale(Transform* t, float duration, Vec3 strength = Vec3(1), int vibrato = 10, float randomness = 90,
                   bool fadeOut = true);

// Kills the transform's tweens (optionally completing them first); returns how many.
int DOKill(Transform* t, bool complete = false);

}  // namespace Engine
