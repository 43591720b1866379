/*
 * Builds materials either from ready values or from JSON text. Parsing begins with a default
 * material and overwrites only the keys that are present, so absent ones keep white, no texture
 * and a scale of 1. The first bad key ends the parse with null, and the half-filled material is
 * dropped.
 */
#include "engine/render/material.h"

#include <nlohmann/json.hpp>

namespace Engine {

std::shared_ptr<Material> Material::Create(Vec4 color, std::shared_ptr<Texture> texture, Vec2 textureScale) {
  auto m = std::make_shared<Material>();
  m->color = color;
  m->mainTexture = std::move(texture);
  m->mainTextureScale = textureScale;
  return m;
}

std::shared_ptr<Material> Material::Parse(
    const std::string& text, const std::function<std::shared_ptr<Texture>(const std::string&)>& loadTexture,
    std::string* error) {
  auto fail = [&](const std::string& why) -> std::shared_ptr<Material> {
    if (error) *error = why;
    return nullptr;
  };
  // With exceptions switched off here, malformed text gives a discarded value, which the next line
  // turns into an ordinary failure.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return fail("not a JSON object");
  auto m = std::make_shared<Material>();
  if (j.contains("color")) {
    const auto& c = j["color"];
    if (!c.is_array() || (c.size() != 3 && c.size() != 4)) return fail("\"color\" must be [r, g, b] or [r, g, b, a]");
    // Checked before reading, because get<float> throws on a string.
    for (const auto& v : c)
      if (!v.is_number()) return fail("\"color\" must hold numbers");
    // Three numbers get alpha 1: [0.5, 0.2, 0] becomes (0.5, 0.2, 0, 1). Values are not clamped.
    m->color = Vec4(c[0].get<float>(), c[1].get<float>(), c[2].get<float>(), c.size() == 4 ? c[3].get<float>() : 1.0f);
  }
  if (j.contains("textureScale")) {
    const auto& s = j["textureScale"];
    if (!s.is_array() || s.size() != 2 || !s[0].is_number() || !s[1].is_number())
      return fail("\"textureScale\" must be [x, y]");
    m->mainTextureScale = Vec2(s[0].get<float>(), s[1].get<float>());
  }
  if (j.contains("texture")) {
    if (!j["texture"].is_string()) return fail("\"texture\" must be a resource path");
    const std::string path = j["texture"].get<std::string>();
    // An empty loadTexture ends in the same failure as a texture that is not found.
    m->mainTexture = loadTexture ? loadTexture(path) : nullptr;
    if (!m->mainTexture) return fail("texture not found: " + path);
  }
  return m;
}

}  // namespace Engine
