#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/world.h"
#include "engine/storage/stored_settings.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

class StoredSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _dir = fs::temp_directory_path() / ("mb_settings_" + std::to_string(::getpid()));
    fs::remove_all(_dir);
    fs::create_directories(_dir);
    Paths::SetDataDir(_dir);
    World::Reset();
  }
  void TearDown() override {
    World::Reset();
    Paths::Reset();
    fs::remove_all(_dir);
  }
  fs::path _dir;
};

// A text with bytes that are not UTF-8 (a cut-off name, a damaged answer) is kept with those bytes
// replaced, and the store goes on saving: it once threw out of that save and of every later one.
TEST_F(StoredSettingsTest, ATextThatIsNotUtf8KeepsTheStoreWritable) {
  StoredSettings::SetString("name", std::string("\xEA\xB9 cut") + "\xFF");
  StoredSettings::SetInt("count", 7);
  StoredSettings::Reset();
  EXPECT_EQ(StoredSettings::GetInt("count"), 7);
  EXPECT_EQ(StoredSettings::GetString("name"), "\uFFFD cut\uFFFD");
}

std::string Payload(int i) { return std::string(4000, static_cast<char>('a' + i % 26)) + "#" + std::to_string(i); }

TEST_F(StoredSettingsTest, ValuesSurviveARestartAndTypesStayApart) {
  StoredSettings::SetString("starData", "{\"grade3\":{}}");
  StoredSettings::SetString("name", "모스브릭");
  StoredSettings::SetInt("count", 42);
  StoredSettings::SetFloat("volume", 0.25f);
  StoredSettings::SetFloat("whole", 3.0f);
  StoredSettings::Reset();  // as if the game started again

  EXPECT_EQ(StoredSettings::GetString("starData"), "{\"grade3\":{}}");
  EXPECT_EQ(StoredSettings::GetString("name"), "모스브릭");
  EXPECT_EQ(StoredSettings::GetInt("count"), 42);
  EXPECT_FLOAT_EQ(StoredSettings::GetFloat("volume"), 0.25f);
  EXPECT_FLOAT_EQ(StoredSettings::GetFloat("whole"), 3.0f);
  // Another type under the key, or no key: the default.
  EXPECT_EQ(StoredSettings::GetInt("name", -1), -1);
  EXPECT_EQ(StoredSettings::GetString("count", "none"), "none");
  EXPECT_EQ(StoredSettings::GetFloat("count", 9), 9);
  EXPECT_EQ(StoredSettings::GetString("missing", "{}"), "{}");

  EXPECT_TRUE(StoredSettings::HasKey("count"));
  StoredSettings::DeleteKey("count");
  StoredSettings::Reset();
  EXPECT_FALSE(StoredSettings::HasKey("count"));
  EXPECT_TRUE(StoredSettings::HasKey("name"));
  StoredSettings::DeleteAll();
  StoredSettings::Reset();
  EXPECT_FALSE(StoredSettings::HasKey("name"));
}

TEST_F(StoredSettingsTest, UnreadableStoreIsMovedAsideAndStartsEmpty) {
  // A value nested 200,000 deep parses, but copying it for the next save would overflow the stack.
  const std::string deep = "{\"format\":1,\"values\":{\"a\":" + std::string(200000, '[') + std::string(200000, ']') + "}}";
  const std::string contents[] = {"{\"format\":1,\"values\":{\"a\":", "not json at all", "[1,2,3]",
                                  std::string("\x00\xff\xfe", 3), deep};
  for (const std::string& bad : contents) {
    StoredSettings::Reset();
    for (auto& e : fs::directory_iterator(_dir)) fs::remove(e.path());
    std::ofstream(StoredSettings::FilePath(), std::ios::binary) << bad;
    const std::string shown = bad.substr(0, 40);
    LogCapture log;
    EXPECT_EQ(StoredSettings::GetString("a", "default"), "default") << shown;
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "cannot be read")) << shown;
    int aside = 0;
    for (auto& e : fs::directory_iterator(_dir))
      if (e.path().filename().string().find("unreadable") != std::string::npos) ++aside;
    EXPECT_EQ(aside, 1) << shown;
    // The empty store works and persists.
    StoredSettings::SetInt("a", 1);
    StoredSettings::Reset();
    EXPECT_EQ(StoredSettings::GetInt("a"), 1) << shown;
    StoredSettings::SetString("b", std::string(10, 'x'));  // the next save must go through too
    EXPECT_TRUE(StoredSettings::Save()) << shown;
  }
}

TEST_F(StoredSettingsTest, WriterKilledAtRandomNeverLeavesACorruptStore) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> delay(0, 4000);  // microseconds
  int sawProgress = 0;
  for (int round = 0; round < 40; ++round) {
    StoredSettings::DeleteAll();
    StoredSettings::Reset();
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child writes as fast as it can until it is killed, and says once when its first pair
      // of writes is stored, so the kill never depends on how far it got in a few microseconds.
      ::close(progress[0]);
      for (int i = 1;; ++i) {
        StoredSettings::SetInt("counter", i);
        StoredSettings::SetString("payload", Payload(i));
        if (i == 1) {
          const char one = 1;
          (void)!::write(progress[1], &one, 1);
          ::close(progress[1]);
        }
      }
    }
    ::close(progress[1]);
    char got = 0;
    ASSERT_EQ(::read(progress[0], &got, 1), 1) << "round " << round;
    ::close(progress[0]);
    // From here the kill lands anywhere in a later write.
    ::usleep(static_cast<useconds_t>(delay(rng) + round * 100));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);

    StoredSettings::Reset();
    LogCapture log;
    const int counter = StoredSettings::GetInt("counter", 0);
    const std::string payload = StoredSettings::GetString("payload", "");
    EXPECT_FALSE(log.Contains("cannot be read")) << "round " << round;
    if (counter > 0) ++sawProgress;
    // Each write is whole: the payload belongs to this counter or the one just before.
    EXPECT_FALSE(payload.empty()) << "round " << round;
    EXPECT_TRUE(payload == Payload(counter) || payload == Payload(counter - 1))
        << "round " << round << " counter " << counter;
    // The store stays writable after the crash, and stale temporaries are gone.
    StoredSettings::SetInt("after", round);
    for (auto& e : fs::directory_iterator(_dir))
      EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();
  }
  // Every round was killed after its first stored pair, so every round finds a counter.
  EXPECT_EQ(sawProgress, 40);
}

}  // namespace
