/*
 * Makes a texture's device copy on demand, and again once the device's generation number differs.
 * The pixels come from memory, from the source file or from a row filler. Copies of file pictures
 * are tracked in one shared set, and the first request in a new frame sweeps that set and releases
 * the idle ones. Such pictures drop their pixels after the upload, so a later upload decodes the
 * file again.
 */
#include "engine/render/texture.h"

#include <unordered_set>

#include "engine/core/log.h"
#include "engine/core/time.h"
#include "engine/platform/image_io.h"
#include "engine/platform/platform.h"

namespace Engine {

// The size is read from _pixels, not from the moved-from argument, which relies on _pixels being
// declared before _width and _height.
Texture::Texture(PixelImage pixels) : _pixels(std::move(pixels)), _width(_pixels.width), _height(_pixels.height) {}

namespace {
// The pictures read from files whose device copy is held, looked over once in a while for the
// ones nothing has shown for some time.
std::unordered_set<const Texture*>& Uploaded() {
  static std::unordered_set<const Texture*> s_uploaded;
  return s_uploaded;
}
long long s_lastLook = -1;
}  // namespace

Texture::~Texture() {
  Uploaded().erase(this);
  if (!_deviceId) return;
  // An id belongs to the device generation that made it; after a re-creation the same number could
  // name another texture.
  if (Platform* p = Platform::Current(); p && p->Device().Generation() == _deviceGeneration)
    p->Device().DestroyTexture(_deviceId);
}

int Texture::UploadedFromFilesCount() { return static_cast<int>(Uploaded().size()); }

void Texture::ReleaseDeviceCopy() const {
  if (Platform* p = Platform::Current(); p && _deviceId && p->Device().Generation() == _deviceGeneration)
    p->Device().DestroyTexture(_deviceId);
  _deviceId = 0;
  _deviceGeneration = 0;
}

void Texture::SetHolders(std::weak_ptr<const Texture> self, std::weak_ptr<const Asset> wrapper) {
  _self = std::move(self);
  _wrapper = std::move(wrapper);
}

// Without a call to SetHolders, _self is expired and this returns false, so only the longer idle
// limit applies.
bool Texture::HeldOnlyByTheCache() const {
  // One hold on the texture: the cache's, or its wrapper's when it has one; and one on the
  // wrapper, the cache's. A holder that is gone already counts as none.
  if (_self.expired() || _self.use_count() > 1) return false;
  return _wrapper.expired() || _wrapper.use_count() <= 1;
}

void Texture::LetDeviceCopyGo() const {
  if (_file.empty() || !_deviceId) return;
  ReleaseDeviceCopy();
  Uploaded().erase(this);
}

void Texture::ReleaseIdle(long long frame) {
  auto& uploaded = Uploaded();
  for (auto it = uploaded.begin(); it != uploaded.end();) {
    const Texture* t = *it;
    const long long idle = frame - t->_lastAsked;
    // A copy last asked for in frame 10 goes in a sweep at frame 190, or already at frame 12 when
    // only the cache holds the texture.
    if (idle >= kIdleFramesBeforeRelease || (idle >= kIdleFramesBeforeReleaseUnheld && t->HeldOnlyByTheCache())) {
      t->ReleaseDeviceCopy();
      it = uploaded.erase(it);
    } else {
      ++it;
    }
  }
}

TextureId Texture::DeviceTexture() const {
  Platform* p = Platform::Current();
  if (!p) return 0;
  RenderDevice& device = p->Device();
  const long long frame = Time::FrameCount();
  // Marked before the sweep, so the texture being asked for counts as idle for 0 frames and keeps
  // its copy.
  _lastAsked = frame;
  // Once a frame, at the first picture it draws.
  if (frame != s_lastLook) {
    s_lastLook = frame;
    ReleaseIdle(frame);
  }
  if ((!_deviceId || _deviceGeneration != device.Generation()) && _rows) {
    if (_unreadable) return 0;
    const RenderDevice::RowFiller filler = _rows();
    _deviceId = filler ? device.CreateTextureFromRows(_width, _height, filler) : 0;
    _deviceGeneration = device.Generation();
    _unreadable = !_deviceId;
    return _deviceId;
  }
  if (!_deviceId || _deviceGeneration != device.Generation()) {
    if (_pixels.rgba.empty() && !_pixels.InRuns() && !_file.empty()) {
      if (_unreadable) return 0;
      std::string error;
      auto image = ImageIO::LoadForDevice(_file, &error);
      if (!image) {
        Log::Error("Could not read the image " + _file.string() + ": " + error);
        // Remembering the failure keeps later requests from decoding the file and logging the
        // error again.
        _unreadable = true;
        return 0;
      }
      _pixels = std::move(*image);
      _width = _pixels.width;
      _height = _pixels.height;
    }
    if (!_pixels.Complete()) return 0;
    _deviceId = device.CreateTexture(_pixels);
    _deviceGeneration = device.Generation();
    if (_deviceId && !_file.empty()) {
      // Width and Height still answer afterwards, since they have fields of their own.
      _pixels = PixelImage{};
      Uploaded().insert(this);
    } else if (_deviceId && _letPixelsGo) {
      _pixels = PixelImage{};
    }
  }
  return _deviceId;
}

std::shared_ptr<Texture> Texture::FromRows(int width, int height, std::function<RenderDevice::RowFiller()> rows) {
  PixelImage size;
  size.width = width;
  size.height = height;
  auto texture = std::make_shared<Texture>(std::move(size));
  texture->_rows = std::move(rows);
  return texture;
}

std::shared_ptr<Texture> Texture::FromFile(const std::string& file) {
  std::string error;
  auto image = ImageIO::LoadForDevice(file, &error);
  if (!image) {
    Log::Error("Could not read the image " + file + ": " + error);
    return nullptr;
  }
  auto texture = std::make_shared<Texture>(std::move(*image));
  // The first upload uses the pixels decoded here; the path serves the later ones.
  texture->SetSourceFile(file);
  return texture;
}

}  // namespace Engine
