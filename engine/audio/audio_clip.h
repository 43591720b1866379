#pragma once
// A sound in memory: interleaved float samples at the clip's own rate. Loaded from WAV (decoded
// by the platform layer) or OGG Vorbis files under the resources, or made in code.
#include <memory>
#include <string>
#include <vector>

#include "engine/reflect/asset.h"

namespace Engine {

class AudioClip : public Asset {
 public:
  static constexpr const char* kAssetType = "AudioClip";
  const char* AssetType() const override { return kAssetType; }

  // A clip made in code; `samples` are interleaved, frames × channels long.
  static std::shared_ptr<AudioClip> Create(std::string name, int channels, int frequency, std::vector<float> samples);

  const std::string& Name() const { return _name; }
  int Channels() const { return _channels; }
  int Frequency() const { return _frequency; }
  int Samples() const { return _frames; }  // frames per channel
  float Length() const { return _frequency > 0 ? static_cast<float>(_frames) / static_cast<float>(_frequency) : 0; }
  const std::vector<float>& Data() const { return _data; }

  void Set(std::string name, int channels, int frequency, std::vector<float> samples);

 private:
  std::string _name;
  int _channels = 1;
  int _frequency = 44100;
  int _frames = 0;
  std::vector<float> _data;
};

// Decoders, throwing std::runtime_error with a clear message for a broken file.
std::shared_ptr<AudioClip> DecodeOgg(const std::string& file);
// Implemented by the platform layer (SDL's WAV reader).
std::shared_ptr<AudioClip> DecodeWav(const std::string& file);

}  // namespace Engine
