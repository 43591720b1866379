#pragma once
// A rectangle of a texture with a pivot: what images and sprite renderers draw. A sprite loaded
// by path covers its whole picture with the pivot in the centre.
#include <memory>

#include "engine/math/math.h"
#include "engine/render/texture.h"

namespace Engine {

class Sprite : public Asset {
 public:
  static constexpr const char* kAssetType = "Sprite";
  const char* AssetType() const override { return kAssetType; }

  // `rect` is x, y, width, height in texture pixels with the origin at the texture's lower left;
  // an empty rect means the whole texture. `pivot` is normalised within the rect.
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture, Vec4 rect = Vec4(0),
                                        Vec2 pivot = Vec2(0.5f), float pixelsPerUnit = 100.0f);

  const std::shared_ptr<Texture>& GetTexture() const { return _texture; }
  Vec4 Rect() const { return _rect; }
  Vec2 Pivot() const { return _pivot; }
  float PixelsPerUnit() const { return _pixelsPerUnit; }
  // Texture coordinates of the rect: u0, v0 (upper left) and u1, v1 (lower right) in the
  // device's top-down convention.
  Vec4 DeviceUv() const;
  Vec2 Size() const { return {_rect.z, _rect.w}; }

 private:
  std::shared_ptr<Texture> _texture;
  Vec4 _rect{0};
  Vec2 _pivot{0.5f};
  float _pixelsPerUnit = 100;
};

}  // namespace Engine
