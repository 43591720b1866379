#include "engine/render/texture.h"

#include "engine/core/log.h"
#include "engine/platform/image_io.h"
#include "engine/platform/platform.h"

namespace Engine {

Texture::Texture(PixelImage pixels) : _pixels(std::move(pixels)), _width(_pixels.width), _height(_pixels.height) {}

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
    if (_pixels.rgba.empty() && !_file.empty()) {
      if (_unreadable) return 0;
      std::string error;
      auto image = ImageIO::Load(_file, &error);
      if (!image) {
        Log::Error("Could not read the image " + _file.string() + ": " + error);
        _unreadable = true;
        return 0;
      }
      _pixels = std::move(*image);
      _width = _pixels.width;
      _height = _pixels.height;
    }
    if (_pixels.rgba.size() != static_cast<std::size_t>(_pixels.width) * _pixels.height * 4) return 0;
    _deviceId = device.CreateTexture(_pixels);
    _deviceGeneration = device.Generation();
    if (_deviceId && !_file.empty()) _pixels = PixelImage{};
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
  auto texture = std::make_shared<Texture>(std::move(*image));
  texture->SetSourceFile(file);
  return texture;
}

}  // namespace Engine
