/*
 * Checks which voices the mixer holds, for how long they play and what samples it makes of them,
 * without a sound card. Sources start voices, World::Step moves their clocks, and the tests read
 * the result from ActiveVoices and PlayLog; the mixing tests skip the sources and call Play and
 * Render on the mixer directly. The WAV tests write their own files to a temporary directory and
 * compare what the decoder returns. World and mixer state is shared, so the fixture resets the
 * World around each test, and the mixing tests reset the mixer between their parts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/audio/audio_source.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/core/world.h"
#include "engine/resources/resources.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

// A mono clip in which each sample has the same value, so a mixed sample is simply that value
// times the volume wherever the voice stands. At the default rate, 2 s make 2000 samples.
std::shared_ptr<AudioClip> Constant(const char* name, float value, float seconds, int rate = 1000) {
  return AudioClip::Create(name, 1, rate, std::vector<float>(static_cast<size_t>(seconds * rate), value));
}

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Reset();
    Time::SetMaximumDeltaTime(10);
  }
  void TearDown() override { World::Reset(); }
  static AudioSource* Source(const char* name = "speaker") {
    auto* s = World::CreateObject(name)->AddComponent<AudioSource>();
    return s;
  }
};

TEST_F(AudioTest, NullDeviceTracksWhatPlaysAndForHowLong) {
  ASSERT_FALSE(AudioMixer::UsingDevice());  // tests never get a sound card
  auto* music = Source("music");
  music->clip = Constant("MainBGM", 0.1f, 2);
  music->loop = true;
  music->Play();
  auto* effects = Source("effects");
  effects->PlayOneShot(Constant("Click", 0.2f, 0.5f));
  effects->PlayOneShot(Constant("O", 0.2f, 1), 1.5f);
  // The two one-shots share a source and still play side by side: one does not replace the other.
  EXPECT_EQ(AudioMixer::ActiveVoices().size(), 3u);

  World::Step(0.25f);
  World::Step(0.5f);  // 0.75 s: the click is over, the music and "O" go on
  auto voices = AudioMixer::ActiveVoices();
  ASSERT_EQ(voices.size(), 2u);
  // Voices are listed in the order they were started, with the finished click taken out.
  EXPECT_EQ(voices[0].clip, "MainBGM");
  EXPECT_NEAR(voices[0].time, 0.75f, 1e-4);
  EXPECT_EQ(voices[1].clip, "O");
  EXPECT_FLOAT_EQ(voices[1].volume, 1.5f);

  // The music is at 2.25 - 2 = 0.25 s of its second pass, and the 1 s one-shot has ended as well.
  World::Step(1.5f);  // 2.25 s: the loop wrapped
  EXPECT_TRUE(music->isPlaying());
  EXPECT_NEAR(music->time(), 0.25f, 1e-4);
  EXPECT_FALSE(effects->isPlaying());  // one-shots are not the main voice

  // The log keeps voices that have ended. Its playedSeconds goes on counting over the loop, 2.25
  // s, where time() wraps to 0.25 s.
  auto log = AudioMixer::PlayLog();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].clip, "Click");
  EXPECT_TRUE(log[1].finished);
  EXPECT_NEAR(log[1].playedSeconds, 0.5, 1e-6);
  EXPECT_NEAR(log[0].playedSeconds, 2.25, 1e-6);
}

TEST_F(AudioTest, PitchPauseStopAndInactiveObjects) {
  auto* s = Source();
  s->clip = Constant("Walk", 0.5f, 1);
  s->pitch = 2;
  s->Play();
  World::Step(0.25f);
  EXPECT_NEAR(s->time(), 0.5f, 1e-4);  // twice as fast
  s->Pause();
  // A paused voice keeps its place however long the pause: a whole second passes and the time
  // stays at 0.5 s.
  World::Step(1);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.5f, 1e-4);
  s->UnPause();
  // 0.5 + 0.2 * 2 = 0.9 s, still inside the clip of 1 s.
  World::Step(0.2f);
  EXPECT_TRUE(s->isPlaying());
  World::Step(0.1f);  // 0.5 + 0.3 * 2 = 1.1 s: past the end
  EXPECT_FALSE(s->isPlaying());

  s->pitch = 1;
  s->Play();
  s->PlayOneShot(Constant("X", 0.1f, 5));
  s->Owner()->SetActive(false);  // an inactive object falls silent
  EXPECT_TRUE(AudioMixer::ActiveVoices().empty());
  s->Owner()->SetActive(true);
  s->Play();
  s->PlayOneShot(Constant("X", 0.1f, 5));
  // Stop ends the one-shots of the source too, not just its main voice. The one-shot was started
  // last, so its log entry is the one at the back.
  s->Stop();
  EXPECT_TRUE(AudioMixer::ActiveVoices().empty());
  EXPECT_TRUE(AudioMixer::PlayLog().back().stopped);
}

TEST_F(AudioTest, MixingSumsResamplesAndScales) {
  // Two voices at once, each with its own volume; the sum is what the card gets.
  AudioMixer::Play(Constant("a", 0.25f, 1, 100), VoiceParams{1, 1, 1, false, 0});
  AudioMixer::Play(Constant("b", 0.5f, 1, 100), VoiceParams{0.5f, 1, 1, false, 0});
  std::vector<float> out(20);
  // 10 frames of 2 channels fill the 20 floats. Each is 0.25 * 1 + 0.5 * 0.5 = 0.5, the mono clips
  // going to both channels alike.
  AudioMixer::Render(out.data(), 10, 2, 100);
  for (float v : out) EXPECT_NEAR(v, 0.5f, 1e-6);
  AudioMixer::Reset();

  // A ramp at half the output rate is interpolated between its samples; pitch 2 skips ahead.
  auto ramp = AudioClip::Create("ramp", 1, 50, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  AudioMixer::Play(ramp, VoiceParams{0.1f, 1, 1, false, 0});
  AudioMixer::Play(ramp, VoiceParams{0.01f, 1, 2, false, 0});
  std::vector<float> mono(6);
  AudioMixer::Render(mono.data(), 6, 1, 100);
  // Each output frame moves the first voice by 50 / 100 = 0.5 of a sample and the second, at pitch
  // 2, by a whole one. Frame 1 is therefore 0.5 * 0.1 + 1 * 0.01 = 0.06.
  const float expected[] = {0, 0.05f + 0.01f, 0.1f + 0.02f, 0.15f + 0.03f, 0.2f + 0.04f, 0.25f + 0.05f};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(mono[i], expected[i], 1e-5) << i;

  // Loud sums are clipped, never wrapped.
  AudioMixer::Reset();
  // At volume 1 four voices of 0.9 add up to 3.6, far above the limit of 1.
  for (int i = 0; i < 4; ++i) AudioMixer::Play(Constant("loud", 0.9f, 1, 100), VoiceParams{});
  AudioMixer::Render(mono.data(), 6, 1, 100);
  EXPECT_EQ(mono[0], 1.0f);
}

TEST_F(AudioTest, SpatialSourcesFadeWithDistance) {
  auto* ears = World::CreateObject("ears")->AddComponent<AudioListener>();
  (void)ears;
  auto* s = Source();
  s->spatialBlend = 1;
  s->minDistance = 2;
  s->maxDistance = 8;
  s->clip = Constant("Env", 0.1f, 10);
  s->loop = true;
  s->Play();
  // Full volume up to minDistance, then minDistance / distance: 2 / 4 = 0.5 and 2 / 8 = 0.25. Past
  // maxDistance the volume stays at its last value instead of falling to 0.
  struct Case {
    float distance, volume;
  } cases[] = {{1, 1}, {2, 1}, {4, 0.5f}, {8, 0.25f}, {100, 0.25f}};
  for (auto& c : cases) {
    s->GetTransform()->SetPosition({c.distance, 0, 0});
    // The volume is read after a step, so that the mixer has taken up the new position.
    World::Step(0.01f);
    EXPECT_NEAR(AudioMixer::ActiveVoices().at(0).volume, c.volume, 1e-5) << c.distance;
  }
}

// A 16-bit mono WAV with the given samples.
std::string Wav(const std::vector<int16_t>& samples, int rate) {
  // Copies the bytes as they lie in memory, which gives the order a WAV needs on a little-endian
  // machine.
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  std::string data(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
  // The size after "RIFF" leaves out the first 8 bytes: 4 for "WAVE", 24 for the format chunk and
  // 8 for the data header make 36, plus the samples.
  return "RIFF" + u32(36 + static_cast<uint32_t>(data.size())) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) +
         u32(rate) + u32(rate * 2) + u16(2) + u16(16) + "data" + u32(static_cast<uint32_t>(data.size())) + data;
}

// A WAV of `frames` frames of noise in the given sample format (1 = PCM, 3 = float).
std::string NoiseWav(int tag, int bits, int channels, int frames, int rate) {
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  std::string data;
  // A fixed start makes the same noise on each run, so a failure can be repeated.
  uint32_t seed = 12345;
  for (int i = 0; i < frames * channels; ++i) {
    seed = seed * 1664525u + 1013904223u;
    if (tag == 3) {
      // Dividing the signed value by 2^31 brings it into the range -1 to 1.
      const float f = static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
      data.append(reinterpret_cast<const char*>(&f), 4);
    } else {
      // Takes the high bytes of the little-endian seed, for 16 bits the last two of four, since
      // the low bits of such a generator repeat after short periods.
      data.append(reinterpret_cast<const char*>(&seed) + (4 - bits / 8), bits / 8);
    }
  }
  // Bytes per frame, 2 * 16 / 8 = 4 for 16-bit stereo. The RIFF size below adds "WAVE" (4), the
  // format chunk (24), the LIST chunk (12) and the data header (8).
  const int align = channels * bits / 8;
  // A chunk of another kind before the samples, as editors leave them.
  return "RIFF" + u32(4 + 24 + 12 + 8 + static_cast<uint32_t>(data.size())) + "WAVE" + "fmt " + u32(16) + u16(tag) +
         u16(channels) + u32(rate) + u32(rate * align) + u16(align) + u16(bits) + "LIST" + u32(4) + "INFO" + "data" +
         u32(static_cast<uint32_t>(data.size())) + data;
}

// Long music is read from its file as it plays; what the mixer makes of it, looped and at
// another pitch, is exactly what it makes of the same file decoded whole.
TEST_F(AudioTest, StreamedWavClipsPlayAsTheWholeDecodedOnes) {
  const fs::path dir = fs::temp_directory_path() / ("mb_stream_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  struct Format {
    int tag, bits, channels;
  } formats[] = {{1, 16, 2}, {1, 8, 1}, {1, 32, 2}, {3, 32, 1}};
  const int frames = 3 * AudioClip::kStreamBlockFrames + 123;  // blocks and a short last one
  for (const Format& f : formats) {
    SCOPED_TRACE(testing::Message() << "format " << f.tag << ", " << f.bits << " bits, " << f.channels << " channels");
    const fs::path file = dir / "music.wav";
    std::ofstream(file, std::ios::binary) << NoiseWav(f.tag, f.bits, f.channels, frames, 22050);
    // The second argument is the size above which a clip is streamed: SIZE_MAX keeps this one
    // whole, 0 streams the next.
    auto whole = DecodeWav(file.string(), SIZE_MAX);
    auto streamed = DecodeWav(file.string(), 0);
    ASSERT_TRUE(whole && streamed);
    ASSERT_FALSE(whole->Streamed());
    ASSERT_TRUE(streamed->Streamed());
    // A streamed clip holds no sample array, so its samples must be read through Frame.
    EXPECT_TRUE(streamed->Data().empty());
    ASSERT_EQ(streamed->Samples(), whole->Samples());
    ASSERT_EQ(streamed->Channels(), whole->Channels());
    EXPECT_EQ(streamed->Frequency(), 22050);
    EXPECT_EQ(streamed->Name(), "music");
    // Read backwards, so that every block is read again from the file.
    for (int i = frames - 1; i >= 0; --i)
      for (int c = 0; c < f.channels; ++c)
        ASSERT_EQ(streamed->Frame(i)[c], whole->Data()[static_cast<size_t>(i) * f.channels + c]) << i;
    std::vector<float> mixed[2];
    for (int pass = 0; pass < 2; ++pass) {
      AudioMixer::Reset();
      AudioMixer::Play(pass ? streamed : whole, VoiceParams{0.8f, 1, 1.37f, true, 0.05f});
      mixed[pass].resize(2 * 40000);
      // Rendering in 40 pieces makes the voice carry its fractional position from one call to the
      // next.
      for (int at = 0; at < 40000; at += 1000) AudioMixer::Render(mixed[pass].data() + 2 * at, 1000, 2, 44100);
    }
    // Compared without a tolerance: both ways must give the very same floats.
    EXPECT_EQ(mixed[0], mixed[1]);
    EXPECT_EQ(AudioMixer::ActiveVoices().size(), 1u);  // still looping
    // The next format writes music.wav anew, so the voice reading from it is dropped first.
    AudioMixer::Reset();
  }
  // What is not plain PCM or float is decoded whole by SDL, however long.
  const fs::path odd = dir / "odd.wav";
  std::ofstream(odd, std::ios::binary) << NoiseWav(1, 24, 1, 1000, 8000);
  auto decoded = DecodeWav(odd.string(), 0);
  ASSERT_TRUE(decoded);
  EXPECT_FALSE(decoded->Streamed());
  EXPECT_EQ(decoded->Samples(), 1000);
  fs::remove_all(dir);
}

TEST_F(AudioTest, ClipsLoadFromResourcesAndBrokenFilesAreErrors) {
  const fs::path root = fs::temp_directory_path() / ("mb_audio_" + std::to_string(::getpid()));
  fs::create_directories(root / "Resources/Sound/Effect");
  // Samples are scaled by 1 / 32768, so 16384 comes back as 0.5.
  std::ofstream(root / "Resources/Sound/Effect/Click.wav", std::ios::binary) << Wav({0, 16384, -16384, 32767}, 8000);
  // Starts like a WAV but has no format or data chunk.
  std::ofstream(root / "Resources/Sound/Effect/Broken.wav", std::ios::binary) << "RIFF....WAVEjunk";
  std::ofstream(root / "Resources/Sound/Effect/Noise.ogg", std::ios::binary) << "OggS but not really";
  Paths::SetAssetRoot(root);

  auto click = Resources::Load<AudioClip>("Sound/Effect/Click");
  ASSERT_TRUE(click);
  EXPECT_EQ(click->Frequency(), 8000);
  EXPECT_EQ(click->Samples(), 4);
  EXPECT_NEAR(click->Data()[1], 0.5f, 1e-4);
  EXPECT_EQ(click->path, "Sound/Effect/Click");

  LogCapture log;
  EXPECT_FALSE(Resources::Load<AudioClip>("Sound/Effect/Broken"));
  EXPECT_FALSE(Resources::Load<AudioClip>("Sound/Effect/Noise"));
  EXPECT_FALSE(Resources::Load<AudioClip>("Sound/Effect/Missing"));
  // Three loads fail but two errors are expected: for the files that exist and cannot be decoded,
  // not for the name without a file.
  EXPECT_EQ(log.Count(LogLevel::Error), 2);
  EXPECT_TRUE(log.Contains("Sound/Effect/Noise"));
  Paths::Reset();
  fs::remove_all(root);
}

}  // namespace
