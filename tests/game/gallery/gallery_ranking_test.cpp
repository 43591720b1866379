// The shipped gallery window and ranking page, instantiated from their templates: pictures
// taken from the button appear newest first and open at full size; the page lists the ranking
// source's rows or says there are none.
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/core/paths.h"
#include "engine/platform/platform.h"
#include "engine/scene_io/scene_files.h"
#include "engine/storage/stored_settings.h"
#include "framework/core/k_event_handler.h"
#include "game/gallery/mb_window_picture_gallery.h"
#include "game/gallery/mb_window_ranking.h"
#include "game/gallery/picture_album.h"
#include "game/records/mb_record_keeper.h"
#include "game/server/mb_net_data_center.h"
#include "game/shell/lobby_state.h"
#include "tests/game/shell/shell_fixture.h"

namespace Kavo::Mossbrick::Testing {
namespace {

namespace fs = std::filesystem;

class GalleryTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    folder = fs::temp_directory_path() / ("mb_gallery_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder);
    PictureAlbum::SetFolder(folder);
    canvas = MakeCanvas();
  }
  void TearDown() override {
    PictureAlbum::Reset();
    fs::remove_all(folder);
    ShellTest::TearDown();
  }
  template <class T>
  T* Place(const std::string& path) {
    auto tpl = Engine::SceneFiles::LoadTemplate(path);
    EXPECT_TRUE(tpl) << path;
    if (!tpl) return nullptr;
    Engine::SceneObject* o = Engine::Instantiate(*tpl, canvas);
    return o->GetComponent<T>();
  }
  fs::path folder;
  Engine::SceneObject* canvas = nullptr;
};

TEST_F(GalleryTest, PicturesTakenAppearNewestFirstAndOpenAtTheSizeShown) {
  auto* gallery = Place<MbWindow_PictureGallery>("04. Prefab/Shell/Window_PictureGallery");
  ASSERT_NE(gallery, nullptr);
  gallery->Init();
  eLobbySceneState asked = eLobbySceneState::Max;
  KEventHandler::RegisterEvent(kSetLobbyStateEvent, [&](eLobbySceneState s) { asked = s; });
  gallery->OpenSubWindow();
  Frames();
  EXPECT_TRUE(gallery->Empty->ActiveSelf());
  EXPECT_TRUE(gallery->_items.empty());

  gallery->TryPictureButton->onClick.Invoke();
  gallery->TryPictureButton->onClick.Invoke();
  Frames();
  EXPECT_TRUE(log->Contains("사진찎음"));
  ASSERT_EQ(gallery->_items.size(), 2u);
  EXPECT_FALSE(gallery->Empty->ActiveSelf());
  EXPECT_EQ(gallery->_items[0]->_full.filename(), "Picture_000002.png");
  EXPECT_EQ(gallery->_items[1]->_full.filename(), "Picture_000001.png");
  ASSERT_TRUE(gallery->_items[0]->Icon->sprite);
  EXPECT_LE(gallery->_items[0]->Icon->sprite->GetTexture()->Width(), 384);

  gallery->_items[1]->Owner()->GetComponent<Engine::Button>()->onClick.Invoke();
  EXPECT_TRUE(gallery->FullView->Owner()->ActiveSelf());
  // Read at the size the full view draws it (smaller than the screen it was taken of, its shape
  // kept), so the device copies it pixel for pixel.
  const auto& shown = gallery->FullImage->sprite->GetTexture();
  EXPECT_LT(shown->Width(), 1920);
  EXPECT_NEAR(static_cast<double>(shown->Width()) / shown->Height(), 1920.0 / 1080.0, 0.01);
  EXPECT_EQ(MbWindow_PictureGallery::ShownSize(*gallery->FullImage, shown->Width(), shown->Height()),
            std::pair(shown->Width(), shown->Height()));
  // Its device copy, written from the file's rows as they are read, is the picture read at that
  // size.
  const auto expected = PictureAlbum::LoadShown(gallery->_items[1]->_full, [&](int, int) {
    return std::pair(shown->Width(), shown->Height());
  });
  ASSERT_TRUE(expected);
  Engine::RenderDevice& device = Engine::Platform::Current()->Device();
  const Engine::TextureId copy = shown->DeviceTexture();
  ASSERT_NE(copy, 0u);
  device.SetTarget(0);
  device.SetClip(nullptr);
  device.DrawTexture(copy, nullptr, 0, 0, static_cast<float>(shown->Width()), static_cast<float>(shown->Height()),
                     Engine::Color32{});
  device.Finish();
  const Engine::PixelImage frame = device.ReadPixels();
  int differing = 0;
  for (int y = 0; y < expected->height; ++y)
    for (int x = 0; x < expected->width; ++x)
      if (frame.At(x, y) != expected->At(x, y)) ++differing;
  EXPECT_EQ(differing, 0);
  gallery->FullView->onClick.Invoke();
  EXPECT_FALSE(gallery->FullView->Owner()->ActiveSelf());
  EXPECT_FALSE(gallery->FullImage->sprite);  // closed, the whole picture is not held

  // Opened again later, the gallery reads the album afresh.
  gallery->CloseSubWindow();
  gallery->OpenSubWindow();
  EXPECT_EQ(gallery->_items.size(), 2u);
  gallery->TempExit->onClick.Invoke();
  EXPECT_EQ(asked, eLobbySceneState::None);
}

TEST_F(GalleryTest, APictureThatCannotBeKeptIsToldAndLeavesTheListAsItWas) {
  auto* gallery = Place<MbWindow_PictureGallery>("04. Prefab/Shell/Window_PictureGallery");
  ASSERT_NE(gallery, nullptr);
  gallery->Init();
  gallery->OpenSubWindow();
  fs::create_directories(folder.parent_path());
  std::ofstream(folder) << "not a folder";
  gallery->TryPictureButton->onClick.Invoke();
  EXPECT_TRUE(gallery->Message->Owner()->ActiveSelf());
  EXPECT_NE(gallery->Message->text.find("저장하지 못했어요"), std::string::npos);
  EXPECT_TRUE(gallery->_items.empty());
  EXPECT_TRUE(gallery->Empty->ActiveSelf());
  fs::remove(folder);
}

TEST_F(GalleryTest, RankingPageOpensWithTheSourcesRowsAndCloses) {
  auto* page = Place<MbWindow_Ranking>("04. Prefab/Shell/RankingPage");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(MbWindow_Ranking::Instance(), page);
  EXPECT_FALSE(page->IsOpen());  // hidden right after start-up

  // Before anyone has logged in there is nothing to show.
  page->OpenRankPage();
  EXPECT_TRUE(page->IsOpen());
  EXPECT_TRUE(page->_rows.empty());
  EXPECT_TRUE(page->Empty->ActiveSelf());
  page->ExitButton->onClick.Invoke();
  EXPECT_FALSE(page->IsOpen());

  MbNetDataCenter::User->Name = "모스";
  MbNetDataCenter::User->CumulativeScore = 0;
  page->OpenRankPage();
  ASSERT_EQ(page->_rows.size(), 1u);
  EXPECT_EQ(page->_rows[0]->Text_Rank->text, "1");
  EXPECT_EQ(page->_rows[0]->Text_Name->text, "모스");
  EXPECT_EQ(page->_rows[0]->Text_Score->text, "0");
  EXPECT_FALSE(page->Empty->ActiveSelf());

  struct Class : IRankingSource {
    std::vector<RankEntry> Entries() const override { return {{1, "가람", 950}, {2, "나래", 720}, {3, "다온", 35}}; }
  };
  MbWindow_Ranking::SetSource(std::make_shared<Class>());
  page->OpenRankPage();  // opening again replaces the rows
  ASSERT_EQ(page->_rows.size(), 3u);
  EXPECT_EQ(page->_rows[2]->Text_Name->text, "다온");
  EXPECT_EQ(page->_rows[2]->Text_Score->text, "35");
  EXPECT_EQ(canvas->FindChild("RankingPage/Card/Rows")->ChildCount(), 3);
}

// Without a school server that keeps records, the page ranks the children known on this device:
// the highest score first, equal scores sharing a place, the first thirty only, and the child's
// own row marked.
TEST_F(GalleryTest, RankingPageRanksTheChildrenKnownOnThisDevice) {
  const fs::path data = folder / "data";
  fs::create_directories(data);
  Engine::Paths::SetDataDir(data);
  Engine::StoredSettings::Reset();
  nlohmann::json known = {{"ara", {{"name", "아라"}, {"score", 80}}},
                          {"bom", {{"name", "봄"}, {"score", 50}}},
                          {"chan", {{"name", "찬"}, {"score", 100}}},
                          {"guest", {{"name", "손님"}, {"score", 80}}}};
  for (int i = 0; i < 30; ++i) known["z" + std::to_string(10 + i)] = {{"name", "친구" + std::to_string(i)}, {"score", 5}};
  Engine::StoredSettings::SetString(MbRecordKeeper::kKnownChildrenKey, known.dump());
  MbRecordKeeper::OnSessionReady("", "손님");
  auto* page = Place<MbWindow_Ranking>("04. Prefab/Shell/RankingPage");
  ASSERT_NE(page, nullptr);
  page->OpenRankPage();
  ASSERT_EQ(page->_rows.size(), 30u);
  struct Row {
    const char *place, *name, *score;
  };
  const Row top[] = {{"1", "찬", "100"}, {"2", "아라", "80"}, {"2", "손님 (나)", "80"}, {"4", "봄", "50"}, {"5", "친구0", "5"}};
  for (std::size_t i = 0; i < std::size(top); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(page->_rows[i]->Text_Rank->text, top[i].place);
    EXPECT_EQ(page->_rows[i]->Text_Name->text, top[i].name);
    EXPECT_EQ(page->_rows[i]->Text_Score->text, top[i].score);
  }
  EXPECT_EQ(page->_rows[29]->Text_Rank->text, "5");
  Engine::StoredSettings::Reset();
  Engine::Paths::Reset();
}

}  // namespace
}  // namespace Kavo::Mossbrick::Testing
