// WAV decoding for the engine's audio clips through SDL's reader and converter (any PCM or
// float format becomes interleaved 32-bit float at the file's own rate).
#include <SDL.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "engine/audio/audio_clip.h"

namespace Engine {

std::shared_ptr<AudioClip> DecodeWav(const std::string& file) {
  SDL_AudioSpec spec{};
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV(file.c_str(), &spec, &buffer, &length))
    throw std::runtime_error(std::string("not a readable WAV file: ") + SDL_GetError());
  struct Freer {
    Uint8* b;
    ~Freer() { SDL_FreeWAV(b); }
  } freer{buffer};
  if (spec.channels < 1 || spec.freq < 1) throw std::runtime_error("the WAV file has no audio format");
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS, spec.channels, spec.freq) < 0)
    throw std::runtime_error(std::string("the WAV format cannot be converted: ") + SDL_GetError());
  std::vector<Uint8> work(static_cast<size_t>(length) * static_cast<size_t>(cvt.len_mult > 0 ? cvt.len_mult : 1));
  std::memcpy(work.data(), buffer, length);
  cvt.buf = work.data();
  cvt.len = static_cast<int>(length);
  if (cvt.needed && SDL_ConvertAudio(&cvt) < 0)
    throw std::runtime_error(std::string("the WAV data cannot be converted: ") + SDL_GetError());
  const int bytes = cvt.needed ? cvt.len_cvt : static_cast<int>(length);
  std::vector<float> samples(static_cast<size_t>(bytes) / sizeof(float));
  std::memcpy(samples.data(), work.data(), samples.size() * sizeof(float));
  return AudioClip::Create(std::filesystem::path(file).stem().string(), spec.channels, spec.freq, std::move(samples));
}

}  // namespace Engine
