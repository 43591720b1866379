// WAV decoding for the engine's audio clips through SDL's reader and converter (any PCM or
// float format becomes interleaved 32-bit float at the file's own rate). Long plain PCM or float
// files (music, ambience) are not decoded whole: their clip reads blocks of frames from the file
// as it plays, through the same converter, so the samples are the ones a whole decoding gives.
#include <SDL.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "engine/audio/audio_clip.h"

namespace Engine {

namespace {

// Where the samples of a plain WAV file lie, read from its chunks.
struct WavLayout {
  SDL_AudioFormat format = 0;
  int channels = 0;
  int rate = 0;
  int frameBytes = 0;
  std::uint64_t dataOffset = 0;
  int frames = 0;
};

std::uint32_t U32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// The layout of an uncompressed 8/16/32-bit PCM or 32-bit float file with one data chunk that
// lies whole in the file; anything else (compressed, extensible, 24-bit, cut short) is left to
// SDL's own reader.
std::optional<WavLayout> PlainLayout(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char head[12];
  if (!in.read(reinterpret_cast<char*>(head), 12) || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WAVE", 4) != 0)
    return std::nullopt;
  const std::uint64_t size = std::filesystem::file_size(file);
  WavLayout layout;
  bool haveFormat = false;
  std::uint64_t at = 12;
  while (at + 8 <= size) {
    unsigned char chunk[8];
    in.seekg(static_cast<std::streamoff>(at));
    if (!in.read(reinterpret_cast<char*>(chunk), 8)) return std::nullopt;
    const std::uint32_t length = U32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      unsigned char fmt[16];
      if (length < 16 || !in.read(reinterpret_cast<char*>(fmt), 16)) return std::nullopt;
      const int tag = U16(fmt), channels = U16(fmt + 2), bits = U16(fmt + 14), align = U16(fmt + 12);
      layout.rate = static_cast<int>(U32(fmt + 4));
      layout.channels = channels;
      if (tag == 1 && bits == 8) layout.format = AUDIO_U8;
      else if (tag == 1 && bits == 16) layout.format = AUDIO_S16LSB;
      else if (tag == 1 && bits == 32) layout.format = AUDIO_S32LSB;
      else if (tag == 3 && bits == 32) layout.format = AUDIO_F32LSB;
      else return std::nullopt;
      if (channels < 1 || channels > 8 || layout.rate < 1 || align != channels * bits / 8) return std::nullopt;
      layout.frameBytes = align;
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat || at + 8 + length > size) return std::nullopt;
      layout.dataOffset = at + 8;
      const std::uint64_t frames = length / static_cast<std::uint32_t>(layout.frameBytes);
      if (frames >= (std::uint64_t(1) << 31)) return std::nullopt;
      layout.frames = static_cast<int>(frames);
      return layout;
    }
    at += 8 + length + (length & 1);  // chunks are padded to even lengths
  }
  return std::nullopt;
}

class WavStream final : public AudioStream {
 public:
  WavStream(std::string file, const WavLayout& layout) : _file(std::move(file)), _layout(layout) {}

  bool Read(int first, int count, float* out) override {
    if (first < 0 || count <= 0 || first + count > _layout.frames) return false;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, _layout.format, static_cast<Uint8>(_layout.channels), _layout.rate, AUDIO_F32SYS,
                          static_cast<Uint8>(_layout.channels), _layout.rate) < 0)
      return false;
    const std::size_t bytes = static_cast<std::size_t>(count) * static_cast<std::size_t>(_layout.frameBytes);
    _work.resize(bytes * static_cast<std::size_t>(cvt.len_mult > 0 ? cvt.len_mult : 1));
    std::ifstream in(_file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(_layout.dataOffset +
                                         static_cast<std::uint64_t>(first) * static_cast<std::uint64_t>(_layout.frameBytes)));
    if (!in.read(reinterpret_cast<char*>(_work.data()), static_cast<std::streamsize>(bytes))) return false;
    cvt.buf = _work.data();
    cvt.len = static_cast<int>(bytes);
    if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) return false;
    std::memcpy(out, _work.data(), static_cast<std::size_t>(count) * static_cast<std::size_t>(_layout.channels) * sizeof(float));
    return true;
  }

 private:
  std::string _file;
  WavLayout _layout;
  std::vector<Uint8> _work;
};

}  // namespace

std::shared_ptr<AudioClip> DecodeWav(const std::string& file, std::size_t streamAboveBytes) {
  const std::string name = std::filesystem::path(file).stem().string();
  if (auto layout = PlainLayout(file)) {
    const std::size_t floats = static_cast<std::size_t>(layout->frames) * static_cast<std::size_t>(layout->channels);
    if (floats * sizeof(float) > streamAboveBytes)
      return AudioClip::CreateStreamed(name, layout->channels, layout->rate, layout->frames,
                                       std::make_unique<WavStream>(file, *layout));
  }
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
  return AudioClip::Create(name, spec.channels, spec.freq, std::move(samples));
}

}  // namespace Engine
