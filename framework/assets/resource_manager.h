#pragma once
// ResourceManager: the game's cache in front of the engine resources. Materials, sprites, textures
// and object templates are loaded by resource path ("01. Texture/PuzzleBlock/Block2") and kept in
// class-wide dictionaries, so every path is read from the engine once; misses are logged and
// retried on the next call. The caches are emptied when a manager is created and on the engine's
// low-memory notice; while that purge runs, async loads wait in 0.1 s steps of real time.
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <boost/describe.hpp>

#include "engine/core/component.h"
#include "engine/core/scene_object.h"
#include "engine/core/task.h"
#include "engine/core/transform.h"
#include "engine/render/material.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"
#include "engine/resources/resources.h"
#include "engine/scene_io/scene_files.h"

namespace Kavo {

class ResourceManager : public Engine::Behaviour {
 public:
  static constexpr const char* EFFECT_PATH_COMMON = "EffectPrefab/0. Common/";
  static constexpr const char* EFFECT_PATH_COMMANDER = "EffectPrefab/1. Commander/";
  static constexpr const char* EFFECT_PATH_SHIELD = "EffectPrefab/2. Shield/";
  static constexpr const char* EFFECT_PATH_UNIT = "EffectPrefab/3. Unit/";
  static constexpr const char* EFFECT_PATH_ENEMY = "EffectPrefab/4. Enemy/";
  static constexpr const char* GUI_PATH = "GUI/Prefabs/";

  using MaterialPtr = std::shared_ptr<Engine::Material>;
  using SpritePtr = std::shared_ptr<Engine::Sprite>;
  using TexturePtr = std::shared_ptr<Engine::Texture>;
  using TemplatePtr = std::shared_ptr<Engine::Template>;

  // True from the start of a low-memory purge until the engine has unloaded unused assets.
  static bool IsCalledLowMemory;

  static MaterialPtr LoadMaterial(const std::string& path);
  static SpritePtr LoadSprite(const std::string& path);
  static TexturePtr LoadTexture(const std::string& path);
  static TemplatePtr LoadSceneObject(const std::string& path);
  static Engine::Task<MaterialPtr> LoadAsyncMaterial(std::string path);
  static Engine::Task<SpritePtr> LoadAsyncSprite(std::string path);
  static Engine::Task<TexturePtr> LoadAsyncTexture(std::string path);
  static Engine::Task<TemplatePtr> LoadAsyncSceneObject(std::string path);

  // "Shop_Main" -> "GUI/Prefabs/Shop/Shop_Main"; any other shape than two parts is refused.
  static TemplatePtr LoadTemplate_GUI(const std::string& name);
  static TemplatePtr LoadTemplate_Unit(const std::string& effect_name);
  static TemplatePtr LoadTemplate_Enemy(const std::string& effect_name);
  // A clone of the template under `tr`, its own placement taken as local to `tr`; null on a miss.
  static Engine::SceneObject* CreateSceneObject(const std::string& path, Engine::Transform* tr);

  // Cache contents, for tests and diagnostics.
  static bool IsCachedSprite(const std::string& path);
  static int CachedCount();
  // Empties the caches and the purge state (test fixtures, through the framework reset).
  static void ResetAll();

  BOOST_DESCRIBE_CLASS(ResourceManager, (), (), (), ())

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  static void Clear(bool is_force);
  static void OnLowMemory();
  static void OnClearMemory();
  static void EnsureLowMemoryHook();
  static TemplatePtr LoadTemplateAt(const std::string& path, bool warn);

  static std::map<std::string, MaterialPtr> _materials;
  static std::map<std::string, SpritePtr> _sprites;
  static std::map<std::string, TexturePtr> _textures;
  static std::map<std::string, TemplatePtr> _sceneObjects;
  static std::ostringstream _stringBuilder;
  static MaterialPtr _temp_material;
  static SpritePtr _temp_sprite;
  static TexturePtr _temp_texture;
  static TemplatePtr _temp_object;
  static constexpr float _wait_resource_time = 0.1f;

  int _lowMemoryListener = 0;
};

}  // namespace Kavo
