/*
 * Loads real files through the resource cache and checks what is shared, what is logged and when
 * memory is let go. The fixture writes a small Resources tree under a temporary directory and
 * points Paths at it, and the tests then ask for files by path without extension. A loader
 * registered for a test-only type fails in two ways, which lets typed and untyped loads show how
 * they treat a damaged file and a file of another kind. File reads are counted exactly, so a test
 * relies on starting with an empty cache and a zero count. Asynchronous results arrive as the
 * world is stepped.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/resources/resources.h"
#include "engine/resources/text_asset.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

// A test asset type whose loader refuses files that start with "bad" and skips files that are
// not its kind, like a JSON loader that meets another kind of JSON.
class Recipe : public Asset {
 public:
  // Registration, typed loads and cache lookups must agree on this string, and the logged miss is
  // matched against it too ("no TestRecipe at ...").
  static constexpr const char* kAssetType = "TestRecipe";
  const char* AssetType() const override { return kAssetType; }
  std::string body;
};

// Being a static, the loader is in place before a test body runs. It shares .json with the text
// loader, so Kitchen/Notes.json has two candidates and an untyped load has to choose.
AssetLoaderRegistration s_recipeLoader(Recipe::kAssetType, {".recipe", ".json"},
                                       [](const fs::path& file, const std::string&) -> std::shared_ptr<Asset> {
                                         std::ifstream in(file);
                                         // The empty braces make an end-of-stream iterator, so the
                                         // whole file is read. An empty file gives an empty body,
                                         // which ends below as a kind mismatch.
                                         std::string body((std::istreambuf_iterator<char>(in)), {});
                                         // Searching backwards from position 0 can match only at
                                         // the start. This check comes first because "bad bytes"
                                         // also lacks the word "recipe" and would otherwise be
                                         // reported as another kind of file.
                                         if (body.rfind("bad", 0) == 0) throw std::runtime_error("broken recipe");
                                         // A typed load logs this as an error, while an untyped
                                         // load takes it as a cue to try another loader.
                                         if (body.find("recipe") == std::string::npos)
                                           throw AssetKindMismatch("not a recipe");
                                         auto r = std::make_shared<Recipe>();
                                         r->body = body;
                                         return r;
                                       });

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _root = fs::temp_directory_path() / ("mb_res_" + std::to_string(::getpid()));
    // A run that died before TearDown may have left a directory under the same process id; its
    // files would change what the paths find.
    fs::remove_all(_root);
    fs::create_directories(_root / "Resources/03. Data");
    // The folder name has a dot of its own, so a load must not take what follows it for an
    // extension.
    Write("03. Data/Q3.txt", "id\tquestion\n1\t하나 더하기 하나\n");
    Write("Kitchen/Soup.recipe", "recipe: soup");
    Write("Kitchen/Burnt.recipe", "bad bytes");
    Write("Kitchen/Notes.json", "{\"not\": \"a dish\"}");
    Paths::SetAssetRoot(_root);
    World::Reset();
  }
  void TearDown() override {
    World::Reset();
    Paths::Reset();
    fs::remove_all(_root);
  }
  // Creates the folders on the way, so a test can name new ones. Binary mode keeps newlines and
  // zero bytes just as given.
  void Write(const std::string& rel, const std::string& text) {
    fs::create_directories((_root / "Resources" / rel).parent_path());
    std::ofstream(_root / "Resources" / rel, std::ios::binary) << text;
  }
  // Worker loads need real time as well as frames, hence the short sleep after each step. After
  // five seconds it gives up without failing, so the caller must check the condition again.
  static void StepUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      World::Step(0.016f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  fs::path _root;
};

TEST_F(ResourcesTest, LoadsByPathWithoutExtensionAndSharesOneObject) {
  auto q3 = Resources::Load<TextAsset>("03. Data/Q3");
  ASSERT_TRUE(q3);
  EXPECT_EQ(q3->Text(), "id\tquestion\n1\t하나 더하기 하나\n");
  EXPECT_EQ(q3->path, "03. Data/Q3");
  EXPECT_EQ(Resources::Load<TextAsset>("03. Data/Q3"), q3);
  EXPECT_EQ(Resources::FileLoadCount(), 1);
  // Scene files reach the same cache through the asset resolver.
  EXPECT_EQ(ResolveAsset(TextAsset::kAssetType, "03. Data/Q3"), q3);
}

TEST_F(ResourcesTest, TextsHoldTheFilesBytesExactly) {
  // Every byte value, over several pages; an empty file; a file with a zero byte in it.
  std::string large;
  // 7 shares no factor with 256, so any 256 values of i in a row give each byte value once. 70,000
  // bytes fill a little over 17 pages of 4096.
  for (int i = 0; i < 70000; ++i) large += static_cast<char>(i * 7 % 256);
  Write("Texts/Large.bytes", large);
  Write("Texts/Empty.txt", "");
  // The length is passed because a plain C string would end at the zero byte and leave only "a".
  Write("Texts/Zero.txt", std::string("a\0b", 3));
  EXPECT_EQ(Resources::Load<TextAsset>("Texts/Large")->Text(), large);
  EXPECT_EQ(Resources::Load<TextAsset>("Texts/Empty")->Text(), "");
  EXPECT_EQ(Resources::Load<TextAsset>("Texts/Zero")->Text(), std::string("a\0b", 3));
}

TEST_F(ResourcesTest, MissesAndBrokenFilesGiveNothingAndSaySo) {
  LogCapture log;
  // Something absent is logged as Info, whereas a file that fails to load or a type without a
  // loader is an Error. A path that climbs out with ".." counts as absent.
  struct Case {
    const char* path;
    const char* type;
    LogLevel level;
    const char* message;
  } cases[] = {
      {"Kitchen/Nothing", Recipe::kAssetType, LogLevel::Info, "no TestRecipe at 'Kitchen/Nothing'"},
      {"Kitchen/Burnt", Recipe::kAssetType, LogLevel::Error, "broken recipe"},
      {"Kitchen/Notes", Recipe::kAssetType, LogLevel::Error, "not a recipe"},
      {"../../etc/passwd", TextAsset::kAssetType, LogLevel::Info, "no TextAsset"},
      {"Kitchen/Soup", "NoSuchType", LogLevel::Error, "no loader for the asset type NoSuchType"},
  };
  for (auto& c : cases) {
    for (int attempt = 0; attempt < 2; ++attempt) {  // a miss is not remembered: each call retries
      log.Clear();
      EXPECT_FALSE(Resources::Load(c.path, c.type)) << c.path;
      EXPECT_TRUE(log.Contains(c.level, c.message)) << c.path;
    }
  }
  // Untyped loads skip loaders whose kind does not match, quietly.
  log.Clear();
  auto notes = Resources::LoadAny("Kitchen/Notes");
  ASSERT_TRUE(notes);
  EXPECT_STREQ(notes->AssetType(), TextAsset::kAssetType);
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
  EXPECT_TRUE(std::dynamic_pointer_cast<Recipe>(Resources::LoadAny("Kitchen/Soup")));
}

TEST_F(ResourcesTest, UnloadingNeverFreesWhatAHolderStillUses) {
  // First file read of this test; the weak pointer tells later when the object is really freed.
  auto soup = Resources::Load<Recipe>("Kitchen/Soup");
  std::weak_ptr<Recipe> watch = soup;
  Resources::Unload(soup);
  EXPECT_EQ(Resources::CachedCount(), 0);
  // Still held: a load hands back the same object without reading the file.
  EXPECT_EQ(Resources::Load<Recipe>("Kitchen/Soup"), soup);
  EXPECT_EQ(Resources::FileLoadCount(), 1);

  // Second read. After the reset only the cache holds the text, so it is the one asset that can be
  // dropped.
  auto text = Resources::Load<TextAsset>("03. Data/Q3");
  text.reset();
  Task<int> unload = Resources::UnloadUnusedAssets();
  EXPECT_FALSE(unload.IsDone());  // finishes with the next frame
  World::Step(0.016f);
  ASSERT_TRUE(unload.IsDone());
  EXPECT_EQ(unload.Result(), 1);  // only the text nobody held
  EXPECT_TRUE(Resources::IsCached("Kitchen/Soup", Recipe::kAssetType));
  EXPECT_FALSE(Resources::IsCached("03. Data/Q3", TextAsset::kAssetType));
  EXPECT_EQ(soup->body, "recipe: soup");

  // The load after Unload put the soup back in the cache, so the cache is now its last holder. The
  // object is freed inside the call, without waiting for the frame that finishes the task.
  soup.reset();
  (void)Resources::UnloadUnusedAssets();
  EXPECT_TRUE(watch.expired());
  Resources::Load<Recipe>("Kitchen/Soup");
  // Soup, Q3 and soup again: three reads.
  EXPECT_EQ(Resources::FileLoadCount(), 3);
}

TEST_F(ResourcesTest, AsyncLoadsOnWorkersAndOnTheMainThread) {
  Task<std::shared_ptr<TextAsset>> text = Resources::LoadAsync<TextAsset>("03. Data/Q3");  // worker-safe loader
  Task<std::shared_ptr<Recipe>> recipe = Resources::LoadAsync<Recipe>("Kitchen/Soup");     // main-thread loader
  Task<std::shared_ptr<Recipe>> broken = Resources::LoadAsync<Recipe>("Kitchen/Burnt");
  Task<std::shared_ptr<Recipe>> missing = Resources::LoadAsync<Recipe>("Kitchen/Nothing");
  // A path with no file is settled in the call itself, before any frame.
  EXPECT_TRUE(missing.IsDone());
  StepUntil([&] { return text.IsDone() && recipe.IsDone() && broken.IsDone(); });
  ASSERT_TRUE(text.IsDone() && recipe.IsDone() && broken.IsDone());
  ASSERT_TRUE(text.Result());
  EXPECT_EQ(text.Result(), Resources::Load<TextAsset>("03. Data/Q3"));
  EXPECT_EQ(recipe.Result()->body, "recipe: soup");
  EXPECT_FALSE(broken.Result());
  EXPECT_FALSE(missing.Result());
  // Cached now: completes at once.
  EXPECT_TRUE(Resources::LoadAsync<Recipe>("Kitchen/Soup").IsDone());
}

TEST_F(ResourcesTest, LowMemoryNoticeReachesListenersUntilRemoved) {
  int told = 0;
  const auto id = Resources::OnLowMemory([&] { ++told; });
  const auto selfRemoving = Resources::OnLowMemory([&] { ++told; });
  // The third listener removes the second while a notice is being handed out. The first notice
  // reaches both counters (2), the second only the first one (3), and after the last removal the
  // count stays at 3.
  Resources::OnLowMemory([&, selfRemoving] { Resources::RemoveLowMemoryListener(selfRemoving); });
  Resources::RaiseLowMemory();
  EXPECT_EQ(told, 2);
  Resources::RaiseLowMemory();
  EXPECT_EQ(told, 3);
  Resources::RemoveLowMemoryListener(id);
  Resources::RaiseLowMemory();
  EXPECT_EQ(told, 3);
}

}  // namespace
