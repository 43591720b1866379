#pragma once
// Where the engine finds its assets and keeps its data. The asset root is the repository's
// assets/ folder (found from the executable's location or the working directory) unless the
// application sets one; an overlay root, when set, is searched first.
#include <filesystem>
#include <string>

namespace Engine {

class Paths {
 public:
  static std::filesystem::path AssetRoot();
  static void SetAssetRoot(std::filesystem::path root);
  // An optional second root searched before the asset root (command line --resources).
  static const std::filesystem::path& OverlayRoot();
  static void SetOverlayRoot(std::filesystem::path root);
  // Resources live under <root>/Resources.
  static std::filesystem::path ResourcesRoot();
  // Where stored settings and local data live; created on first use.
  static std::filesystem::path DataDir();
  static void SetDataDir(std::filesystem::path dir);
  // Finds <Resources>/<path><ext> in the overlay root, then the asset root, for the first of
  // `extensions` that exists; empty when none does. Refuses paths that leave the root.
  static std::filesystem::path FindResource(const std::string& path, std::initializer_list<const char*> extensions);
  static void Reset();
};

}  // namespace Engine
