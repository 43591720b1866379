#pragma once
// A picture in memory, uploaded to the drawing device on first use (and again after the device
// was re-created). Loaded from assets/Resources/<path>.png or made from pixels in code.
#include <filesystem>
#include <functional>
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

  int Width() const { return _width; }
  int Height() const { return _height; }
  // The pixels in memory; a picture read from a file is decoded when first drawn and lets them
  // go once the device has its copy (reading the file again if the device is re-created), so it
  // is not held twice.
  const PixelImage& Pixels() const { return _pixels; }
  // The file the picture was read from, which lets the pixels go after the upload.
  void SetSourceFile(std::filesystem::path file) { _file = std::move(file); }
  // For a picture read from a file, the shared objects through which it is drawn: the texture
  // itself and the asset made around it (its sprite), as the resource cache hands them out.
  // Once the cache is the only holder left, nothing can draw the picture, and its device copy
  // goes without waiting for the idle frames; it is read again if it is drawn after all.
  void SetHolders(std::weak_ptr<const Texture> self, std::weak_ptr<const Asset> wrapper = {});
  // For a picture its owner can make again (a rendered text): the pixels go once the device
  // holds them, and a new device gets nothing from this texture.
  void LetPixelsGoOnUpload() { _letPixelsGo = true; }
  // The device texture; 0 when no platform is installed.
  TextureId DeviceTexture() const;
  // For a screen that stops showing a picture read from a file (a question answered): its device
  // copy goes now rather than after the idle frames below, and the file is read again if it is
  // drawn later. Pictures made in code keep theirs.
  void LetDeviceCopyGo() const;

  // Decodes an image file; null (and the reason logged) when it cannot be read.
  static std::shared_ptr<Texture> FromFile(const std::string& file);
  // A width x height picture whose device copy is written a band of rows at a time from what
  // `rows` returns (asked again whenever the device needs the copy anew, e.g. a picture read
  // from a file and scaled on the way), so its pixels are never held whole in memory beside it.
  // An empty filler leaves the texture without a device copy.
  static std::shared_ptr<Texture> FromRows(int width, int height, std::function<RenderDevice::RowFiller()> rows);

  // A picture read from a file that has not been asked for in this many frames (nothing on
  // screen shows it) lets its device copy go, and reads the file again when it is next drawn.
  // The texture itself stays as long as its holders (the resource cache) keep it.
  static constexpr long long kIdleFramesBeforeRelease = 180;
  // The same for a picture only the resource cache still holds.
  static constexpr long long kIdleFramesBeforeReleaseUnheld = 2;
  // Device copies of pictures read from files (for tests and diagnostics).
  static int UploadedFromFilesCount();

 private:
  mutable PixelImage _pixels;
  mutable int _width = 0, _height = 0;
  mutable bool _unreadable = false;
  bool _letPixelsGo = false;
  std::function<RenderDevice::RowFiller()> _rows;
  std::filesystem::path _file;
  mutable TextureId _deviceId = 0;
  mutable std::uint32_t _deviceGeneration = 0;
  mutable long long _lastAsked = 0;
  std::weak_ptr<const Texture> _self;
  std::weak_ptr<const Asset> _wrapper;

  void ReleaseDeviceCopy() const;
  bool HeldOnlyByTheCache() const;
  static void ReleaseIdle(long long frame);
};

}  // namespace Engine
