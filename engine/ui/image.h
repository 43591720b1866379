#pragma once
// An image element: a sprite (or a plain colour without one) stretched over the rectangle,
// optionally keeping the sprite's aspect, or filled part-way (progress bars, radial timers are
// drawn as horizontal or vertical fills).
#include <memory>

#include "engine/render/sprite.h"
#include "engine/ui/graphic.h"

namespace Engine {

BOOST_DEFINE_ENUM_CLASS(ImageType, Simple, Filled)
BOOST_DEFINE_ENUM_CLASS(FillMethod, Horizontal, Vertical)

class Image : public Graphic {
 public:
  std::shared_ptr<Sprite> sprite;
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Horizontal;
  // 0 fills from the left (or bottom), 1 from the right (or top).
  int fillOrigin = 0;
  float fillAmount = 1;
  bool preserveAspect = false;
  // With preserveAspect: cover the whole rectangle, reaching past it along one side, instead of
  // fitting the sprite inside it (full-screen backgrounds, whose overhang lies off the screen).
  bool envelopeAspect = false;

  const std::shared_ptr<Sprite>& GetSprite() const { return sprite; }
  void SetSprite(std::shared_ptr<Sprite> s) { sprite = std::move(s); }
  float FillAmount() const { return fillAmount; }
  void SetFillAmount(float f) { fillAmount = f < 0 ? 0 : (f > 1 ? 1 : f); }
  // Sizes the rectangle to the sprite's pixels.
  void SetNativeSize();

  void Draw(UiDrawContext& context) override;
  float PreferredWidth() const override;
  float PreferredHeight() const override;

  // The local rectangle actually drawn (after aspect and fill).
  Vec4 DrawnRect(Vec4* uvOut = nullptr) const;
};
BOOST_DESCRIBE_STRUCT(Image, (Graphic), (sprite, type, fillMethod, fillOrigin, fillAmount, preserveAspect, envelopeAspect, SetFillAmount))

}  // namespace Engine
