#pragma once
// An animator controller: named states, each playing a small procedural clip, and transitions
// between them fired by named triggers or by the end of a clip. Loaded from a JSON resource
// whose "type" is "AnimatorController".
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/math.h"
#include "engine/reflect/asset.h"
#include "engine/reflect/value.h"

namespace Engine {

// One procedural motion of a clip. Values are offsets from the pose the object had when the
// animator started, so code that moves the object (walking along a path) still works.
struct ClipTrack {
  enum class Kind { Move, Bob, Turn, Scale, Alpha };
  Kind kind = Kind::Bob;
  Vec3 from{0};   // Move: offset at the start; Turn: degrees; Scale: factor per axis
  Vec3 to{0};     // at the end of the clip
  Vec3 axis{0, 1, 0};  // Bob: direction of the swing
  float amplitude = 0;  // Bob: distance; Alpha: unused
  float cycles = 1;     // Bob: swings per clip length
  float fromAlpha = 1, toAlpha = 1;
};

struct ClipEvent {
  float time = 0;        // seconds into the clip
  std::string function;  // a method of one of the object's components
  std::optional<Value> argument;
};

struct AnimClip {
  std::string name;
  float length = 1;
  bool loop = true;
  std::vector<ClipTrack> tracks;
  std::vector<ClipEvent> events;
};

struct AnimState {
  std::string name;
  AnimClip clip;
  float speed = 1;
};

struct AnimTransition {
  std::string from;     // a state name, or "Any"
  std::string to;
  std::string trigger;  // empty: taken when the clip reaches exitTime
  float exitTime = 1;   // in clip lengths (normalised time)
};

class AnimatorController : public Asset {
 public:
  static constexpr const char* kAssetType = "AnimatorController";
  const char* AssetType() const override { return kAssetType; }

  std::string name;
  std::string defaultState;
  std::vector<AnimState> states;
  std::vector<AnimTransition> transitions;

  const AnimState* FindState(const std::string& stateName) const;
  // Throws std::runtime_error naming what is wrong (AssetKindMismatch when "type" is another).
  static std::shared_ptr<AnimatorController> FromJson(const std::string& text);
};

}  // namespace Engine
