#pragma once
// A text resource (tables, JSON data): the file's bytes as read, UTF-8 text.
#include <string>

#include "engine/reflect/asset.h"

namespace Engine {

class TextAsset : public Asset {
 public:
  static constexpr const char* kAssetType = "TextAsset";
  const char* AssetType() const override { return kAssetType; }

  const std::string& Text() const { return _text; }
  void SetText(std::string text) { _text = std::move(text); }
  // Moves the text out and leaves it empty: for a holder that has the only hold on the asset.
  std::string TakeText() {
    std::string text = std::move(_text);
    _text.clear();
    return text;
  }

 private:
  std::string _text;
};

}  // namespace Engine
