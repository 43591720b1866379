// The headless back end and the platform services: drawing into the off-screen device, image
// files in and out, and the low-memory notice.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/platform/image_io.h"
#include "engine/platform/low_memory.h"
#include "engine/platform/platform.h"

namespace Engine {
namespace {

TEST(HeadlessPlatform, DrawsTrianglesAndReadsThemBack) {
  auto platform = CreateHeadlessPlatform(64, 32);
  ASSERT_TRUE(platform);
  RenderDevice& d = platform->Device();
  EXPECT_EQ(d.Width(), 64);
  EXPECT_EQ(d.Height(), 32);
  d.Clear({10, 20, 30, 255});
  const RenderVertex v[3] = {{{0, 0}, {255, 0, 0, 255}, {0, 0}}, {{64, 0}, {255, 0, 0, 255}, {0, 0}}, {{0, 32}, {255, 0, 0, 255}, {0, 0}}};
  const int idx[3] = {0, 1, 2};
  d.DrawGeometry(0, v, 3, idx, 3);
  DeviceRect clip{60, 28, 4, 4};
  d.SetClip(&clip);
  d.FillRect(0, 0, 64, 32, {0, 255, 0, 255});
  d.SetClip(nullptr);
  const PixelImage img = d.ReadPixels();
  EXPECT_EQ(img.At(2, 2), (Color32{255, 0, 0, 255}));      // inside the triangle (top left)
  EXPECT_EQ(img.At(40, 30).g, 20);                          // outside it: the clear colour
  EXPECT_EQ(img.At(62, 30), (Color32{0, 255, 0, 255}));    // the clipped fill
  EXPECT_EQ(img.At(58, 30).g, 20);
  EXPECT_STREQ(platform->Name(), "headless");
}

TEST(ImageIO, PngRoundTripAndUnreadableFiles) {
  PixelImage img;
  img.width = 3;
  img.height = 2;
  img.rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 255};
  const auto file = std::filesystem::temp_directory_path() / "mb_platform_test.png";
  ASSERT_TRUE(ImageIO::SavePng(img, file));
  auto back = ImageIO::Load(file);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 3);
  EXPECT_EQ(back->rgba, img.rgba);
  std::filesystem::remove(file);
  std::string error;
  EXPECT_FALSE(ImageIO::Load(file, &error));
  EXPECT_FALSE(error.empty());
}

TEST(LowMemory, ListenersHearTheNoticeAndMayLeaveWhileItRuns) {
  int a = 0, b = 0;
  int idA = 0;
  idA = LowMemory::Subscribe([&] {
    ++a;
    LowMemory::Unsubscribe(idA);
  });
  const int idB = LowMemory::Subscribe([&] { ++b; });
  LowMemory::Raise();
  LowMemory::Raise();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  LowMemory::Unsubscribe(idB);
}

}  // namespace
}  // namespace Engine
