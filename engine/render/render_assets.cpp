#include "engine/render/render_assets.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/platform/image_io.h"
#include "engine/resources/resources.h"

namespace Engine {

std::shared_ptr<Texture> RenderAssets::LoadTexture(const std::string& path) { return Resources::Load<Texture>(path); }
std::shared_ptr<Sprite> RenderAssets::LoadSprite(const std::string& path) { return Resources::Load<Sprite>(path); }
std::shared_ptr<Material> RenderAssets::LoadMaterial(const std::string& path) {
  return Resources::Load<Material>(path);
}

std::shared_ptr<Texture> RenderAssets::ReadTexture(const std::filesystem::path& file, const std::string& path) {
  std::string error;
  auto image = ImageIO::Load(file, &error);
  if (!image) throw std::runtime_error("cannot read the image " + file.string() + ": " + error);
  auto t = std::make_shared<Texture>(std::move(*image));
  t->path = path;
  return t;
}

std::shared_ptr<Sprite> RenderAssets::ReadSprite(const std::filesystem::path& file, const std::string& path) {
  auto s = Sprite::Create(ReadTexture(file, path));
  s->path = path;
  return s;
}

std::shared_ptr<Material> RenderAssets::ReadMaterial(const std::filesystem::path& file, const std::string& path) {
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  // Other JSON resources (templates, controllers) share the extension; they are not materials.
  const auto j = nlohmann::json::parse(ss.str(), nullptr, false);
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it)
      if (it.key() != "type" && it.key() != "color" && it.key() != "texture" && it.key() != "textureScale")
        throw AssetKindMismatch(file.string() + " is not a material");
    if (j.contains("type") && j["type"] != "Material") throw AssetKindMismatch(file.string() + " is not a material");
  }
  std::string error;
  auto m = Material::Parse(ss.str(), [](const std::string& p) { return LoadTexture(p); }, &error);
  if (!m) throw std::runtime_error(file.string() + ": " + error);
  m->path = path;
  return m;
}

}  // namespace Engine
