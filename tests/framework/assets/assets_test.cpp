// The resource cache, the asset manager, the sound manager on the null audio back end, and file
// round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/audio/audio_mixer.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/resources/resources.h"
#include "engine/scene_io/scene_files.h"
#include "framework/assets/k_asset.h"
#include "framework/assets/k_file.h"
#include "framework/assets/k_sound_manager.h"
#include "framework/assets/resource_manager.h"
#include "framework/core/k_event_handler.h"
#include "tests/framework/support/frame_helpers.h"

namespace fs = std::filesystem;

namespace Kavo::Test {
namespace {

// A short mono 16-bit WAV file.
void WriteWav(const fs::path& file, float seconds) {
  // The folder is created first because an output stream does not create folders. The clip's
  // length in samples is seconds times 8000, so 5 s gives 40000 samples and 80000 bytes of data.
  fs::create_directories(file.parent_path());
  const int rate = 8000;
  const int frames = static_cast<int>(seconds * rate);
  std::vector<std::int16_t> samples(frames);
  for (int i = 0; i < frames; ++i) samples[i] = static_cast<std::int16_t>(8000 * std::sin(i * 0.05));
  std::ofstream out(file, std::ios::binary);
  // Both helpers write the integer's bytes in host order, which matches the little-endian fields
  // of RIFF on a little-endian machine.
  auto put32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const std::uint32_t data = frames * 2;
  out.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data header make 36, plus the samples. A 5 s clip gives 80036.
  put32(36 + data);
  out.write("WAVEfmt ", 8);
  // The format chunk has 16 bytes: PCM, one channel, the sample rate, bytes per second (8000 * 2 =
  // 16000), 2 bytes per frame and 16 bits per sample. A change of channels or sample width has to
  // be carried through all of these and the data size.
  put32(16);
  put16(1);
  put16(1);
  put32(rate);
  put32(rate * 2);
  put16(2);
  put16(16);
  out.write("data", 4);
  put32(data);
  out.write(reinterpret_cast<const char*>(samples.data()), data);
}

// Binary mode keeps newlines as given. The stream is a temporary, so the file is flushed and
// closed when the statement ends and can be read right after.
void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

}  // namespace

// Gives each test a private overlay folder from which resources are loaded, so a test can add a
// clip or template by writing a file below Resources.
class AssetsTest : public FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    // The process id keeps test processes running side by side apart; remove_all then clears what
    // an earlier process with the same id may have left.
    _overlay = fs::path(::testing::TempDir()) / ("kavo-assets-" + std::to_string(::getpid()));
    fs::remove_all(_overlay);
    fs::create_directories(_overlay / "Resources");
    Engine::Paths::SetOverlayRoot(_overlay);
    // A small template: a root with one child.
    WriteText(_overlay / "Resources/04. Prefab/Badge.json",
              R"({"objects": [{"name": "Badge", "id": 1, "children": [{"name": "Icon", "id": 2}]}]})");
  }
  void TearDown() override {
    // The overlay root is reset before its folder is deleted, so that lookups don't go to a folder
    // that is gone.
    Engine::Paths::SetOverlayRoot({});
    fs::remove_all(_overlay);
    FrameworkFixture::TearDown();
  }
  fs::path _overlay;
  Engine::LogCapture log;
};

// ---- resource cache ---------------------------------------------------------------------------

TEST_F(AssetsTest, ResourceCacheServesHitsAndForgetsOnLowMemory) {
  const std::string path = "01. Texture/PuzzleBlock/Block2";
  // The counter may already have advanced, so the test compares with this starting value instead
  // of zero. Two loads of one path may add just one file read.
  const int reads = Engine::Resources::FileLoadCount();
  auto first = ResourceManager::LoadSprite(path);
  ASSERT_TRUE(first);
  EXPECT_EQ(ResourceManager::LoadSprite(path), first);
  EXPECT_EQ(Engine::Resources::FileLoadCount(), reads + 1);
  EXPECT_TRUE(ResourceManager::IsCachedSprite(path));

  // The notice purges at once; unloading finishes at the next frame's drain.
  first.reset();
  Engine::Resources::RaiseLowMemory();
  EXPECT_TRUE(ResourceManager::IsCalledLowMemory);
  EXPECT_EQ(ResourceManager::CachedCount(), 0);
  EXPECT_FALSE(ResourceManager::IsCachedSprite(path));
  // This request arrives while IsCalledLowMemory is still set. It must not be done at once, yet it
  // has to finish after the next frame clears the flag, and it puts the sprite back in the cache.
  auto waiting = ResourceManager::LoadAsyncSprite(path);
  EXPECT_FALSE(waiting.IsDone());
  StepFrames(1);
  EXPECT_FALSE(ResourceManager::IsCalledLowMemory);
  // Stepping ends at a limit as well, so the assertion keeps Result() from being read on an
  // unfinished task.
  ASSERT_TRUE(StepUntil([&] { return waiting.IsDone(); }, 2000));
  EXPECT_TRUE(waiting.Result());
  EXPECT_TRUE(ResourceManager::IsCachedSprite(path));
}

TEST_F(AssetsTest, ResourceCacheMissesAreLoggedEveryTimeAndNeverCached) {
  // load returns true when the loader gave nothing; line and level are what the log must then
  // hold.
  struct Miss {
    std::function<bool()> load;
    std::string line;
    Engine::LogLevel level;
  };
  // The template rows also pin down how a name becomes a path. The part before the first
  // underscore is the folder, so "Orc_Big_1" is looked up under Orc, and a unit name such as
  // "Fire" serves as both folder and file. GUI names need exactly one underscore: "Shop" has none
  // and "A_B_C" has two, so both are rejected before any path is built. Only the LoadSceneObject
  // row expects a warning.
  const Miss misses[] = {
      {[] { return !ResourceManager::LoadSprite("01. Texture/None"); }, "01. Texture/None is not find (Sprite)", Engine::LogLevel::Info},
      {[] { return !ResourceManager::LoadTexture("01. Texture/None"); }, "01. Texture/None is not find (Texture)", Engine::LogLevel::Info},
      {[] { return !ResourceManager::LoadMaterial("Mat/None"); }, "Mat/None is not find (Material)", Engine::LogLevel::Info},
      {[] { return !ResourceManager::LoadSceneObject("04. Prefab/None"); }, "04. Prefab/None is not find (GameObject)", Engine::LogLevel::Warning},
      {[] { return !ResourceManager::LoadTemplate_GUI("Shop_Main"); }, "GUI/Prefabs/Shop/Shop_Main is not find (GameObject)", Engine::LogLevel::Info},
      {[] { return !ResourceManager::LoadTemplate_Unit("Fire"); }, "EffectPrefab/3. Unit/Fire/Fire is not find (GameObject)", Engine::LogLevel::Info},
      {[] { return !ResourceManager::LoadTemplate_Enemy("Orc_Big_1"); }, "EffectPrefab/4. Enemy/Orc/Orc_Big_1 is not find (GameObject)", Engine::LogLevel::Info},
      {[] { return !ResourceManager::LoadTemplate_GUI("Shop"); }, "It's wrong prefab Name!!", Engine::LogLevel::Info},
      {[] { return !ResourceManager::LoadTemplate_GUI("A_B_C"); }, "It's wrong prefab Name!!", Engine::LogLevel::Info},
  };
  for (const auto& m : misses) {
    // The last two rows share one message, so without clearing the final row would count 4 lines
    // instead of 2.
    log.Clear();
    EXPECT_TRUE(m.load()) << m.line;
    EXPECT_TRUE(m.load()) << m.line;
    int count = 0;
    for (const auto& l : log.Lines()) count += l.text.find(m.line) != std::string::npos && l.level == m.level;
    EXPECT_EQ(count, 2) << m.line;
  }
  // Eighteen failed calls, two for each of nine rows, have left no entry.
  EXPECT_EQ(ResourceManager::CachedCount(), 0);

  Engine::SceneObject* parent = Engine::World::CreateObject("Board");
  Engine::SceneObject* badge = ResourceManager::CreateSceneObject("04. Prefab/Badge", parent->GetTransform());
  ASSERT_TRUE(badge);
  EXPECT_EQ(badge->Parent(), parent);
  EXPECT_TRUE(badge->FindChild("Icon"));
  EXPECT_EQ(ResourceManager::CreateSceneObject("04. Prefab/None", parent->GetTransform()), nullptr);
}

// ---- asset manager ----------------------------------------------------------------------------

TEST_F(AssetsTest, AssetManagerCachesLoadsAndInstantiates) {
  EXPECT_EQ(KAssetManager::DefaultAssetType(), eAssetType::EngineResources);
  // The second call asks for the same path under another type and gets the first record, type
  // unchanged: the path decides the hit, and the type passed later is ignored.
  auto a = KAssetManager::GetAsset(eAssetType::EngineResources, "04. Prefab/Badge", true);
  auto b = KAssetManager::GetAsset(eAssetType::Text, "04. Prefab/Badge", true);
  EXPECT_EQ(a, b);
  EXPECT_EQ(b->AssetType(), eAssetType::EngineResources);
  // Releasing the path leaves the entry cached here; ReleaseCachingAssets further down is what
  // drops it.
  KAssetManager::ReleaseAsset("04. Prefab/Badge");
  EXPECT_TRUE(KAssetManager::IsCached("04. Prefab/Badge"));

  // Counts load announcements, not clones, which is how the test tells a shared asset from a new
  // load.
  int announced = 0;
  KEventHandler::RegisterEvent(KEvents::OnSceneObjectAssetLoaded, [&](std::shared_ptr<Engine::Asset>) { ++announced; });
  auto first = KAssetManager::InstantiateAsync<Engine::SceneObject>("04. Prefab/Badge", {1, 2, 3}, Engine::Quat(1, 0, 0, 0), nullptr, true);
  auto clone = AwaitTask(first);
  ASSERT_TRUE(clone);
  EXPECT_EQ(clone->Name(), "Badge");
  EXPECT_EQ(clone->GetTransform()->Position(), Engine::Vec3(1, 2, 3));
  EXPECT_EQ(announced, 1);
  // The second shares the loaded asset and only clones.
  EXPECT_TRUE(AwaitTask(KAssetManager::InstantiateAsync<Engine::SceneObject>("04. Prefab/Badge", {0, 0, 0}, Engine::Quat(1, 0, 0, 0), nullptr, true)));
  EXPECT_EQ(announced, 1);
  // Asking for a component type returns that component of the clone, so its owner is the new
  // Badge.
  EXPECT_EQ(AwaitTask(KAssetManager::InstantiateAsync<Engine::Transform>("04. Prefab/Badge"))->Owner()->Name(), "Badge");

  // Missing resources: null, still announced; wrong kinds: an invalid cast.
  EXPECT_EQ(AwaitTask(KAssetManager::InstantiateAsync("04. Prefab/None")), nullptr);
  // The count was 1 before the Transform request and the failed one; each of them announced once.
  EXPECT_EQ(announced, 3);
  EXPECT_EQ(KAssetManager::Instantiate(eAssetType::EngineResources, "", {0, 0, 0}, Engine::Quat(1, 0, 0, 0), nullptr), nullptr);
  // The three loads separate the outcomes: a template asked for as a sprite throws, a real sprite
  // loads, and the same sprite path under the addressable type gives null without throwing.
  EXPECT_THROW(KAssetManager::Load<Engine::Sprite>("04. Prefab/Badge", false), KInvalidCastException);
  EXPECT_TRUE(KAssetManager::Load<Engine::Sprite>("01. Texture/PuzzleBlock/Block0", false));
  EXPECT_EQ(KAssetManager::Load<Engine::Sprite>(eAssetType::AddressableAsset, "01. Texture/PuzzleBlock/Block0", false), nullptr);

  KAssetManager::ReleaseCachingAssets();
  EXPECT_FALSE(KAssetManager::IsCached("04. Prefab/Badge"));

  // No list at all completes at once, while a list needs one frame. The percentage stays 0 even
  // after that.
  auto none = KAssetManager::DownloadAllAssets(std::nullopt);
  EXPECT_TRUE(none.IsDone());
  auto some = KAssetManager::DownloadAllAssets(std::vector<std::string>{"a"});
  EXPECT_FALSE(some.IsDone());
  StepFrames(1);
  EXPECT_TRUE(some.IsDone());
  EXPECT_EQ(KAssetManager::GetDownloadPercent(), 0);
}

// ---- sound manager ----------------------------------------------------------------------------

class SoundTest : public AssetsTest {
 protected:
  // Tests call this themselves, not SetUp, so that they can write clips into the overlay before
  // the manager exists.
  KSoundManager* MakeManager() {
    return Engine::World::CreateObject("Sound")->AddComponent<KSoundManager>();
  }
};

TEST_F(SoundTest, MusicStartsAndCrossFades) {
  WriteWav(_overlay / "Resources/Sound/BGM/Second.wav", 5);
  KSoundManager* sound = MakeManager();
  EXPECT_EQ(KSoundManager::Instance(), sound);
  // Creating the manager is enough to start the main track, looping at volume 0.5; no play call is
  // made.
  ASSERT_TRUE(sound->BgmAudio()->IsPlaying());
  EXPECT_EQ(sound->BgmAudio()->clip->path, "Sound/BGM/MainBGM");
  EXPECT_FLOAT_EQ(sound->BgmAudio()->volume, 0.5f);
  EXPECT_TRUE(sound->BgmAudio()->loop);

  StepFrames(2, 0.1f);
  // The sources swap roles in this call: BgmAudio() now returns the incoming track and BgmAudio2()
  // the outgoing one.
  sound->PlayBGM("Second", true, true);
  struct Sample {
    int frames;
    float newVolume, oldVolume;
    bool oldPlaying;
  };
  // 0.5 per second up and down, from 0.1 and 0.5; the fade ends at 0.5 after 0.8 s.
  const Sample samples[] = {{0, 0.1f, 0.5f, true}, {4, 0.3f, 0.3f, true}, {8, 0.5f, 0.1f, false}};
  int done = 0;
  // Sample frames count from the start of the fade, so each round steps only the difference: 0, 4
  // and 4 frames. The old track stops at 0.1, not at silence, because the fade ends as soon as the
  // new one reaches 0.5.
  for (const auto& s : samples) {
    StepFrames(s.frames - done, 0.1f);
    done = s.frames;
    EXPECT_NEAR(sound->BgmAudio()->volume, s.newVolume, 1e-4) << s.frames;
    EXPECT_NEAR(sound->BgmAudio2()->volume, s.oldVolume, 1e-4) << s.frames;
    EXPECT_EQ(sound->BgmAudio2()->IsPlaying(), s.oldPlaying) << s.frames;
  }
  EXPECT_EQ(sound->BgmAudio2()->clip->path, "Sound/BGM/MainBGM");
  EXPECT_FALSE(sound->IsCrossFading());

  // The same track again does nothing; after a stop it starts again.
  sound->PlayBGM("Second", false, false);
  // The repeated call passed false for both flags, yet loop is still set, so it left the running
  // source untouched.
  EXPECT_TRUE(sound->BgmAudio()->loop);
  sound->StopBGM();
  EXPECT_FALSE(sound->BgmAudio()->IsPlaying());
  sound->PlayBGM("Second", false, false);
  EXPECT_TRUE(sound->BgmAudio()->IsPlaying());
  // An unknown track must not replace the current name, even with a cross-fade requested.
  sound->PlayBGM("NoSuchTrack", true, true);
  EXPECT_EQ(sound->CurrentBgmName(), "Second");
}

TEST_F(SoundTest, EffectsAndEnvironmentChannels) {
  KSoundManager* sound = MakeManager();
  struct Effect {
    const char* name;
    float scale, pitch;
  };
  // The expected volume is the base 0.5 times the scale: 0.5, 0.75 and 0.95.
  for (const Effect& e : {Effect{"Click", 1, 1}, Effect{"O", 1.5f, 1}, Effect{"X", 1.9f, 1.2f}}) {
    ASSERT_TRUE(sound->PlayEffect2(e.name, e.scale, e.pitch)) << e.name;
    EXPECT_NEAR(sound->EffectAudio()->volume, 0.5f * e.scale, 1e-5) << e.name;
    EXPECT_FLOAT_EQ(sound->EffectAudio()->pitch, e.pitch) << e.name;
  }
  EXPECT_EQ(sound->PlayEffect2("Missing", 1, 1), nullptr);

  sound->_volume(0.2f);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(sound->EnvAudio(i)->volume, 0.2f);
  EXPECT_FLOAT_EQ(sound->BgmAudio()->volume, 0.2f);
  // The base volume goes back to 0.5 because the environment checks below are worked out from it.
  sound->_volume(0.5f);

  // The third environment channel plays once at its scale, then every 5 s at full scale.
  ASSERT_TRUE(sound->PlayEnvBGM3("Birds", 5, 0.5f));
  // Base 0.5 times scale 0.5. The source doesn't loop, since the repeats come from the manager's
  // timer.
  EXPECT_FLOAT_EQ(sound->EnvAudio(2)->volume, 0.25f);
  EXPECT_FALSE(sound->EnvAudio(2)->loop);
  // Counts starts in the mixer's play log, which still shows a start after the clip has ended.
  auto birdsStarts = [] {
    int n = 0;
    for (const auto& r : Engine::AudioMixer::PlayLog()) n += r.clip.find("Birds") != std::string::npos;
    return n;
  };
  EXPECT_EQ(birdsStarts(), 1);
  // 48 frames make 4.8 s, just short of the 5 s interval, and 4 more make 5.2 s. The margin on
  // both sides absorbs rounding in the summed frame times.
  StepFrames(48, 0.1f);
  EXPECT_EQ(birdsStarts(), 1);
  StepFrames(4, 0.1f);
  EXPECT_EQ(birdsStarts(), 2);
  EXPECT_FLOAT_EQ(sound->EnvAudio(2)->volume, 0.5f);
  // Another 6 s brings the total to 11.2 s, past the 10 s at which a third start would fall, so an
  // unchanged count shows that the timer stopped too.
  sound->StopEnvBGM();
  StepFrames(60, 0.1f);
  EXPECT_EQ(birdsStarts(), 2);

  ASSERT_TRUE(sound->PlayEnvBGM("Birds", 1));
  EXPECT_TRUE(sound->EnvAudio(0)->loop);
}

TEST_F(SoundTest, AsyncEffectsLoadAndAFailureLeavesNoEntry) {
  KSoundManager* sound = MakeManager();
  auto click = sound->PlayEffectAsync("Click", 1, 0);
  EXPECT_TRUE(AwaitTask(click));
  auto missing = sound->PlayEffectAsync("Later", 1, 0);
  EXPECT_EQ(AwaitTask(missing), nullptr);
  // The clip appears afterwards: the failed attempt did not leave an empty entry behind.
  WriteWav(_overlay / "Resources/Sound/Effect/Later.wav", 0.2f);
  EXPECT_TRUE(sound->PlayEffect2("Later", 1, 1));
}

// ---- files ------------------------------------------------------------------------------------

Engine::Task<void> ReadThenNoteThread(std::string path, bool* onMain) {
  // The path is taken by value so that the coroutine holds its own copy across the suspension.
  // onMain is a plain pointer, so its target must outlive the task; the caller awaits the task
  // before reading it.
  Engine::Task<std::optional<std::string>> read = KFile::ReadAllTextAsync(path, true);
  // Task and awaiter are named locals, so both live in the coroutine's frame until the read has
  // resumed it.
  auto awaiter = read.operator co_await();
  co_await awaiter;
  *onMain = Engine::MainThread::IsMainThread();
}

class FileTest : public FrameworkFixture {
 protected:
  void SetUp() override {
    FrameworkFixture::SetUp();
    // Each process works in its own folder, emptied first, so the file count in the round-trip
    // test starts from nothing.
    dir = fs::path(::testing::TempDir()) / ("kavo-files-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    fs::remove_all(dir);
    FrameworkFixture::TearDown();
  }
  std::string P(const std::string& name) const { return (dir / name).string(); }
  fs::path dir;
};

TEST_F(FileTest, WholeFileRoundTripsSyncAndAsync) {
  // The cases cover an empty file, ASCII, multi-byte UTF-8 with a newline, and an embedded nul.
  // The last needs its explicit length of 10, because a string built from the literal alone would
  // end after "nul".
  const std::string texts[] = {"", "plain", "별 세 개\n두 번째 줄", std::string("nul\0inside", 10)};
  for (const auto& t : texts) {
    KFile::WriteAllText(P("a.txt"), t);
    EXPECT_EQ(KFile::ReadAllText(P("a.txt")), t);
    AwaitTask(KFile::WriteAllTextAsync(P("b.txt"), t, true));
    EXPECT_EQ(AwaitTask(KFile::ReadAllTextAsync(P("b.txt"), true)), t);
  }
  // 70000 bytes don't fit a 16-bit length or a 64 KiB buffer. Since 7 is odd, i * 7 runs through
  // all 256 byte values before repeating, so misplaced pieces show up.
  std::vector<std::uint8_t> bytes(70000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  KFile::WriteAllBytes(P("c.bin"), bytes);
  EXPECT_EQ(KFile::ReadAllBytes(P("c.bin")), bytes);
  AwaitTask(KFile::WriteAllBytesAsync(P("d.bin"), bytes, false));
  EXPECT_EQ(AwaitTask(KFile::ReadAllBytesAsync(P("d.bin"), false)), bytes);

  // Replacing leaves no temporary files behind.
  KFile::WriteAllText(P("a.txt"), "replaced");
  int files = 0;
  for (auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  // The four are a.txt, b.txt, c.bin and d.bin; a leftover temporary file would make five.
  EXPECT_EQ(files, 4);

  // The main-thread form continues on the main thread.
  bool onMain = false;
  AwaitTask(ReadThenNoteThread(P("a.txt"), &onMain));
  EXPECT_TRUE(onMain);
}

TEST_F(FileTest, MissingFilesAndFolders) {
  // A read of an absent file is already done on return and yields nullopt, whereas the synchronous
  // read below throws.
  auto missing = KFile::ReadAllTextAsync(P("none.txt"), true);
  ASSERT_TRUE(missing.IsDone());
  EXPECT_EQ(missing.Result(), std::nullopt);
  EXPECT_EQ(AwaitTask(KFile::ReadAllBytesAsync(P("none.bin"), false)), std::nullopt);
  EXPECT_THROW(KFile::ReadAllText(P("none.txt")), KFileError);
  EXPECT_THROW(KFile::WriteAllText(P("no/folder/x.txt"), "x"), KFileError);
  auto failed = KFile::WriteAllTextAsync(P("no/folder/x.txt"), "x", true);
  // Stepping to completion first shows that the failed write does finish; its error comes out only
  // when Result() is called.
  EXPECT_TRUE(StepUntil([&] { return failed.IsDone(); }));
  EXPECT_THROW(failed.Result(), KFileError);
  // Reading through a callback throws for an absent file, while opening one returns null, so
  // callers of OpenBinary have to check the pointer.
  EXPECT_THROW(KFile::ReadAllBinaryDatas(P("none.dat"), [](const KBinaryFormatter&, KBinaryReader&) {}), KFileError);
  EXPECT_EQ(KFile::OpenBinary(P("none.dat"), true), nullptr);
}

TEST_F(FileTest, OpenFilesReadWriteAndLock) {
  // The old text is there to prove that opening for writing empties the file at once, before
  // anything is written.
  KFile::WriteAllText(P("save.dat"), "old contents that must go");
  {
    auto w = KFile::OpenBinary(P("save.dat"), false);
    ASSERT_TRUE(w);
    EXPECT_EQ(fs::file_size(P("save.dat")), 0u);
    EXPECT_EQ(KFile::OpenBinary(P("save.dat"), true), nullptr);  // held by the writer
    w->BinaryWriter()->Write(std::int32_t{42});
    w->BinaryWriter()->Write(std::string("별"));
    w->Close();
    // Closing twice must be harmless, and the writer is gone afterwards. The close also lets the
    // reader below open the file.
    w->Close();
    EXPECT_EQ(w->BinaryWriter(), nullptr);
  }
  auto r = KFile::OpenBinary(P("save.dat"), true);
  ASSERT_TRUE(r);
  // Values carry no names, so they are read back in the order they were written: the integer, then
  // the string.
  EXPECT_EQ(r->BinaryReader()->ReadInt32(), 42);
  EXPECT_EQ(r->BinaryReader()->ReadString(), "별");
  r->Dispose();
  r->Dispose();
  EXPECT_TRUE(r->IsDisposed());

  // OpenText takes names relative to the data folder, so that folder is pointed at the test's own.
  Engine::Paths::SetDataDir(dir);
  auto tw = KFile::OpenText("lines.txt", false);
  ASSERT_TRUE(tw);
  EXPECT_EQ(tw->_fullname, P("lines.txt"));
  tw->WriteLine("one");
  AwaitTask(tw->WriteLineAsync("two", true));
  tw->Close();
  auto tr = KFile::OpenText("lines.txt", true);
  ASSERT_TRUE(tr);
  EXPECT_EQ(tr->ReadLine(), "one");
  EXPECT_EQ(AwaitTask(tr->ReadLineAsync(true)), "two");
  // Lines come back without their ending, and reading past the last one gives nullopt, not an
  // empty string.
  EXPECT_EQ(tr->ReadLine(), std::nullopt);
  EXPECT_EQ(KFile::OpenText("absent.txt", true), nullptr);

  // A callback that writes nothing still creates the file, and its size of 0 shows that no header
  // is added.
  KFile::WriteAllBinaryDatas(P("empty.dat"), [](const KBinaryFormatter&, KBinaryWriter&) {});
  EXPECT_EQ(fs::file_size(P("empty.dat")), 0u);
  KFile::WriteAllBinaryDatas(P("n.dat"), [](const KBinaryFormatter&, KBinaryWriter& w) { w.Write(std::int64_t{7}); });
  std::int64_t back = 0;
  EXPECT_TRUE(KFile::ReadAllBinaryDatas(P("n.dat"), [&](const KBinaryFormatter&, KBinaryReader& r2) { back = r2.ReadInt64(); }));
  EXPECT_EQ(back, 7);
}

}  // namespace Kavo::Test
