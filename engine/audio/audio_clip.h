#pragma once
// A sound: interleaved float samples at the clip's own rate, in memory, or read from its file a
// block at a time as it plays (long music and ambience). Loaded from WAV (decoded by the
// platform layer) or OGG Vorbis files under the resources, or made in code.
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "engine/reflect/asset.h"

namespace Engine {

// Where a streamed clip's samples come from: any stretch of its frames, decoded on request.
class AudioStream {
 public:
  virtual ~AudioStream() = default;
  // Writes `count` frames from frame `first` on into `out` (interleaved, float); false when they
  // cannot be read.
  virtual bool Read(int first, int count, float* out) = 0;
};

class AudioClip : public Asset {
 public:
  static constexpr const char* kAssetType = "AudioClip";
  const char* AssetType() const override { return kAssetType; }

  // A clip made in code; `samples` are interleaved, frames × channels long.
  static std::shared_ptr<AudioClip> Create(std::string name, int channels, int frequency, std::vector<float> samples);
  // A clip of `frames` frames read from `stream` as it plays; only a few blocks are in memory.
  static std::shared_ptr<AudioClip> CreateStreamed(std::string name, int channels, int frequency, int frames,
                                                   std::unique_ptr<AudioStream> stream);

  const std::string& Name() const { return _name; }
  int Channels() const { return _channels; }
  int Frequency() const { return _frequency; }
  int Samples() const { return _frames; }  // frames per channel
  float Length() const { return _frequency > 0 ? static_cast<float>(_frames) / static_cast<float>(_frequency) : 0; }
  // The samples of a clip in memory; empty for a streamed one.
  const std::vector<float>& Data() const { return _data; }
  bool Streamed() const { return _stream != nullptr; }
  // The interleaved samples of `frame` (0 <= frame < Samples()), `Channels()` of them; for a
  // streamed clip read through its block cache, valid until the next call. Not for several
  // threads at once: the mixer calls it under its lock.
  const float* Frame(int frame) const;

  void Set(std::string name, int channels, int frequency, std::vector<float> samples);

  static constexpr int kStreamBlockFrames = 4096;

 private:
  std::string _name;
  int _channels = 1;
  int _frequency = 44100;
  int _frames = 0;
  std::vector<float> _data;
  std::unique_ptr<AudioStream> _stream;
  struct Block {
    int first = -1;
    std::vector<float> samples;
  };
  // Two blocks, so that a voice reading across a block's end (or a loop's wrap) keeps both.
  mutable std::array<Block, 2> _blocks;
  mutable int _older = 0;
};

// Decoders, throwing std::runtime_error with a clear message for a broken file.
std::shared_ptr<AudioClip> DecodeOgg(const std::string& file);
// Implemented by the platform layer (SDL's WAV reader). A plain PCM or float file whose samples
// take more than `streamAboveBytes` as floats is streamed from the file instead of decoded whole.
inline constexpr std::size_t kStreamAboveBytes = 1u << 20;
std::shared_ptr<AudioClip> DecodeWav(const std::string& file, std::size_t streamAboveBytes = kStreamAboveBytes);

}  // namespace Engine
