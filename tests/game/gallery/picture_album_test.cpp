// The album of pictures of the house: thumbnails that fit 384 x 216, at most 30 pictures kept
// newest first, and nothing half-written when the folder cannot take them.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/platform/image_io.h"
#include "game/gallery/picture_album.h"
#include "tests/game/child_process.h"

namespace Kavo::Mossbrick::Testing {
namespace {

namespace fs = std::filesystem;

Engine::PixelImage Solid(int w, int h, std::uint8_t shade) {
  Engine::PixelImage image;
  image.width = w;
  image.height = h;
  image.rgba.assign(static_cast<std::size_t>(w) * h * 4, shade);
  return image;
}

class PictureAlbumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("mb_album_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                         "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    PictureAlbum::SetFolder(folder);
  }
  void TearDown() override {
    PictureAlbum::Reset();
    std::error_code ec;
    fs::permissions(folder, fs::perms::owner_all, ec);
    fs::remove_all(folder, ec);
  }
  fs::path folder;
};

TEST_F(PictureAlbumTest, ThumbnailsFitTheBoxAndKeepTheShape) {
  struct Case {
    int w, h, tw, th;
  } cases[] = {{1920, 1080, 384, 216}, {1024, 768, 288, 216}, {2340, 1080, 384, 177}, {1280, 800, 345, 216},
               {200, 100, 200, 100}};
  for (const auto& c : cases) {
    const auto thumb = PictureAlbum::Shrink(Solid(c.w, c.h, 80), PictureAlbum::kThumbWidth, PictureAlbum::kThumbHeight);
    EXPECT_EQ(thumb.width, c.tw) << c.w << "x" << c.h;
    EXPECT_EQ(thumb.height, c.th) << c.w << "x" << c.h;
    EXPECT_EQ(thumb.rgba.size(), static_cast<std::size_t>(c.tw) * c.th * 4);
  }
  // Each thumbnail pixel is the average of the pixels it covers.
  Engine::PixelImage stripes = Solid(4, 2, 0);
  for (int x = 0; x < 4; x += 2)
    for (int y = 0; y < 2; ++y)
      for (int ch = 0; ch < 4; ++ch) stripes.rgba[(static_cast<std::size_t>(y) * 4 + x) * 4 + ch] = 200;
  const auto half = PictureAlbum::Shrink(stripes, 2, 1);
  ASSERT_EQ(half.width, 2);
  EXPECT_EQ(half.rgba[0], 100);
  EXPECT_EQ(half.rgba[4], 100);
}

Engine::PixelImage Noise(int w, int h, std::uint32_t seed) {
  Engine::PixelImage image = Solid(w, h, 0);
  for (auto& b : image.rgba) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  return image;
}

// A picture handed over in bands of rows is kept as the same picture handed over whole, its
// thumbnail the average of the pixels each covers; read back at a smaller size it is the same
// average, and at a larger one it comes at its own size.
TEST_F(PictureAlbumTest, APictureKeptInBandsAndReadAtTheSizeShownIsTheAverageOfItsPixels) {
  const Engine::PixelImage picture = Noise(797, 451, 7);  // bands of rows that do not divide it
  const std::size_t stride = static_cast<std::size_t>(picture.width) * 4;
  int bands = 0;
  const auto kept = PictureAlbum::Add(picture.width, picture.height, [&](int y, int count, std::uint8_t* rgba) {
    ++bands;
    std::memcpy(rgba, picture.rgba.data() + static_cast<std::size_t>(y) * stride, stride * static_cast<std::size_t>(count));
    return true;
  });
  ASSERT_TRUE(kept);
  EXPECT_GT(bands, 1);
  const auto back = Engine::ImageIO::Load(kept->full);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, picture.width);
  EXPECT_EQ(back->rgba, picture.rgba);
  const auto thumb = Engine::ImageIO::Load(kept->thumbnail);
  ASSERT_TRUE(thumb);
  const Engine::PixelImage expected = PictureAlbum::Shrink(picture, PictureAlbum::kThumbWidth, PictureAlbum::kThumbHeight);
  EXPECT_EQ(thumb->width, expected.width);
  EXPECT_EQ(thumb->rgba, expected.rgba);

  // The same averages as a thumbnail's for a box of that size; stretched to another shape; and
  // at its own size where it is shown larger along a side.
  for (const int maxW : {398, 797, 100, 1}) {
    const Engine::PixelImage box = PictureAlbum::Shrink(picture, maxW, 10000);
    const auto shown = PictureAlbum::LoadShown(kept->full, [&](int, int) { return std::pair{box.width, box.height}; });
    ASSERT_TRUE(shown) << maxW;
    EXPECT_EQ(shown->width, box.width);
    EXPECT_EQ(shown->rgba, box.rgba) << maxW;
  }
  struct Case {
    int w, h, outW, outH;
  } cases[] = {{600, 300, 600, 300}, {798, 200, 797, 451}, {100, 452, 797, 451}};
  for (const auto& c : cases) {
    const auto shown = PictureAlbum::LoadShown(kept->full, [&](int w, int h) {
      EXPECT_EQ(w, picture.width);
      EXPECT_EQ(h, picture.height);
      return std::pair{c.w, c.h};
    });
    ASSERT_TRUE(shown) << c.w << "x" << c.h;
    EXPECT_EQ(shown->width, c.outW) << c.w << "x" << c.h;
    EXPECT_EQ(shown->height, c.outH) << c.w << "x" << c.h;
    EXPECT_EQ(shown->rgba.size(), static_cast<std::size_t>(c.outW) * c.outH * 4);
  }
  // In a 2 x 1 box each pixel is the rounded average of its half.
  const Engine::PixelImage halves = [] {
    Engine::PixelImage image = Solid(4, 2, 10);
    for (int y = 0; y < 2; ++y)
      for (int ch = 0; ch < 4; ++ch) image.rgba[(static_cast<std::size_t>(y) * 4 + 3) * 4 + ch] = 13;
    return image;
  }();
  const auto small = PictureAlbum::Add(halves);
  ASSERT_TRUE(small);
  const auto two = PictureAlbum::LoadShown(small->full, [](int, int) { return std::pair{2, 1}; });
  ASSERT_TRUE(two);
  EXPECT_EQ(two->rgba, (std::vector<std::uint8_t>{10, 10, 10, 10, 12, 12, 12, 12}));

  std::string error;
  EXPECT_FALSE(PictureAlbum::LoadShown(folder / "missing.png", [](int w, int h) { return std::pair{w, h}; }, &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(PictureAlbumTest, KeepsTheNewestThirtyNewestFirst) {
  for (int i = 1; i <= 32; ++i) ASSERT_TRUE(PictureAlbum::Add(Solid(64, 36, static_cast<std::uint8_t>(i))));
  const auto pictures = PictureAlbum::List();
  ASSERT_EQ(pictures.size(), 30u);
  EXPECT_EQ(pictures.front().number, 32);
  EXPECT_EQ(pictures.back().number, 3);
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    ++files;
    EXPECT_NE(entry.path().extension(), ".part");
  }
  EXPECT_EQ(files, 60);
  // The newest one is the image that was kept, and its thumbnail is there beside it.
  const auto back = Engine::ImageIO::Load(pictures.front().full);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->width, 64);
  EXPECT_EQ(back->rgba[0], 32);
  EXPECT_TRUE(fs::exists(pictures.front().thumbnail));
  // A picture whose thumbnail is missing is not listed.
  fs::remove(pictures.front().thumbnail);
  EXPECT_EQ(PictureAlbum::List().front().number, 31);
}

TEST_F(PictureAlbumTest, AFolderThatCannotTakeThePictureLeavesTheAlbumAsItWas) {
  ASSERT_TRUE(PictureAlbum::Add(Solid(64, 36, 9)));
  // Where the album should be there is a plain file.
  const fs::path blocked = folder / "blocked";
  std::ofstream(blocked) << "x";
  PictureAlbum::SetFolder(blocked / "Pictures");
  std::string error;
  EXPECT_FALSE(PictureAlbum::Add(Solid(64, 36, 9), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(PictureAlbum::List().empty());
  // An empty image is refused too.
  PictureAlbum::SetFolder(folder);
  EXPECT_FALSE(PictureAlbum::Add(Engine::PixelImage{}, &error));
  EXPECT_EQ(PictureAlbum::List().size(), 1u);
}

// A full disk: the picture that does not fit is refused with a reason, and neither it nor a
// temporary file is left behind; the pictures kept before stay readable.
TEST_F(PictureAlbumTest, AFullDiskKeepsNoHalfWrittenPicture) {
  ASSERT_TRUE(PictureAlbum::Add(Solid(64, 36, 9)));
  // Noise does not compress, so its file is far larger than the room left.
  const Engine::PixelImage noise = Noise(320, 180, 12345);
  const ChildResult child = RunInChild([&](const ChildReport& report) {
    LimitFileSize(4096);
    std::string error;
    const bool added = PictureAlbum::Add(noise, &error).has_value();
    report.Say(added ? "added" : "refused: " + error);
  });
  ASSERT_EQ(child.exitCode, 0);
  EXPECT_EQ(child.said.rfind("refused: ", 0), 0u) << child.said;
  EXPECT_GT(child.said.size(), std::string("refused: ").size()) << "the reason is given";
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Picture_000001.png", "Picture_000001_thumb.png"}));
  const auto pictures = PictureAlbum::List();
  ASSERT_EQ(pictures.size(), 1u);
  EXPECT_TRUE(Engine::ImageIO::Load(pictures[0].full));
  // With room again the next picture is kept as usual.
  ASSERT_TRUE(PictureAlbum::Add(noise));
  EXPECT_EQ(PictureAlbum::List().front().number, 2);
}

}  // namespace
}  // namespace Kavo::Mossbrick::Testing
