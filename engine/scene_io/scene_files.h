#pragma once
// Scene and template files: JSON descriptions of object trees with their components, field
// values, references by local id, persistent listeners and placed template instances with
// overrides. Loading validates as it goes and loads nothing when any entry is bad; every error
// names the file, the object path and the field. See docs/architecture.md for the format.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "engine/reflect/asset.h"

namespace Engine {

struct SceneFileError {
  std::string file;
  std::string objectPath;
  std::string field;
  std::string message;
  std::string ToString() const;
};

// A template: a detached object tree (never active, its components never run) to instantiate.
class Template : public Asset {
 public:
  static constexpr const char* kAssetType = "Template";
  const char* AssetType() const override { return kAssetType; }
  std::unique_ptr<SceneObject> root;
};

class SceneFiles {
 public:
  // Builds the roots of a scene or template text. Empty with errors filled when anything is bad.
  static std::vector<std::unique_ptr<SceneObject>> Parse(const std::string& text, const std::string& fileName,
                                                         std::vector<SceneFileError>& errors);
  static std::shared_ptr<Template> LoadTemplateFile(const std::filesystem::path& file,
                                                    std::vector<SceneFileError>& errors);
  // A template by resource path ("04. Prefab/Drag" -> Resources/04. Prefab/Drag.json), cached.
  static std::shared_ptr<Template> LoadTemplate(const std::string& resourcePath);
  static void ClearTemplateCache();

  // Replaces the engine scene with assets/Scenes/<name>.json; false, with every error logged and
  // the old scene kept, when the file is bad.
  static bool LoadScene(const std::string& name);
  static bool LoadSceneFile(const std::filesystem::path& file, const std::string& sceneName);
  // Installs LoadScene as the world's scene loader.
  static void Install();

  // Writes a live tree in the same format (one root).
  static std::string Save(const SceneObject& root);
  static std::string Save(const std::vector<const SceneObject*>& roots);
};

// Deep-copies a tree; references inside the copied tree are re-pointed at the copies, references
// outside it are kept. The copy goes under `parent` (or to the engine scene) keeping the
// original's local placement, unless `worldPositionStays` asks to keep its world placement; then
// Awake and OnEnable of the copies run, inside this call, when the copy is active.
SceneObject* Instantiate(const SceneObject& original, SceneObject* parent = nullptr, bool worldPositionStays = false);
SceneObject* Instantiate(const Template& original, SceneObject* parent = nullptr, bool worldPositionStays = false);
// A detached deep copy (for building templates); nothing runs.
std::unique_ptr<SceneObject> CloneDetached(const SceneObject& original);

template <class T>
T* Instantiate(const T& component, SceneObject* parent = nullptr, bool worldPositionStays = false)
  requires std::is_base_of_v<Component, T>
{
  const SceneObject* owner = component.Owner();
  if (!owner) return nullptr;
  // Find the component's index to pick the same one on the copy.
  int index = 0;
  for (auto& c : owner->Components()) {
    if (c.get() == &component) break;
    ++index;
  }
  SceneObject* copy = Instantiate(*owner, parent, worldPositionStays);
  if (!copy || index >= static_cast<int>(copy->Components().size())) return nullptr;
  return dynamic_cast<T*>(copy->Components()[index].get());
}

}  // namespace Engine
