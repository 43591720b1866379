#pragma once
// Draws a sprite as a flat picture in the world, sized by the sprite's pixels per unit, sorted
// with the meshes by distance.
#include <memory>

#include <boost/describe.hpp>

#include "engine/core/component.h"
#include "engine/render/sprite.h"

namespace Engine {

class SpriteRenderer : public Behaviour {
 public:
  std::shared_ptr<Sprite> sprite;
  Vec4 color{1, 1, 1, 1};
  bool flipX = false;
  bool flipY = false;
};
BOOST_DESCRIBE_STRUCT(SpriteRenderer, (Behaviour), (sprite, color, flipX, flipY))

}  // namespace Engine
