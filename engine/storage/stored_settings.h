#pragma once
// Small values kept on the device between runs (strings, ints and floats by key), stored as one
// JSON file under the data folder. Every change is written through at once and atomically
// (temporary file, flush to disk, rename), so a crash or power loss leaves either the old store
// or the new one, never a broken one. A store that cannot be read is moved aside and the game
// starts with an empty one.
#include <filesystem>
#include <string>

namespace Engine {

class StoredSettings {
 public:
  // A value of another type under the key reads as the default.
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");
  static int GetInt(const std::string& key, int defaultValue = 0);
  static float GetFloat(const std::string& key, float defaultValue = 0);
  static void SetString(const std::string& key, const std::string& value);
  static void SetInt(const std::string& key, int value);
  static void SetFloat(const std::string& key, float value);
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();
  // Writes the store now (changes are written through already; this retries a failed write).
  static bool Save();

  static std::filesystem::path FilePath();
  // Forgets what was read, so the next access reads the file again (tests, a changed data folder).
  static void Reset();
};

}  // namespace Engine
