/*
 * Checks that JSON scenes and templates turn into object trees, that bad files are refused whole,
 * and that saving, cloning and resource look-up keep their promises. The fixture points the asset
 * root at a temporary folder, where tests write their own files before loading them by name.
 * Loading goes through World, and the results are read from the live tree, the Recorder journal
 * and the captured log. The tests at the end work without the fixture, so they reset the world or
 * restore the roots themselves.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/log.h"
#include "engine/core/layers.h"
#include "engine/core/paths.h"
#include "engine/scene_io/scene_files.h"
#include "tests/engine/core/recorder.h"

using namespace Engine;
using EngineTest::Journal;
using EngineTest::Recorder;
namespace fs = std::filesystem;

namespace {

class SceneFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    World::Reset();
    Journal().clear();
    // The process id keeps test runs that go on at the same time out of each other's folder.
    _root = fs::temp_directory_path() / ("mb_scene_test_" + std::to_string(::getpid()));
    fs::create_directories(_root / "Resources" / "Prefabs");
    fs::create_directories(_root / "Scenes");
    // Kept so that TearDown can put it back; the asset root is shared by the whole process.
    _oldRoot = Paths::AssetRoot();
    Paths::SetAssetRoot(_root);
    // A template cached by an earlier test could otherwise be used in place of the file this test
    // writes under the same name.
    SceneFiles::ClearTemplateCache();
    SceneFiles::Install();
  }
  // Undoes SetUp: the objects and cached templates go before the folder they were loaded from is
  // deleted.
  void TearDown() override {
    World::Reset();
    SceneFiles::ClearTemplateCache();
    Paths::SetAssetRoot(_oldRoot);
    fs::remove_all(_root);
  }
  void Write(const fs::path& rel, const std::string& text) {
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, ready to be loaded on the next.
    std::ofstream(_root / rel) << text;
  }
  fs::path _root, _oldRoot;
};

// The target refers to id 3, which appears later in the text, so references can be resolved only
// after the whole tree has been read.
const char* kButtonTemplate = R"({"objects": [
  {"name": "Button", "id": 1, "components": [{"type": "Recorder", "id": 2, "fields": {"label": "button", "target": {"ref": 3}}}],
   "children": [{"name": "Label", "id": 3, "layer": "UI"}]}
]})";

TEST_F(SceneFilesTest, LoadsSceneWithReferencesAndTemplateInstances) {
  Write("Resources/Prefabs/Button.json", kButtonTemplate);
  // Ids may be texts here and numbers in the template. The peer names the object "ok" yet fills a
  // Recorder field, so it must end up at that object's component; "ok/Label" goes on from an id
  // down a path of names. The overrides change one field of the instance and switch its label off.
  Write("Scenes/Main.json", R"({"objects": [
    {"name": "Root", "id": "root", "transform": {"position": [1, 2, 3], "rotation": [0, 90, 0]},
     "components": [{"type": "EngineTest.Recorder", "id": "rec",
                     "fields": {"label": "root", "peer": {"ref": "ok"}, "target": {"ref": "ok/Label"}, "numbers": [4, 5]}}],
     "children": [
       {"template": "Prefabs/Button", "name": "OK", "id": "ok",
        "overrides": [{"type": "Recorder", "field": "label", "value": "ok"}, {"path": "Label", "active": false}]},
       {"name": "Off", "active": false, "components": [{"type": "Recorder", "fields": {"label": "off"}}]}
     ]}
  ]})");
  ASSERT_TRUE(World::LoadSceneNow("Main"));
  // The entries carry the labels from the file, so fields and overrides are in place before Awake
  // runs. The inactive "Off" stays silent.
  EXPECT_EQ(Journal(), (std::vector<std::string>{"root:Awake", "root:OnEnable", "ok:Awake", "ok:OnEnable"}));
  SceneObject* root = World::Find("Root");
  ASSERT_NE(root, nullptr);
  auto* rec = root->GetComponent<Recorder>();
  EXPECT_NEAR(glm::distance(root->GetTransform()->Position(), Vec3(1, 2, 3)), 0, 1e-5);
  EXPECT_NEAR(root->GetTransform()->EulerAngles().y, 90, 1e-3);
  ASSERT_TRUE(rec->peer);
  EXPECT_EQ(rec->peer->label, "ok");
  EXPECT_EQ(rec->peer->Owner()->Name(), "OK");
  EXPECT_EQ(rec->target.Get(), root->FindChild("OK/Label"));
  EXPECT_EQ(rec->numbers, (std::vector<int>{4, 5}));
  EXPECT_FALSE(root->FindChild("OK/Label")->ActiveSelf());
  // The template gives the layer by name, and "UI" is number 5.
  EXPECT_EQ(root->FindChild("OK/Label")->Layer(), 5);
  // The template's own reference points inside the instance.
  EXPECT_EQ(rec->peer->target.Get(), root->FindChild("OK/Label"));
}

TEST_F(SceneFilesTest, BadEntriesNameFileObjectAndFieldAndLoadNothing) {
  struct Bad {
    std::string text;
    const char* expected;
  };
  Write("Resources/Prefabs/Button.json", kButtonTemplate);
  std::string deepChildren;
  // 30000 nested objects, and below 300000 nested lists inside one field: enough to exhaust the
  // stack of a reader that recursed without a limit. The two texts test nesting of objects and of
  // values separately.
  for (int i = 0; i < 30000; ++i) deepChildren += R"({"name": "A", "children": [)";
  for (int i = 0; i < 30000; ++i) deepChildren += "]}";
  deepChildren = R"({"objects": [)" + deepChildren + "]}";
  const std::string deepValue = R"({"objects": [ {"name": "A", "components": [{"type": "Recorder", "fields": {"numbers": )" +
                                std::string(300000, '[') + std::string(300000, ']') + "}}]} ]}";
  // Expected texts are parts of the logged message; many include the path of the object and the
  // field, such as 'A/B' for a nested one. The layer 4294967297 is 2^32 + 1, which would pass as
  // layer 1 if it were cut to 32 bits.
  const std::vector<Bad> cases = {
      {R"({"objects": [ {"name": "A", "components": [{"type": "NoSuchThing"}]} ]})", "object 'A', field 'NoSuchThing': unknown component type"},
      {R"({"objects": [ {"name": "A", "components": [{"type": "Recorder", "fields": {"colour": 1}}]} ]})", "object 'A', field 'colour': unknown field"},
      {R"({"objects": [ {"name": "A", "children": [{"name": "B", "components": [{"type": "Recorder", "fields": {"peer": {"ref": 99}}}]}]} ]})", "object 'A/B', field 'peer': reference to nothing"},
      {R"({"objects": [ {"name": "A", "components": [{"type": "Recorder", "fields": {"label": 12}}]} ]})", "field 'label': expected a string"},
      {R"({"objects": [ {"name": "A", "layer": "Sky"} ]})", "unknown layer 'Sky'"},
      {R"({"objects": [ {"name": "A", "template": "Prefabs/Missing"} ]})", "template 'Prefabs/Missing' could not be loaded"},
      {R"({"objects": [ {"name": "A", "colour": "red"} ]})", "field 'colour': unknown entry"},
      {R"({"objects": [ {"nam": "A"} ]})", "every object needs a name"},
      {R"({"objects": [ )", "not valid JSON"},
      {R"([1, 2])", "needs an \"objects\" list"},
      // Entries of the wrong kind are load errors, never an escaped parser exception.
      {R"({"objects": [ {"name": 5} ]})", "field 'name': must be a text"},
      {R"({"objects": [ {"name": "A", "tag": 3} ]})", "object 'A', field 'tag': must be a text"},
      {R"({"objects": [ {"name": "A", "layer": 4294967297} ]})", "field 'layer': must be a layer name"},
      {R"({"objects": [ {"name": "A", "template": "Prefabs/Button", "overrides": [{"active": 1}]} ]})", "object 'A', field 'active': must be true or false"},
      {R"({"objects": [ {"name": "A", "template": "Prefabs/Button", "overrides": [{"path": 7}]} ]})", "object 'A', field 'overrides': \"path\" must be a text"},
      {R"({"objects": [ {"name": "A", "template": "Prefabs/Button", "overrides": [{"name": []}]} ]})", "field 'name': must be a text"},
      {R"({"objects": [ {"name": "A", "template": "Prefabs/Button", "overrides": [{"type": 1, "field": "label"}]} ]})", "\"type\" must be a type name"},
      // Nesting past the limit is refused before anything is built from it.
      {deepChildren, "nest deeper than"},
      {deepValue, "nest deeper than"},
  };
  for (const Bad& c : cases) {
    // Shortened because the deep texts run to hundreds of thousands of characters.
    SCOPED_TRACE(c.text.substr(0, 120));
    LogCapture log;
    World::Reset();
    // Stands for the scene already loaded. It must outlive the failed load, and no part of the bad
    // file, such as an "A", may show up beside it.
    World::CreateObject("Existing");
    // The same file is overwritten for each case, so a load has to read it afresh.
    Write("Scenes/Bad.json", c.text);
    EXPECT_FALSE(World::LoadSceneNow("Bad"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, c.expected)) << (log.Lines().empty() ? "" : log.Lines().front().text);
    EXPECT_TRUE(log.Contains("Bad.json"));
    EXPECT_NE(World::Find("Existing"), nullptr) << "a bad scene leaves the old one in place";
    EXPECT_EQ(World::Find("A"), nullptr);
  }
}

// A scene asked for at the end of a frame that cannot be built is told to the application, which
// would otherwise run on with nothing to show.
TEST_F(SceneFilesTest, ALoadAtTheEndOfAFrameThatFailsIsReported) {
  LogCapture log;
  Write("Scenes/Bad.json", R"({"objects": [ )");
  Write("Scenes/Good.json", R"({"objects": [ {"name": "A"} ]})");
  // LoadScene just notes the request; Step carries it out. The good scene goes first to show that
  // the failure name stays empty after a success.
  World::LoadScene("Good");
  World::Step(1.0f / 60);
  EXPECT_TRUE(World::FailedSceneLoad().empty());
  World::LoadScene("Bad");
  World::Step(1.0f / 60);
  // Holds the name that was passed to LoadScene, not a file path.
  EXPECT_EQ(World::FailedSceneLoad(), "Bad");
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Bad.json"));
}

TEST_F(SceneFilesTest, SaveRoundTripsAndInstantiateRepointsInnerReferences) {
  auto* outside = World::CreateObject("Outside");
  auto* root = World::CreateObject("Root");
  auto* child = World::CreateObject("Child", root);
  // The references cover both kinds: "one" points down at "two" and "two" back up at Root, both
  // inside the tree, while the target of "one" lies outside it.
  auto* r1 = root->AddComponent<Recorder>();
  auto* r2 = child->AddComponent<Recorder>();
  r1->label = "one";
  r1->peer = Ref<Recorder>(r2);
  r1->target = Ref<SceneObject>(outside);
  r2->label = "two";
  r2->target = Ref<SceneObject>(root);
  child->SetLayer(8);
  child->GetTransform()->SetLocalPosition({0, 1, 0});

  // The references must be sorted while cloning: one to an object within the copied tree moves to
  // its copy, and one to anything else keeps its old goal.
  SceneObject* copy = Instantiate(*root, nullptr);
  auto* c1 = copy->GetComponent<Recorder>();
  auto* c2 = copy->FindChild("Child")->GetComponent<Recorder>();
  EXPECT_EQ(c1->peer.Get(), c2) << "inner references point at the copies";
  EXPECT_EQ(c2->target.Get(), copy);
  EXPECT_EQ(c1->target.Get(), outside) << "outer references are kept";
  EXPECT_EQ(copy->FindChild("Child")->Layer(), 8);
  EXPECT_NE(copy->Id(), root->Id());

  r1->target.Reset();  // saving writes references inside the tree only
  const std::string saved = SceneFiles::Save(*root);
  std::vector<SceneFileError> errors;
  // Parse returns the roots to the caller and reports problems through errors, which is why the
  // list is checked before the roots are used.
  auto roots = SceneFiles::Parse(saved, "saved.json", errors);
  ASSERT_TRUE(errors.empty()) << errors.front().ToString();
  ASSERT_EQ(roots.size(), 1u);
  // Saving the parsed tree must give the same text again, so whatever Save writes, Parse has to
  // read back without loss.
  EXPECT_EQ(SceneFiles::Save(*roots.front()), saved);
  auto* back = roots.front()->GetComponent<Recorder>();
  EXPECT_EQ(back->peer->label, "two");
}

TEST_F(SceneFilesTest, InstantiateKeepsLocalOrWorldPlacement) {
  auto* parent = World::CreateObject("Parent");
  parent->GetTransform()->SetPosition({10, 0, 0});
  auto tmpl = World::CreateDetached("T");
  tmpl->GetTransform()->SetLocalPosition({1, 0, 0});
  // By default the local position is kept: 1 under a parent at 10 ends up at 11.
  SceneObject* local = Instantiate(*tmpl, parent);
  EXPECT_NEAR(local->GetTransform()->Position().x, 11, 1e-5);
  auto* loose = World::CreateObject("Loose");
  loose->GetTransform()->SetPosition({3, 0, 0});
  // With true the world position is kept, so the copy stays at 3 and its local x becomes -7.
  SceneObject* world = Instantiate(*loose, parent, true);
  EXPECT_NEAR(world->GetTransform()->Position().x, 3, 1e-5);
  EXPECT_EQ(world->Parent(), parent);
}

}  // namespace

namespace {
// Uses the asset root as it stands, so this test needs the real Example.json to be found there.
TEST(ShippedScenes, ExampleSceneLoads) {
  World::Reset();
  const auto file = Paths::AssetRoot() / "Scenes" / "Example.json";
  ASSERT_TRUE(std::filesystem::exists(file)) << file;
  ASSERT_TRUE(SceneFiles::LoadSceneFile(file, "Example"));
  SceneObject* floor = World::Find("House/Floor");
  ASSERT_NE(floor, nullptr);
  // Compared through the layer's name, so the test does not depend on its number.
  EXPECT_EQ(floor->Layer(), Layers::NameToLayer("Grid"));
  World::Reset();
}
}  // namespace

namespace {
TEST(Paths, ResourcePathsNeverLeaveTheResourceRoot) {
  const auto root = std::filesystem::temp_directory_path() / ("mb_paths_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "Resources" / "a");
  std::ofstream(root / "Resources" / "a" / "b.txt") << "x";
  // Lies next to Resources, so a path that climbs out of that folder would find it.
  std::ofstream(root / "secret.txt") << "x";
  const auto old = Paths::AssetRoot();
  Paths::SetAssetRoot(root);
  // Shows first that a proper path is found; without this, the empty results below could come from
  // a wrong root.
  EXPECT_FALSE(Paths::FindResource("a/b", {".txt"}).empty());
  // The absolute path matters because joining one to a folder with the / operator of
  // std::filesystem drops the folder. The empty extension lets it match as it stands.
  for (const char* bad : {"../secret", "a/../../secret", "/etc/passwd", "", "a\\..\\..\\secret"}) {
    SCOPED_TRACE(bad);
    EXPECT_TRUE(Paths::FindResource(bad, {".txt", ""}).empty());
  }
  Paths::SetAssetRoot(old);
  std::filesystem::remove_all(root);
}

// The overlay root before the asset root, extensions in the order given, files only; a changed
// root or a file written after an earlier look is seen at the next one.
TEST(Paths, FindResourceFollowsRootsExtensionsAndNewFiles) {
  namespace fs = std::filesystem;
  const auto base = fs::temp_directory_path() / ("mb_find_" + std::to_string(::getpid()));
  const fs::path one = base / "one", two = base / "two", overlay = base / "overlay";
  // Each root gets the same folder, so the results differ only through the files placed in it.
  for (const auto& root : {one, two, overlay}) fs::create_directories(root / "Resources" / "d");
  std::ofstream(one / "Resources" / "d" / "t.json") << "x";
  std::ofstream(two / "Resources" / "d" / "t.txt") << "x";
  // A folder whose name looks like a text file, to tell a check for files from a check for mere
  // existence.
  fs::create_directories(one / "Resources" / "d" / "dir.txt");
  const auto old = Paths::AssetRoot();
  const auto oldOverlay = Paths::OverlayRoot();
  // Without this, an overlay set earlier in the process could answer before the roots under test.
  Paths::SetOverlayRoot({});

  Paths::SetAssetRoot(one);
  EXPECT_EQ(Paths::FindResource("d/t", {".txt", ".json"}), one / "Resources" / "d" / "t.json");
  EXPECT_TRUE(Paths::FindResource("d/dir", {".txt"}).empty());  // a folder is not a resource
  // With both files present the order of the extensions decides: .txt first gives t.txt, and the
  // swapped list below gives t.json.
  std::ofstream(one / "Resources" / "d" / "t.txt") << "x";
  EXPECT_EQ(Paths::FindResource("d/t", {".txt", ".json"}), one / "Resources" / "d" / "t.txt");
  EXPECT_EQ(Paths::FindResource("d/t", {".json", ".txt"}), one / "Resources" / "d" / "t.json");

  Paths::SetAssetRoot(two);
  // The root two has no t.json, so the look-up moves on to the second extension.
  EXPECT_EQ(Paths::FindResource("d/t", {".json", ".txt"}), two / "Resources" / "d" / "t.txt");
  Paths::SetOverlayRoot(overlay);
  // The overlay has no such file yet, so the asset root still answers.
  EXPECT_EQ(Paths::FindResource("d/t", {".txt"}), two / "Resources" / "d" / "t.txt");
  std::ofstream(overlay / "Resources" / "d" / "t.txt") << "x";
  EXPECT_EQ(Paths::FindResource("d/t", {".txt"}), overlay / "Resources" / "d" / "t.txt");
  // Removing the overlay's file must uncover the one in the asset root again, so an earlier hit
  // may not be trusted once its file is gone.
  fs::remove(overlay / "Resources" / "d" / "t.txt");
  EXPECT_EQ(Paths::FindResource("d/t", {".txt"}), two / "Resources" / "d" / "t.txt");

  // Both roots are shared by the whole process and there is no fixture here to restore them.
  Paths::SetOverlayRoot(oldOverlay);
  Paths::SetAssetRoot(old);
  fs::remove_all(base);
}
}  // namespace
