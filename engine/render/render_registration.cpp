// Registers the renderer's component types with the type registry and its asset loaders with the
// resources module, and forwards the platform's low-memory notice to the resources module.
#include "engine/platform/low_memory.h"
#include "engine/reflect/type_registry.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/render_assets.h"
#include "engine/render/sprite_renderer.h"
#include "engine/resources/resources.h"

namespace Engine {

MB_REGISTER_ENUM(CameraClearFlags, "Engine.CameraClearFlags");
MB_REGISTER_ENUM(PrimitiveType, "Engine.PrimitiveType");
MB_REGISTER_TYPE(Camera, "Engine.Camera");
MB_REGISTER_TYPE(MeshFilter, "Engine.MeshFilter");
MB_REGISTER_TYPE(MeshRenderer, "Engine.MeshRenderer");
MB_REGISTER_TYPE(SpriteRenderer, "Engine.SpriteRenderer");

namespace {
// These constants do their work in their constructors, during static initialisation, so the
// loaders are registered without an explicit call.
const AssetLoaderRegistration s_texture(
    Texture::kAssetType, {".png", ".jpg", ".jpeg"},
    [](const std::filesystem::path& file, const std::string& path) -> std::shared_ptr<Asset> {
      return RenderAssets::ReadTexture(file, path);
    },
    AssetLoaderOptions{true});
// Takes the same extensions as the texture loader. The asset type tells the two apart, so one
// picture can be loaded as either kind.
const AssetLoaderRegistration s_sprite(
    Sprite::kAssetType, {".png", ".jpg", ".jpeg"},
    [](const std::filesystem::path& file, const std::string& path) -> std::shared_ptr<Asset> {
      return RenderAssets::ReadSprite(file, path);
    },
    AssetLoaderOptions{true});
// The plain ".json" extension also matches resources that are not materials, which ReadMaterial
// answers with AssetKindMismatch.
const AssetLoaderRegistration s_material(
    Material::kAssetType, {".mat.json", ".json"},
    [](const std::filesystem::path& file, const std::string& path) -> std::shared_ptr<Asset> {
      return RenderAssets::ReadMaterial(file, path);
    });
// Initialising a constant from the result makes the subscription happen at start-up, as with the
// loaders above.
const int s_lowMemory = LowMemory::Subscribe([] { Resources::RaiseLowMemory(); });
}  // namespace

}  // namespace Engine
