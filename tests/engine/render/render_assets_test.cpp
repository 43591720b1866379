// Textures, sprites and materials by resource path through the resources module, and the
// material file's checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/platform/image_io.h"
#include "engine/platform/platform.h"
#include "engine/render/render_assets.h"
#include "engine/resources/resources.h"
#include "tests/engine/ui/ui_fixture.h"

namespace Engine::Testing {
namespace {

namespace fs = std::filesystem;

class RenderAssetsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Resources::Reset();
    root = fs::temp_directory_path() / ("mb_render_assets_" + std::to_string(::getpid()));
    fs::create_directories(root / "Resources/Pics");
    PixelImage img;
    img.width = 4;
    img.height = 2;
    img.rgba.assign(4 * 2 * 4, 255);
    ASSERT_TRUE(ImageIO::SavePng(img, root / "Resources/Pics/Wide.png"));
    Paths::SetOverlayRoot(root);
  }
  void TearDown() override {
    Paths::SetOverlayRoot({});
    Resources::Reset();
    fs::remove_all(root);
    UiTest::TearDown();
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(root / "Resources" / name) << text; }
  fs::path root;
};

TEST_F(RenderAssetsTest, LoadsByPathWithoutExtension) {
  auto sprite = Resources::Load<Sprite>("Pics/Wide");
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->Size(), Vec2(4, 2));
  EXPECT_EQ(sprite->Pivot(), Vec2(0.5f));
  EXPECT_EQ(sprite->path, "Pics/Wide");
  EXPECT_EQ(Resources::Load<Sprite>("Pics/Wide"), sprite);  // cached
  auto texture = RenderAssets::LoadTexture("Pics/Wide");
  ASSERT_TRUE(texture);
  EXPECT_NE(texture->DeviceTexture(), 0u);
  // The game's own pictures are found the same way.
  EXPECT_TRUE(Resources::Load<Sprite>("01. Texture/Furniture/Sofa_1"));
  LogCapture log;
  EXPECT_FALSE(Resources::Load<Sprite>("Pics/Missing"));
}

TEST_F(RenderAssetsTest, APictureNothingShowsLetsItsDeviceCopyGoAndDrawsTheSameAfterwards) {
  PixelImage other;
  other.width = 3;
  other.height = 3;
  for (int i = 0; i < 9; ++i) other.rgba.insert(other.rgba.end(), {static_cast<std::uint8_t>(20 * i), 90, 200, 255});
  ASSERT_TRUE(ImageIO::SavePng(other, root / "Resources/Pics/Other.png"));
  auto shown = RenderAssets::LoadTexture("Pics/Wide");
  auto hidden = RenderAssets::LoadTexture("Pics/Other");
  ASSERT_TRUE(shown && hidden);
  const TextureId shownId = shown->DeviceTexture();
  ASSERT_NE(hidden->DeviceTexture(), 0u);
  const int held = Texture::UploadedFromFilesCount();
  // Only one of them is asked for, frame after frame.
  for (long long i = 0; i < Texture::kIdleFramesBeforeRelease + 40; ++i) {
    Frames(1);
    EXPECT_EQ(shown->DeviceTexture(), shownId);
  }
  EXPECT_EQ(Texture::UploadedFromFilesCount(), held - 1);
  // A screen that stops showing a picture can let it go at once.
  shown->LetDeviceCopyGo();
  EXPECT_EQ(Texture::UploadedFromFilesCount(), held - 2);
  EXPECT_NE(shown->DeviceTexture(), 0u);
  EXPECT_EQ(Texture::UploadedFromFilesCount(), held - 1);
  // Read again from its file, the picture is what it was.
  RenderDevice& device = Platform::Current()->Device();
  const TextureId again = hidden->DeviceTexture();
  ASSERT_NE(again, 0u);
  EXPECT_EQ(Texture::UploadedFromFilesCount(), held);
  device.SetTarget(0);
  device.SetClip(nullptr);
  device.Clear(Color32{0, 0, 0, 255});
  device.DrawTexture(again, nullptr, 0, 0, 3, 3, Color32{});
  device.Finish();
  const PixelImage screen = device.ReadPixels();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      for (int c = 0; c < 4; ++c)
        EXPECT_EQ(screen.rgba[(static_cast<std::size_t>(y) * screen.width + x) * 4 + c], other.rgba[(y * 3 + x) * 4 + c])
            << x << "," << y;
}

// A picture of the cache whose last image is gone lets its device copy go within a few frames;
// one whose image is only hidden keeps it (it may show again at any moment). The cache keeps
// the sprite either way, and a new image of it draws it again from its file.
TEST_F(RenderAssetsTest, APictureNothingCanDrawAnyMoreLetsItsDeviceCopyGoAtOnce) {
  PixelImage other;
  other.width = 3;
  other.height = 3;
  other.rgba.assign(3 * 3 * 4, 200);
  ASSERT_TRUE(ImageIO::SavePng(other, root / "Resources/Pics/Other.png"));
  ASSERT_TRUE(ImageIO::SavePng(other, root / "Resources/Pics/Third.png"));
  SceneObject* canvas = MakeCanvas();
  auto show = [&](const std::string& path, Vec2 at) {
    SceneObject* o = MakeBox(canvas, path, at, {3, 3});
    o->GetComponent<Image>()->sprite = Resources::Load<Sprite>(path);
    return o;
  };
  SceneObject* gone = show("Pics/Wide", {0, 0});
  SceneObject* hidden = show("Pics/Other", {10, 0});
  show("Pics/Third", {20, 0});
  Frames(2);
  const int held = Texture::UploadedFromFilesCount();
  ASSERT_GE(held, 3);
  const Sprite* cached = Resources::Load<Sprite>("Pics/Wide").get();

  World::Destroy(gone);
  hidden->SetActive(false);
  Frames(static_cast<int>(Texture::kIdleFramesBeforeReleaseUnheld) + 2);
  EXPECT_EQ(Texture::UploadedFromFilesCount(), held - 1);
  EXPECT_TRUE(Resources::IsCached("Pics/Wide", Sprite::kAssetType));

  SceneObject* again = show("Pics/Wide", {0, 0});
  EXPECT_EQ(again->GetComponent<Image>()->sprite.get(), cached);
  Frames(1);
  EXPECT_EQ(Texture::UploadedFromFilesCount(), held);
}

TEST_F(RenderAssetsTest, MaterialFilesAreCheckedAsTheyLoad) {
  Write("Pics/Wood.json", R"({"color": [1, 0.5, 0.25], "texture": "Pics/Wide", "textureScale": [2, 3]})");
  auto m = RenderAssets::LoadMaterial("Pics/Wood");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->color, Vec4(1, 0.5f, 0.25f, 1));
  EXPECT_EQ(m->mainTextureScale, Vec2(2, 3));
  ASSERT_TRUE(m->mainTexture);
  EXPECT_EQ(m->mainTexture->Width(), 4);

  struct Case {
    const char* json;
    const char* error;
  };
  const Case bad[] = {
      {R"({"color": "red"})", "\"color\" must be [r, g, b] or [r, g, b, a]"},
      {R"({"color": [1, "x", 0]})", "\"color\" must hold numbers"},
      {R"({"textureScale": [1]})", "\"textureScale\" must be [x, y]"},
      {R"({"texture": "Pics/None"})", "texture not found: Pics/None"},
      {"[1, 2]", "not a JSON object"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.json);
    std::string error;
    LogCapture log;
    EXPECT_FALSE(Material::Parse(c.json, [](const std::string& p) { return RenderAssets::LoadTexture(p); }, &error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace Engine::Testing
