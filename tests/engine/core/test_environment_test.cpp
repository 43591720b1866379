// The environment cmake/Helpers.cmake gives every test: the sources, and SDL drivers that need
// neither a screen nor a sound card. A list of variables handed on the wrong way reaches a test
// as its first variable only, and the tests then open whatever display the machine has.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(TestEnvironment, EveryVariableReachesTheTest) {
  const char* source = std::getenv("MB_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  EXPECT_FALSE(std::string(source).empty());
  for (const char* name : {"SDL_VIDEODRIVER", "SDL_AUDIODRIVER"}) {
    SCOPED_TRACE(name);
    const char* value = std::getenv(name);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::string(value), "dummy");
  }
}
