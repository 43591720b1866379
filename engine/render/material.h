#pragma once
// Surface of a mesh: a colour, an optional texture and how often the texture repeats across a
// face. Loaded from a JSON file under assets/Resources/ ({"color": [r, g, b, a],
// "texture": "01. Texture/Wood", "textureScale": [2, 1]}) or made in code.
#include <memory>
#include <string>

#include "engine/math/math.h"
#include "engine/render/texture.h"

namespace Engine {

class Material : public Asset {
 public:
  static constexpr const char* kAssetType = "Material";
  const char* AssetType() const override { return kAssetType; }

  Vec4 color{1, 1, 1, 1};
  std::shared_ptr<Texture> mainTexture;
  Vec2 mainTextureScale{1, 1};

  static std::shared_ptr<Material> Create(Vec4 color, std::shared_ptr<Texture> texture = nullptr,
                                          Vec2 textureScale = Vec2(1, 1));
  // Parses the JSON form; textures are resolved through `loadTexture`. Null with `error` set on
  // a malformed file.
  static std::shared_ptr<Material> Parse(const std::string& json,
                                         const std::function<std::shared_ptr<Texture>(const std::string&)>& loadTexture,
                                         std::string* error);
};

}  // namespace Engine
