/*
 * Holds sound as interleaved float samples, either whole in memory or read in blocks from a
 * stream. Frame hides the difference and gives a pointer to one frame's samples. DecodeOgg unpacks
 * a whole file and passes it through Create to Set, which checks the format and fills the clip;
 * the loader at the end picks the decoder by extension.
 */
#include "engine/audio/audio_clip.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "engine/resources/resources.h"

namespace Engine {

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int channels, int frequency, std::vector<float> samples) {
  auto clip = std::make_shared<AudioClip>();
  clip->Set(std::move(name), channels, frequency, std::move(samples));
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::CreateStreamed(std::string name, int channels, int frequency, int frames,
                                                     std::unique_ptr<AudioStream> stream) {
  // Checked before the clip is built. The clip then owns the stream, and _data stays empty.
  if (channels < 1 || frequency < 1 || frames < 0 || !stream)
    throw std::invalid_argument("a streamed audio clip needs a channel, a rate and a stream");
  auto clip = std::make_shared<AudioClip>();
  clip->_name = std::move(name);
  clip->_channels = channels;
  clip->_frequency = frequency;
  clip->_frames = frames;
  clip->_stream = std::move(stream);
  return clip;
}

const float* AudioClip::Frame(int frame) const {
  const std::size_t channels = static_cast<std::size_t>(_channels);
  // The index is computed in size_t, since frame times channels could overflow an int in a long
  // clip.
  if (!_stream) return _data.data() + static_cast<std::size_t>(frame) * channels;
  // The two blocks used last are kept, so reading back and forth across a block edge does not load
  // again each time. A hit marks the other block for reuse. A returned pointer therefore lasts
  // only until its block is refilled, and it must not be read past the block's end.
  for (int i = 0; i < 2; ++i) {
    const Block& b = _blocks[i];
    if (b.first >= 0 && frame >= b.first && frame < b.first + kStreamBlockFrames) {
      _older = 1 - i;
      return b.samples.data() + static_cast<std::size_t>(frame - b.first) * channels;
    }
  }
  Block& b = _blocks[_older];
  _older = 1 - _older;
  // Rounds down to a block start: if blocks held 1000 frames, frame 2500 would load from 2000 and
  // sit at offset 500. The last block may be shorter, and the zeros assigned below fill its rest
  // with silence.
  b.first = frame - frame % kStreamBlockFrames;
  const int count = std::min(kStreamBlockFrames, _frames - b.first);
  b.samples.assign(static_cast<std::size_t>(kStreamBlockFrames) * channels, 0.0f);
  // A file that cannot be read any more plays as silence rather than stopping the mixer.
  if (count > 0 && !_stream->Read(b.first, count, b.samples.data())) std::fill(b.samples.begin(), b.samples.end(), 0.0f);
  return b.samples.data() + static_cast<std::size_t>(frame - b.first) * channels;
}

void AudioClip::Set(std::string name, int channels, int frequency, std::vector<float> samples) {
  // Thrown before anything changes, so a failed call leaves the old sound in place.
  if (channels < 1 || frequency < 1) throw std::invalid_argument("an audio clip needs at least one channel and a rate");
  // Frame looks at _stream first, so a stream left here would hide the new samples.
  _stream.reset();
  _blocks = {};
  _name = std::move(name);
  _channels = channels;
  _frequency = frequency;
  _frames = static_cast<int>(samples.size() / static_cast<size_t>(channels));
  // Cuts off an incomplete last frame: 7 stereo samples make 3 frames, and 6 samples are kept.
  samples.resize(static_cast<size_t>(_frames) * static_cast<size_t>(channels));
  _data = std::move(samples);
}

std::shared_ptr<AudioClip> DecodeOgg(const std::string& file) {
  OggVorbis_File vf;
  if (ov_fopen(file.c_str(), &vf) != 0) throw std::runtime_error("not an Ogg Vorbis file");
  // Declared only after the open succeeded, it closes the file on every way out, including the
  // throws below.
  struct Closer {
    OggVorbis_File* f;
    ~Closer() { ov_clear(f); }
  } closer{&vf};
  vorbis_info* info = ov_info(&vf, -1);
  if (!info || info->channels < 1 || info->rate < 1) throw std::runtime_error("the Ogg stream has no audio format");
  const int channels = info->channels;
  std::vector<float> samples;
  const ogg_int64_t total = ov_pcm_total(&vf, -1);
  // The total is only a hint for reserving memory and is negative on failure; the loop below reads
  // until the end in any case.
  if (total > 0 && total < (ogg_int64_t(1) << 31)) samples.reserve(static_cast<size_t>(total) * channels);
  int section = 0;
  for (;;) {
    float** pcm = nullptr;
    const long n = ov_read_float(&vf, &pcm, 4096, &section);
    if (n == 0) break;
    if (n < 0) {
      if (n == OV_HOLE) continue;  // a gap in the stream: go on with what follows
      throw std::runtime_error("the Ogg stream is damaged");
    }
    // The decoder gives one array per channel, and Frame needs them interleaved: stereo becomes
    // left 0, right 0, left 1, right 1.
    for (long i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c) samples.push_back(pcm[c][i]);
  }
  const std::string name = std::filesystem::path(file).stem().string();
  return AudioClip::Create(name, channels, static_cast<int>(info->rate), std::move(samples));
}

namespace {
AssetLoaderRegistration s_loader(
    AudioClip::kAssetType, {".ogg", ".wav"},
    [](const std::filesystem::path& file, const std::string&) -> std::shared_ptr<Asset> {
      const std::string ext = file.extension().string();
      // Only an exact ".wav" goes to the WAV decoder; any other spelling is read as Ogg.
      return ext == ".wav" ? DecodeWav(file.string()) : DecodeOgg(file.string());
    },
    {.workerSafe = true});
}  // namespace

}  // namespace Engine
