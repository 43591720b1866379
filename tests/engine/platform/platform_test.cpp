// The headless back end and the platform services: drawing into the off-screen device, image
// files in and out, and the low-memory notice.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "engine/platform/image_io.h"
#include "engine/platform/low_memory.h"
#include "engine/platform/platform.h"
#include "engine/platform/png_stream.h"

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

// Translucent fills and tinted translucent copies on the screen are blended by the device's own
// loops; drawn into a target texture they go through SDL's. Both must give the same bytes, over
// pixels of every value, for fractional, clipped and partly off-screen rectangles, on the
// off-screen surface and on a window's own (the dummy video driver's).
class ScreenBlendTest : public ::testing::TestWithParam<bool> {
 protected:
  static constexpr int kW = 61, kH = 37;  // odd sizes leave rows that do not split into fours

  std::unique_ptr<Platform> Make(int w, int h) const {
    return GetParam() ? CreateWindowPlatform(WindowOptions{w, h, "ScreenBlendTest", false})
                      : CreateHeadlessPlatform(w, h);
  }

  void SetUp() override {
    platform = Make(kW, kH);
    ASSERT_TRUE(platform);
    RenderDevice& d = platform->Device();
    if (GetParam()) {
      // The device draws on the window's surface itself (only then does it present in parts).
      d.KeepPresentedCopy(true);
      d.Present();
      ASSERT_FALSE(d.PresentedCopy().Empty());
      d.KeepPresentedCopy(false);
    }
    background = d.CreateTexture(Noise(kW, kH, 1));
    picture = d.CreateTexture(Noise(23, 19, 2));
    target = d.CreateTarget(kW, kH);
    ASSERT_TRUE(background && picture && target);
  }

  static PixelImage Noise(int w, int h, std::uint32_t seed) {
    PixelImage image;
    image.width = w;
    image.height = h;
    image.rgba.resize(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < image.rgba.size(); ++i) {
      seed = seed * 1664525u + 1013904223u;
      image.rgba[i] = static_cast<std::uint8_t>(seed >> 24);
    }
    image.rgba[3] = 255;  // one pixel of full alpha among the rest
    return image;
  }

  // The number of bytes that differ between the drawing on the screen and in the target.
  template <typename Draw>
  int Differing(Draw draw) {
    RenderDevice& d = platform->Device();
    PixelImage drawn[2];
    for (int pass = 0; pass < 2; ++pass) {
      d.SetTarget(pass ? target : 0);
      // A translucent start and a translucent picture over it leave alphas of every value.
      d.Clear({10, 20, 30, 100});
      d.DrawTexture(background, nullptr, 0, 0, kW, kH, Color32{});
      draw(d);
      d.SetClip(nullptr);
      d.Finish();
      drawn[pass] = d.ReadPixels();
    }
    d.SetTarget(0);
    EXPECT_EQ(drawn[0].rgba.size(), drawn[1].rgba.size());
    int differing = 0;
    for (std::size_t i = 0; i < drawn[0].rgba.size() && i < drawn[1].rgba.size(); ++i)
      differing += drawn[0].rgba[i] != drawn[1].rgba[i];
    return differing;
  }

  std::unique_ptr<Platform> platform;
  TextureId background = 0, picture = 0, target = 0;
};

TEST_P(ScreenBlendTest, FillsMatchTheRenderersOwn) {
  struct Fill {
    float x, y, w, h;
    Color32 color;
    bool clipped;
    DeviceRect clip;
  };
  const Fill fills[] = {
      {0, 0, kW, kH, {255, 255, 255, 128}, false, {}},
      {3.7f, 2.2f, 20.9f, 11.5f, {10, 200, 30, 1}, false, {}},
      {-5, -3, 30, 20, {0, 0, 0, 254}, false, {}},
      {40, 20, 50, 50, {90, 40, 250, 77}, false, {}},
      {0, 0, kW, kH, {200, 100, 50, 180}, true, {5, 6, 17, 9}},
      {0, 0, kW, kH, {1, 2, 3, 200}, true, {50, 30, 40, 40}},
      {10, 10, 5, 5, {255, 0, 0, 100}, true, {0, 0, 0, 0}},
  };
  for (const Fill& f : fills)
    EXPECT_EQ(Differing([&](RenderDevice& d) {
                if (f.clipped) d.SetClip(&f.clip);
                d.FillRect(f.x, f.y, f.w, f.h, f.color);
              }),
              0)
        << "fill at " << f.x << "," << f.y << " size " << f.w << "x" << f.h << " alpha " << int(f.color.a);
}

TEST_P(ScreenBlendTest, TintedCopiesMatchTheRenderersOwn) {
  struct Copy {
    float x, y;
    Color32 tint;
    bool part;
    bool clipped;
    DeviceRect clip;
  };
  const DeviceRect part{3, 2, 15, 11};
  const Copy copies[] = {
      {0, 0, {255, 255, 255, 128}, false, false, {}},
      {5.8f, 3.3f, {255, 255, 255, 1}, false, false, {}},
      {-7, -4, {200, 100, 50, 255}, false, false, {}},
      {50, 30, {90, 255, 10, 254}, false, false, {}},
      {10, 8, {255, 255, 255, 180}, true, false, {}},
      {2, 2, {120, 130, 140, 150}, false, true, {6, 5, 9, 7}},
      {2, 2, {255, 255, 255, 90}, true, true, {0, 0, 0, 0}},
  };
  for (const Copy& c : copies)
    EXPECT_EQ(Differing([&](RenderDevice& d) {
                if (c.clipped) d.SetClip(&c.clip);
                const float w = c.part ? static_cast<float>(part.w) : 23, h = c.part ? static_cast<float>(part.h) : 19;
                d.DrawTexture(picture, c.part ? &part : nullptr, c.x, c.y, w, h, c.tint);
              }),
              0)
        << "copy at " << c.x << "," << c.y << " tint " << int(c.tint.r) << "," << int(c.tint.a);
}

// An untinted translucent picture drawn at another size goes through two passes over a copy
// scaled beforehand; on the screen the device works both out from the picture itself, taking
// the source pixels SDL's scaled copy takes.
TEST_P(ScreenBlendTest, ScaledTranslucentCopiesMatchTheRenderersOwn) {
  struct Copy {
    float x, y, w, h;
    bool part;
    bool clipped;
    DeviceRect clip;
  };
  const DeviceRect part{3, 2, 15, 11};
  const Copy copies[] = {
      {0, 0, kW, kH, false, false, {}},
      {3.6f, 2.4f, 40.7f, 30.2f, false, false, {}},
      {10, 5, 17, 13, false, false, {}},
      {4, 3, 7, 5, false, false, {}},
      {2, 1, 22, 31, false, false, {}},
      {5, 4, 44, 29, true, false, {}},
      {1, 1, 9, 6, true, false, {}},
      {1, 1, 50, 33, false, true, {7, 4, 21, 15}},
      {1, 1, 50, 33, true, true, {20, 10, 30, 20}},
      {1, 1, 50, 33, false, true, {0, 0, 0, 0}},
  };
  for (const Copy& c : copies)
    EXPECT_EQ(Differing([&](RenderDevice& d) {
                if (c.clipped) d.SetClip(&c.clip);
                d.DrawTexture(picture, c.part ? &part : nullptr, c.x, c.y, c.w, c.h, Color32{});
              }),
              0)
        << "copy at " << c.x << "," << c.y << " size " << c.w << "x" << c.h << (c.part ? " of a part" : "");
}

// Copies made at a drawn size that nothing draws for a while are let go, and drawing the picture
// at that size again makes the same picture.
TEST_P(ScreenBlendTest, ScaledCopiesNotDrawnForAWhileAreMadeAgainAlike) {
  RenderDevice& d = platform->Device();
  auto draw = [&] {
    d.SetTarget(target);
    d.Clear({10, 20, 30, 255});
    d.DrawTexture(picture, nullptr, 2, 3, 40, 30, Color32{});                       // two passes
    d.DrawTexture(picture, nullptr, 20, 5, 30, 20, Color32{255, 128, 255, 200});  // tinted
    d.Finish();
    PixelImage drawn = d.ReadPixels();
    d.SetTarget(0);
    return drawn;
  };
  const PixelImage first = draw();
  for (int i = 0; i < 100; ++i) d.Present();
  const PixelImage again = draw();
  EXPECT_EQ(first.rgba, again.rgba);
}

// Large pictures made of long runs of one colour (backgrounds) are kept as those runs, whether
// the device finds them in the pixels or the picture comes as runs from its file. Every copy of
// one, on the screen and on a target, tinted or not, scaled, clipped and partly off-screen,
// gives what the same pixels kept as a texture give: the twin carries noise in a margin that is
// never drawn, so that it cannot be kept as runs.
TEST_P(ScreenBlendTest, PicturesKeptAsRunsDrawAsTexturesDo) {
  constexpr int kPw = 100, kPh = 60, kMargin = 40;
  auto bands = [&](int width, bool translucent) {
    PixelImage image = Noise(width, kPh, 7);
    for (int y = 0; y < kPh; ++y)
      for (int x = 0; x < kPw; ++x) {
        std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
        const int band = y / 6 + (x < 30 ? 0 : x < 70 ? 3 : 7);
        p[0] = static_cast<std::uint8_t>(40 * band);
        p[1] = static_cast<std::uint8_t>(255 - 23 * band);
        p[2] = static_cast<std::uint8_t>(90 + 11 * band);
        static constexpr std::uint8_t kAlphas[] = {255, 90, 253, 0, 255, 1};
        p[3] = translucent ? kAlphas[band % 6] : 255;
      }
    if (!translucent)
      for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    return image;
  };
  struct Copy {
    float x, y, w, h;
    DeviceRect source;
    Color32 tint;
    bool onTarget;
    bool clipped;
  };
  const DeviceRect whole{0, 0, kPw, kPh}, part{13, 7, 45, 31};
  const Color32 white{};
  const Copy copies[] = {
      {0, 0, kPw, kPh, whole, white, false, false},
      {3.7f, 2.2f, 45, 31, part, white, false, false},
      {-20.5f, -10.5f, kPw, kPh, whole, white, false, false},
      {5, 4, 45, 31, part, white, false, true},
      {5, 4, 45, 31, part, {255, 255, 255, 128}, false, false},
      {-3, 2, kPw, kPh, whole, {200, 100, 50, 200}, false, true},
      {2.5f, 1.5f, 50, 30, whole, white, false, false},
      {0, 0, 71, 43, part, white, false, true},
      {3.7f, 2.2f, 45, 31, part, white, true, false},
      {-20.5f, -10.5f, kPw, kPh, whole, white, true, true},
      {5, 4, 45, 31, part, {255, 255, 255, 128}, true, false},
      {2.5f, 1.5f, 50, 30, whole, white, true, false},
  };
  const DeviceRect clip{7, 4, 21, 15};
  RenderDevice& d = platform->Device();
  const auto file = std::filesystem::temp_directory_path() / ("mb_bands_" + std::to_string(::getpid()) + ".png");
  for (bool translucent : {false, true}) {
    ASSERT_TRUE(ImageIO::SavePng(bands(kPw, translucent), file));
    const auto given = ImageIO::LoadForDevice(file);
    ASSERT_TRUE(given && given->InRuns());
    const TextureId textures[3] = {d.CreateTexture(bands(kPw, translucent)), d.CreateTexture(*given),
                                   d.CreateTexture(bands(kPw + kMargin, translucent))};
    ASSERT_TRUE(textures[0] && textures[1] && textures[2]);
    for (const Copy& c : copies) {
      PixelImage drawn[3];
      for (int pass = 0; pass < 3; ++pass) {
        d.SetTarget(c.onTarget ? target : 0);
        d.Clear({10, 20, 30, 100});
        d.DrawTexture(background, nullptr, 0, 0, kW, kH, Color32{});
        if (c.clipped) d.SetClip(&clip);
        d.DrawTexture(textures[pass], &c.source, c.x, c.y, c.w, c.h, c.tint);
        d.SetClip(nullptr);
        d.Finish();
        drawn[pass] = d.ReadPixels();
      }
      d.SetTarget(0);
      for (int pass = 0; pass < 2; ++pass)
        EXPECT_EQ(drawn[pass].rgba, drawn[2].rgba)
            << (pass ? "given as runs, " : "") << (translucent ? "translucent" : "opaque") << " copy at " << c.x << ","
            << c.y << " size " << c.w << "x" << c.h << " tint alpha " << int(c.tint.a)
            << (c.onTarget ? " on a target" : "") << (c.clipped ? " clipped" : "");
      // Frames go by between the copies, so the textures made from the runs for a moment go.
      d.Present();
    }
    for (TextureId t : textures) d.DestroyTexture(t);
  }
  std::filesystem::remove(file);
}

// A picture given as runs that the device does not keep so (too small, or too many runs) is
// drawn as its pixels are; runs that do not fill their rows make no texture.
TEST_P(ScreenBlendTest, PicturesGivenAsRunsButNotKeptSoDrawAsTheirPixels) {
  auto asRuns = [](const PixelImage& image) {
    PixelImage runs;
    runs.width = image.width;
    runs.height = image.height;
    for (int y = 0; y < image.height; ++y) {
      runs.rowStart.push_back(static_cast<std::uint32_t>(runs.runs.size()));
      for (int x = 0; x < image.width; ++x) {
        const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
        const std::uint32_t colour = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
        if (x > 0 && runs.runs.back().colour == colour)
          ++runs.runs.back().length;
        else
          runs.runs.push_back(PixelRun{colour, 1});
      }
    }
    runs.rowStart.push_back(static_cast<std::uint32_t>(runs.runs.size()));
    return runs;
  };
  PixelImage flat = Noise(40, 30, 4);
  for (std::size_t i = 0; i < flat.rgba.size(); ++i) flat.rgba[i] = flat.rgba[i % 32];
  RenderDevice& d = platform->Device();
  for (const PixelImage& image : {flat, Noise(100, 60, 5)}) {
    const TextureId given = d.CreateTexture(asRuns(image)), pixels = d.CreateTexture(image);
    ASSERT_TRUE(given && pixels);
    PixelImage drawn[2];
    for (int pass = 0; pass < 2; ++pass) {
      d.Clear({10, 20, 30, 100});
      d.DrawTexture(pass ? pixels : given, nullptr, -3.5f, 2, 50, 33, Color32{255, 255, 255, 200});
      d.Finish();
      drawn[pass] = d.ReadPixels();
    }
    EXPECT_EQ(drawn[0].rgba, drawn[1].rgba) << image.width << "x" << image.height;
    d.DestroyTexture(given);
    d.DestroyTexture(pixels);
  }
  PixelImage cut = asRuns(flat);
  cut.runs.back().length -= 1;
  EXPECT_EQ(d.CreateTexture(cut), 0u);
}

// What the screen shows, taken as a picture and copied back, is every byte of it again (alpha
// included), whether it is kept as runs (flat colours) or as pixels (noise).
TEST_P(ScreenBlendTest, TheScreensPictureCopiesBackAsItWas) {
  // Large enough to be kept as runs when its colours are flat.
  auto large = Make(160, 90);
  ASSERT_TRUE(large);
  RenderDevice& d = large->Device();
  const TextureId noise = d.CreateTexture(Noise(160, 90, 3));
  ASSERT_NE(noise, 0u);
  for (bool noisy : {false, true}) {
    d.Clear({10, 20, 30, 100});
    if (noisy) d.DrawTexture(noise, nullptr, 0, 0, 160, 90, Color32{});
    d.FillRect(5, 5, 90, 40, {200, 40, 90, 120});
    d.Finish();
    const PixelImage shown = d.ReadPixels();
    const TextureId picture = d.CaptureScreen();
    ASSERT_NE(picture, 0u);
    d.Clear({255, 255, 255, 255});
    d.DrawTexture(picture, nullptr, 0, 0, 160, 90, Color32{});
    d.Finish();
    EXPECT_EQ(d.ReadPixels().rgba, shown.rgba) << (noisy ? "noise" : "flat colours");
    d.DestroyTexture(picture);
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenBlendTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "WindowSurface" : "Offscreen";
});
// The screen written to a file a band of rows at a time, straight from the device, is the frame
// the device shows; a band that cannot be read fails the file with a reason, and a file that is
// not a PNG is refused with one.
TEST(PngStream, TheScreenIsWrittenABandAtATime) {
  auto platform = CreateHeadlessPlatform(150, 77);  // bands that do not divide the height
  ASSERT_TRUE(platform);
  RenderDevice& d = platform->Device();
  PixelImage picture;
  picture.width = 150;
  picture.height = 77;
  std::uint32_t seed = 5;
  for (int i = 0; i < 150 * 77 * 4; ++i) picture.rgba.push_back(static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24));
  const TextureId noise = d.CreateTexture(picture);
  d.Clear({1, 2, 3, 4});
  d.DrawTexture(noise, nullptr, 0, 0, 150, 77, Color32{});
  d.FillRect(10, 10, 60, 30, {200, 40, 90, 120});
  d.Finish();
  const PixelImage shown = d.ReadPixels();
  const auto file = std::filesystem::temp_directory_path() / ("mb_bands_" + std::to_string(::getpid()) + ".png");
  ASSERT_TRUE(PngStream::Write(file, d.Width(), d.Height(),
                               [&d](int y, int count, std::uint8_t* rgba) { return d.ReadPixelRows(y, count, rgba); }));
  auto back = ImageIO::Load(file);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->rgba, shown.rgba);
  std::vector<std::uint8_t> rows;
  int seen = 0;
  ASSERT_TRUE(PngStream::Read(
      file, [](int w, int h) { return w == 150 && h == 77; },
      [&](int y, const std::uint8_t* rgba) {
        EXPECT_EQ(y, seen++);
        rows.insert(rows.end(), rgba, rgba + 150 * 4);
      }));
  EXPECT_EQ(rows, shown.rgba);

  std::string error;
  EXPECT_FALSE(PngStream::Write(file, d.Width(), d.Height(), [](int y, int, std::uint8_t*) { return y == 0; }, &error));
  EXPECT_FALSE(error.empty());
  std::vector<std::uint8_t> band(150 * 4);
  EXPECT_FALSE(d.ReadPixelRows(70, 8, band.data()));  // past the last row
  { std::ofstream(file) << "not a picture"; }
  error.clear();
  EXPECT_FALSE(PngStream::Read(file, [](int, int) { return true; }, [](int, const std::uint8_t*) {}, &error));
  EXPECT_FALSE(error.empty());
  std::filesystem::remove(file);
  d.DestroyTexture(noise);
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

// Large pictures come back byte for byte, read at once and decoded ahead: one of noise, and one
// of long runs of a colour (which waits for its reader in a packed form).
TEST(ImageIO, LargePicturesComeBackWhole) {
  const auto dir = std::filesystem::temp_directory_path() / ("mb_large_pictures_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  PixelImage noise;
  noise.width = 701;
  noise.height = 500;
  std::uint32_t seed = 5;
  for (int i = 0; i < noise.width * noise.height * 4; ++i) {
    seed = seed * 1664525u + 1013904223u;
    noise.rgba.push_back(static_cast<std::uint8_t>(seed >> 24));
  }
  PixelImage bands;
  bands.width = 1000;
  bands.height = 600;
  for (int y = 0; y < bands.height; ++y)
    for (int x = 0; x < bands.width; ++x)
      bands.rgba.insert(bands.rgba.end(), {static_cast<std::uint8_t>(y / 7), static_cast<std::uint8_t>(x < 400 ? 30 : 200),
                                           90, static_cast<std::uint8_t>(x < 800 ? 255 : 120)});
  const std::vector<std::filesystem::path> files{dir / "noise.png", dir / "bands.png"};
  ASSERT_TRUE(ImageIO::SavePng(noise, files[0]));
  ASSERT_TRUE(ImageIO::SavePng(bands, files[1]));
  for (bool ahead : {false, true}) {
    if (ahead) ImageIO::Prefetch(files);
    auto n = ImageIO::Load(files[0]);
    auto b = ImageIO::Load(files[1]);
    ASSERT_TRUE(n && b);
    EXPECT_EQ(n->rgba, noise.rgba) << (ahead ? "decoded ahead" : "read at once");
    EXPECT_EQ(b->rgba, bands.rgba) << (ahead ? "decoded ahead" : "read at once");
  }
  std::filesystem::remove_all(dir);
}

TEST(ImageIO, APrefetchedPictureIsTakenOnceAndDroppedOnesAreReadAgain) {
  const auto dir = std::filesystem::temp_directory_path() / ("mb_prefetch_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto picture = [](std::uint8_t shade) {
    PixelImage img;
    img.width = 2;
    img.height = 1;
    img.rgba = {shade, 0, 0, 255, 0, shade, 0, 255};
    return img;
  };
  const auto a = dir / "a.png", b = dir / "b.png", c = dir / "c.png", missing = dir / "missing.png";
  ASSERT_TRUE(ImageIO::SavePng(picture(10), a));
  ASSERT_TRUE(ImageIO::SavePng(picture(20), b));
  ASSERT_TRUE(ImageIO::SavePng(picture(30), c));
  ImageIO::Prefetch({a, c, missing});
  // Any load waits for the pictures decoded ahead; a file changed afterwards is not read again
  // for its first load, and is for the next.
  ASSERT_TRUE(ImageIO::Load(b));
  ASSERT_TRUE(ImageIO::SavePng(picture(11), a));
  ASSERT_TRUE(ImageIO::SavePng(picture(31), c));
  EXPECT_EQ(ImageIO::Load(a)->rgba, picture(10).rgba);
  EXPECT_EQ(ImageIO::Load(a)->rgba, picture(11).rgba);
  std::string error;
  EXPECT_FALSE(ImageIO::Load(missing, &error));
  EXPECT_FALSE(error.empty());
  ImageIO::DropPrefetched();
  EXPECT_EQ(ImageIO::Load(c)->rgba, picture(31).rgba);
  std::filesystem::remove_all(dir);
}

// A picture of bands of colour, of this shade of green.
PixelImage Bands(std::uint8_t shade) {
  PixelImage image;
  image.width = 320;
  image.height = 180;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      image.rgba.insert(image.rgba.end(), {static_cast<std::uint8_t>(y), shade, static_cast<std::uint8_t>(x < 100 ? 7 : 250),
                                           static_cast<std::uint8_t>(x < 300 ? 255 : 40)});
  return image;
}

void ChangeBytes(const std::filesystem::path& file, void (*change)(std::string&)) {
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  change(bytes);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A picture with a current run copy is read from it, pixel for pixel the picture; one whose copy
// is stale, damaged or missing is decoded from its file as if it had none.
TEST(ImageIO, RunCopiesAreReadOnlyWhileTheyMatchTheirPicture) {
  namespace fs = std::filesystem;
  const auto dir = fs::temp_directory_path() / ("mb_run_copies_" + std::to_string(::getpid()));
  const auto pictures = dir / "pictures", copies = dir / "copies";
  fs::create_directories(pictures / "UI");
  const auto picture = pictures / "UI" / "Back.png", copy = copies / "UI" / "Back.png.runs";
  using Damage = void (*)(const fs::path& picture, const fs::path& copy);
  const std::pair<const char*, Damage> cases[] = {
      {"a current copy", nullptr},
      {"the picture changed after its copy", [](const fs::path& p, const fs::path&) { ASSERT_TRUE(ImageIO::SavePng(Bands(90), p)); }},
      {"no copy", [](const fs::path&, const fs::path& c) { fs::remove(c); }},
      {"a cut-off copy", [](const fs::path&, const fs::path& c) { fs::resize_file(c, fs::file_size(c) - 8); }},
      {"a copy of another kind", [](const fs::path&, const fs::path& c) { ChangeBytes(c, [](std::string& b) { b[0] = 'X'; }); }},
      // The last run of the last row one pixel longer, the file otherwise sound.
      {"a row longer than the picture",
       [](const fs::path&, const fs::path& c) { ChangeBytes(c, [](std::string& b) { ++b[b.size() - 4]; }); }},
  };
  ImageIO::UseRunCopies(pictures, copies);
  for (const auto& [what, damage] : cases) {
    ASSERT_TRUE(ImageIO::SavePng(Bands(20), picture));
    std::string error;
    ASSERT_TRUE(ImageIO::WriteRunCopy(picture, copy, &error)) << error;
    if (damage) damage(picture, copy);
    const int before = ImageIO::RunCopiesRead();
    auto image = ImageIO::LoadForDevice(picture, &error);
    ASSERT_TRUE(image) << what << ": " << error;
    EXPECT_EQ(ImageIO::RunCopiesRead() - before, damage ? 0 : 1) << what;
    EXPECT_TRUE(image->InRuns()) << what;
    image->ExpandRuns();
    const PixelImage expected = *ImageIO::Load(picture, &error);
    EXPECT_EQ(image->rgba, expected.rgba) << what;
    EXPECT_EQ(image->rgba, Bands(what == cases[1].first ? 90 : 20).rgba) << what;
  }
  ImageIO::UseRunCopies({}, {});
  fs::remove_all(dir);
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
