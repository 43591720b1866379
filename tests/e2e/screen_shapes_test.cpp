// Every screen of the shipped game at the four tablet shapes (4:3, 16:10, 16:9, 19.5:9): each
// control a child can reach lies inside the screen and overlaps no other, and each label reads
// against what is behind it (4.5 : 1, or 3 : 1 from 32 px), measured on the rendered pixels.
// The screens are visited in one walk through the game; a new screen is one more line in
// kScreens, with the script steps that lead to it from the line before. With
// MB_SCREENSHOT_DIR set, a picture of every screen is written there as NAME-WxH.png.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "app/embedded_server.h"
#include "app/screen_audit.h"
#include "app/script_runner.h"
#include "engine/core/paths.h"
#include "engine/net/web_request.h"
#include "engine/platform/platform.h"
#include "engine/render/renderer.h"
#include "engine/scene_io/scene_files.h"
#include "framework/net/k_http_transport.h"
#include "game/arrangement/mb_window_furniture_arrangement.h"
#include "game/server/network_manager.h"
#include "tests/game/shell/shell_fixture.h"

namespace Kavo::Mossbrick::Testing {
namespace {

namespace fs = std::filesystem;

struct Shape {
  int width, height;
};

struct ScreenStop {
  const char* name;
  const char* steps;  // script lines from the stop before
};

constexpr const char* kEntrance = "MbScene_Enterance/Canvas_Enterance";
const ScreenStop kScreens[] = {
    {"login", "until-tappable MbScene_Enterance/LogInPanel/Panel/Btn_Guest 10"},
    {"login-exit-question",
     "tap MbScene_Enterance/LogInPanel/Btn_GameExit\nuntil-tappable PopupManager/PopupBox/Popup/Buttons/Btn_Cancel 2"},
    {"login-refused",
     "tap PopupManager/PopupBox/Popup/Buttons/Btn_Cancel\nuntil-inactive PopupManager/PopupBox 2\n"
     "tap MbScene_Enterance/LogInPanel/Panel/Btn_LogIn\n"
     "until-text MbScene_Enterance/LogInPanel/Panel/Error \"아이디와 비밀번호를 입력해 주세요.\" 10"},
    {"entrance",
     "tap MbScene_Enterance/LogInPanel/Panel/Btn_Guest\nuntil-inactive MbScene_Enterance/LogInPanel 10\n"
     "until-tappable MbScene_Enterance/Canvas_Enterance/Btn_GameStart 5"},
    {"grades", "tap MbScene_Enterance/Canvas_Enterance/Btn_GameStart\n"
               "until-tappable MbScene_Enterance/Canvas_Enterance/SelectClass/Panel/Btn_Close 2"},
    {"lobby", "tap MbScene_Enterance/Canvas_Enterance/SelectClass/Panel/Btn_Class4\n"
              "until-tappable MbScene_Lobby/Canvas_Lobby/BaseUI/Btn_Exit 6"},
    {"lobby-leave-box", "tap MbScene_Lobby/Canvas_Lobby/BaseUI/Btn_Exit\nuntil-tappable Button_No 2"},
    {"making-selection",
     "tap Button_No\nuntil-inactive KWindow_MessageBox 2\n"
     "tap MbScene_Lobby/Canvas_Lobby/BaseUI/Btn_FurnitureMakingSelection\n"
     "until-active MbScene_Lobby/Canvas_Lobby/Window_FurnitureMakingSelection 2"},
    {"arrangement",
     "tap MbScene_Lobby/Canvas_Lobby/BaseUI/Btn_FurnitureArrangement\n"
     "until-active MbListItem_DragFurniture#1 2"},
    {"arrangement-piece", "drag MbListItem_DragFurniture#0 cell:5,5\nframes 2\ntap cell:5,5\n"
                          "until-active MbScene_Lobby/Canvas_Lobby/GlobalButton 2"},
    {"gallery", "tap MbScene_Lobby/Canvas_Lobby/BaseUI/Btn_PictureGallery\n"
                "until-active MbScene_Lobby/Canvas_Lobby/Window_PictureGallery/PictureView/Empty 2"},
    {"gallery-pictures", "tap-text \"사진 찍기\"\nframes 2\ntap-text \"사진 찍기\"\nuntil-active MbListItem_Picture#1 2"},
    {"gallery-picture", "tap MbListItem_Picture#0\nuntil-active MbScene_Lobby/Canvas_Lobby/Window_PictureGallery/FullView 2"},
    {"ranking", "tap MbScene_Lobby/Canvas_Lobby/Window_PictureGallery/FullView\n"
                "tap MbScene_Lobby/Canvas_Lobby/Window_PictureGallery/Btn_Close\n"
                "tap MbScene_Lobby/Canvas_Lobby/BaseUI/Btn_Ranking\n"
                "tap MbScene_Lobby/Canvas_Lobby/Window_Ranking/Btn_OpenRank\nuntil-active RankingPage 2"},
};

class ScreenShapesTest : public ShellTest, public ::testing::WithParamInterface<Shape> {
 protected:
  void SetUp() override {
    const Shape shape = GetParam();
    Engine::Platform::Install(Engine::CreateHeadlessPlatform(shape.width, shape.height));
    ShellTest::SetUp();
    Engine::Screen::SetSize(shape.width, shape.height);
    NetworkManager::Reset();
    static std::atomic<int> s_run{0};
    _dataDir = fs::temp_directory_path() / ("mb-shapes-" + std::to_string(getpid()) + "-" + std::to_string(s_run++));
    fs::remove_all(_dataDir);
    fs::create_directories(_dataDir);
    Engine::Paths::SetDataDir(_dataDir);
    const fs::path config = _dataDir / "mossbrick.json";
    std::ofstream(config) << R"({"serverUrl": "", "guestLoginId": "guest", "guestLoginPw": "mossbrick2024"})";
    MbLaunchOptions options;
    options.configFile = config.string();
    std::string error;
    ASSERT_TRUE(MbAppSetup(options, &error)) << error;
    // Two pieces to furnish the house with.
    MbWindow_FurnitureArrangement::GivenPieces = {"Desk_1", "Chair_0"};
    ASSERT_TRUE(Engine::SceneFiles::LoadScene("Main"));
  }
  void TearDown() override {
    Engine::World::Reset();
    MbAppShutdown();
    NetworkManager::Reset();
    ShellTest::TearDown();
    Engine::Platform::Install(Engine::CreateHeadlessPlatform(1920, 1080));
    std::error_code ec;
    fs::remove_all(_dataDir, ec);
  }

  ::testing::AssertionResult Play(const std::string& script) {
    ::Mossbrick::ScriptRunner runner;
    std::string error;
    if (!runner.Load(script, &error)) return ::testing::AssertionFailure() << "load: " << error;
    // The runner's own time-outs end a script; this only stops one that would never end. Frames
    // while an answer of the embedded server is outstanding do not count: they are quick, and on
    // a busy machine the answer (after the sample accounts' hashes) takes however long it takes.
    for (int n = 0; n < 6000 && runner.BeforeFrame();) {
      Frames();
      if (Engine::WebRequests::InFlight() == 0 && Kavo::KHttpTransport::ActiveCount() == 0) ++n;
    }
    if (!runner.Finished()) return ::testing::AssertionFailure() << "the script did not end: " << script;
    if (runner.Failed()) return ::testing::AssertionFailure() << runner.Failure();
    return ::testing::AssertionSuccess();
  }

  fs::path _dataDir;
};

TEST_P(ScreenShapesTest, EveryControlOnScreenApartAndEveryLabelReadable) {
  const Shape shape = GetParam();
  const char* shots = std::getenv("MB_SCREENSHOT_DIR");
  for (const ScreenStop& stop : kScreens) {
    SCOPED_TRACE(stop.name);
    // Button tints and fades settle before anything is measured.
    ASSERT_TRUE(Play(std::string(stop.steps) + "\nwait 0.6"));
    const auto controls = ::Mossbrick::ScreenAudit::ReachableControls();
    EXPECT_FALSE(controls.empty());
    for (const std::string& fault : ::Mossbrick::ScreenAudit::LayoutFaults()) ADD_FAILURE() << fault;
    const auto labels = ::Mossbrick::ScreenAudit::MeasureLabels();
    EXPECT_FALSE(labels.empty());
    for (const std::string& fault : ::Mossbrick::ScreenAudit::ContrastFaults(labels)) ADD_FAILURE() << fault;
    if (shots && *shots) {
      fs::create_directories(shots);
      const std::string file = std::string(stop.name) + "-" + std::to_string(shape.width) + "x" +
                               std::to_string(shape.height) + ".png";
      Engine::Renderer::CaptureNow(fs::path(shots) / file);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Tablets, ScreenShapesTest,
                         ::testing::Values(Shape{1024, 768}, Shape{1280, 800}, Shape{1920, 1080}, Shape{2340, 1080}),
                         [](const ::testing::TestParamInfo<Shape>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace Kavo::Mossbrick::Testing
