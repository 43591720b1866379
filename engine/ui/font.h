#pragma once
// A font file for texts. The default font is the Korean NanumGothic: the file named by the
// MB_FONT environment variable (or Font::SetDefaultFile, for a setting), else the one fontconfig
// finds for "NanumGothic".
#include <memory>
#include <string>

#include "engine/reflect/asset.h"

namespace Engine {

class Font : public Asset {
 public:
  static constexpr const char* kAssetType = "Font";
  const char* AssetType() const override { return kAssetType; }

  std::string file;

  static std::shared_ptr<Font> FromFile(std::string file);
  // The default font; a font with an empty file (texts then draw nothing, with one error logged)
  // when none can be found.
  static std::shared_ptr<Font> Default();
  static void SetDefaultFile(std::string file);
};

}  // namespace Engine
