#include "engine/render/render_assets.h"

#include <fstream>
#include <map>
#include <sstream>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/platform/low_memory.h"

namespace Engine {

namespace {
struct Cache {
  std::map<std::string, std::shared_ptr<Texture>> textures;
  std::map<std::string, std::shared_ptr<Sprite>> sprites;
  std::map<std::string, std::shared_ptr<Material>> materials;
  bool subscribed = false;
};
Cache& C() {
  static Cache c;
  if (!c.subscribed) {
    c.subscribed = true;
    LowMemory::Subscribe([] { RenderAssets::Clear(); });
  }
  return c;
}
}  // namespace

std::shared_ptr<Texture> RenderAssets::ReadTexture(const std::string& path) {
  const auto file = Paths::FindResource(path, {".png", ".jpg", ".jpeg"});
  if (file.empty()) {
    Log::Error(path + " is not find (Texture)");
    return nullptr;
  }
  auto t = Texture::FromFile(file.string());
  if (t) t->path = path;
  return t;
}

std::shared_ptr<Sprite> RenderAssets::ReadSprite(const std::string& path) {
  const auto file = Paths::FindResource(path, {".png", ".jpg", ".jpeg"});
  if (file.empty()) {
    Log::Error(path + " is not find (Sprite)");
    return nullptr;
  }
  auto t = Texture::FromFile(file.string());
  if (!t) return nullptr;
  t->path = path;
  auto s = Sprite::Create(std::move(t));
  s->path = path;
  return s;
}

std::shared_ptr<Material> RenderAssets::ReadMaterial(const std::string& path) {
  const auto file = Paths::FindResource(path, {".mat.json", ".json"});
  if (file.empty()) {
    Log::Error(path + " is not find (Material)");
    return nullptr;
  }
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string error;
  auto m = Material::Parse(ss.str(), [](const std::string& p) { return LoadTexture(p); }, &error);
  if (!m) {
    Log::Error(file.string() + ": " + error);
    return nullptr;
  }
  m->path = path;
  return m;
}

template <class T>
static std::shared_ptr<T> Cached(std::map<std::string, std::shared_ptr<T>>& map, const std::string& path,
                                 std::shared_ptr<T> (*read)(const std::string&)) {
  if (auto it = map.find(path); it != map.end()) return it->second;
  auto v = read(path);
  if (v) map[path] = v;
  return v;
}

std::shared_ptr<Texture> RenderAssets::LoadTexture(const std::string& path) {
  return Cached(C().textures, path, &ReadTexture);
}
std::shared_ptr<Sprite> RenderAssets::LoadSprite(const std::string& path) { return Cached(C().sprites, path, &ReadSprite); }
std::shared_ptr<Material> RenderAssets::LoadMaterial(const std::string& path) {
  return Cached(C().materials, path, &ReadMaterial);
}

std::shared_ptr<Asset> RenderAssets::Load(const std::string& type, const std::string& path) {
  if (type == Texture::kAssetType) return LoadTexture(path);
  if (type == Sprite::kAssetType) return LoadSprite(path);
  if (type == Material::kAssetType) return LoadMaterial(path);
  return nullptr;
}

void RenderAssets::Clear() {
  auto& c = C();
  c.textures.clear();
  c.sprites.clear();
  c.materials.clear();
}

}  // namespace Engine
