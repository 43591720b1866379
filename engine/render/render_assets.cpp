/*
 * Turns resource paths and files into textures, sprites and materials. The Load functions pass a
 * path to the resources module, while the Read functions build a new object from a file. Sprites
 * are built on ReadTexture, and a material's texture is fetched through LoadTexture. Failures to
 * build leave as exceptions, with AssetKindMismatch kept apart for JSON that describes something
 * else.
 */
#include "engine/render/render_assets.h"

#include <algorithm>
#include <cstdint>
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

namespace {
// The size in a PNG file's header, without decoding the picture.
bool PngSize(const std::filesystem::path& file, int& width, int& height) {
  std::ifstream in(file, std::ios::binary);
  unsigned char head[24];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The 8 signature bytes are followed by a 4-byte chunk length, so the chunk's name starts at 12,
  // its width at 16 and its height at 20. That is why 24 bytes are enough.
  if (!std::equal(kSignature, kSignature + 8, head) || !std::equal(head + 12, head + 16, "IHDR")) return false;
  // PNG stores numbers with the high byte first: 0, 0, 1, 0 reads as 256. The casts keep the shift
  // by 24 out of a signed int's sign bit.
  auto be32 = [&](int at) {
    return (static_cast<std::uint32_t>(head[at]) << 24) | (static_cast<std::uint32_t>(head[at + 1]) << 16) |
           (static_cast<std::uint32_t>(head[at + 2]) << 8) | head[at + 3];
  };
  const std::uint32_t w = be32(16), h = be32(20);
  // A refused size is not an error yet, since ReadTexture then tries a full decode.
  if (w == 0 || h == 0 || w > 16384 || h > 16384) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}
}  // namespace

std::shared_ptr<Texture> RenderAssets::ReadTexture(const std::filesystem::path& file, const std::string& path) {
  // A PNG is decoded when it is first drawn: a scene holds many pictures its first screen does
  // not show, and the first frame should not wait for them.
  int width = 0, height = 0;
  if (PngSize(file, width, height)) {
    // Carries only the dimensions. No pixels have been read at this point, so damage beyond the
    // header is not noticed by PngSize.
    PixelImage size;
    size.width = width;
    size.height = height;
    auto t = std::make_shared<Texture>(std::move(size));
    t->SetSourceFile(file);
    t->SetHolders(t);
    t->path = path;
    return t;
  }
  // Reached by JPEGs and by PNGs whose header was refused; these are decoded at once, and a
  // failure throws.
  std::string error;
  auto image = ImageIO::Load(file, &error);
  if (!image) throw std::runtime_error("cannot read the image " + file.string() + ": " + error);
  auto t = std::make_shared<Texture>(std::move(*image));
  t->SetSourceFile(file);
  t->SetHolders(t);
  t->path = path;
  return t;
}

std::shared_ptr<Sprite> RenderAssets::ReadSprite(const std::filesystem::path& file, const std::string& path) {
  // Calls the reader directly, so the sprite gets a texture object of its own instead of the one
  // LoadTexture would return.
  auto texture = ReadTexture(file, path);
  auto s = Sprite::Create(texture);
  // Set again because ReadTexture could name only the texture, before the sprite existed.
  texture->SetHolders(texture, s);
  s->path = path;
  return s;
}

std::shared_ptr<Material> RenderAssets::ReadMaterial(const std::filesystem::path& file, const std::string& path) {
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  // Other JSON resources (templates, controllers) share the extension; they are not materials.
  const auto j = nlohmann::json::parse(ss.str(), nullptr, false);
  // Unreadable or malformed text is no object and skips these checks, to be refused by
  // Material::Parse below. So {"speed": 2} throws AssetKindMismatch, while {"color": [1]} throws a
  // runtime_error.
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it)
      if (it.key() != "type" && it.key() != "color" && it.key() != "texture" && it.key() != "textureScale")
        throw AssetKindMismatch(file.string() + " is not a material");
    // The key is optional, but when present it must be exactly "Material".
    if (j.contains("type") && j["type"] != "Material") throw AssetKindMismatch(file.string() + " is not a material");
  }
  std::string error;
  auto m = Material::Parse(ss.str(), [](const std::string& p) { return LoadTexture(p); }, &error);
  if (!m) throw std::runtime_error(file.string() + ": " + error);
  m->path = path;
  return m;
}

}  // namespace Engine
