#pragma once
// A picture in memory, uploaded to the drawing device on first use (and again after the device
// was re-created). Loaded from assets/Resources/<path>.png or made from pixels in code.
#include <memory>
#include <string>

#include "engine/platform/render_device.h"
#include "engine/reflect/asset.h"

namespace Engine {

class Texture : public Asset {
 public:
  static constexpr const char* kAssetType = "Texture";
  const char* AssetType() const override { return kAssetType; }

  explicit Texture(PixelImage pixels);
  ~Texture() override;

  int Width() const { return _pixels.width; }
  int Height() const { return _pixels.height; }
  const PixelImage& Pixels() const { return _pixels; }
  // The device texture; 0 when no platform is installed.
  TextureId DeviceTexture() const;

  // Decodes an image file; null (and the reason logged) when it cannot be read.
  static std::shared_ptr<Texture> FromFile(const std::string& file);

 private:
  PixelImage _pixels;
  mutable TextureId _deviceId = 0;
  mutable std::uint32_t _deviceGeneration = 0;
};

}  // namespace Engine
