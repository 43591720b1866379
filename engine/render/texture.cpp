#include "engine/render/texture.h"

#include "engine/core/log.h"
#include "engine/platform/image_io.h"
#include "engine/platform/platform.h"

namespace Engine {

Texture::Texture(PixelImage pixels) : _pixels(std::move(pixels)) {}

Texture::~Texture() {
  if (!_deviceId) return;
  if (Platform* p = Platform::Current(); p && p->Device().Generation() == _deviceGeneration)
    p->Device().DestroyTexture(_deviceId);
}

TextureId Texture::DeviceTexture() const {
  Platform* p = Platform::Current();
  if (!p) return 0;
  RenderDevice& device = p->Device();
  if (!_deviceId || _deviceGeneration != device.Generation()) {
    _deviceId = device.CreateTexture(_pixels);
    _deviceGeneration = device.Generation();
  }
  return _deviceId;
}

std::shared_ptr<Texture> Texture::FromFile(const std::string& file) {
  std::string error;
  auto image = ImageIO::Load(file, &error);
  if (!image) {
    Log::Error("Could not read the image " + file + ": " + error);
    return nullptr;
  }
  return std::make_shared<Texture>(std::move(*image));
}

}  // namespace Engine
