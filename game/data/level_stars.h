#pragma once
// Level_Stars: the three star pictures of one stage button, filled from the star store for the
// child's current grade.
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/reflect/type_registry.h"
#include "engine/render/sprite.h"
#include "engine/ui/image.h"

namespace Kavo::Mossbrick {

class Level_Stars : public Engine::Behaviour {
 public:
  std::vector<Engine::Ref<Engine::Image>> star_image;  // three, left to right
  std::shared_ptr<Engine::Sprite> star_fill;
  std::shared_ptr<Engine::Sprite> star_empty;

  // Shows the stars of stage index `stage` (0-5) of the current grade.
  void Initinfo(int stage);

  BOOST_DESCRIBE_CLASS(Level_Stars, (), (star_image, star_fill, star_empty, Initinfo), (), ())
};

}  // namespace Kavo::Mossbrick
