/*
 * Checks the general helpers: ids, random ranges, parsing, copying, JSON and XML, scene-object
 * placement, easing and collision maths, and the container, XML and matrix extensions. Record and
 * Request are described with Boost.Describe so that the copying and serializing helpers can walk
 * their members. Tests that need a world or fresh counters run on the framework fixture, while the
 * pure maths, XML and matrix tests use plain TEST. Many cases pin down what happens on bad, empty
 * or missing input, because callers get a default value there more often than an exception.
 */
#include <map>
#include <memory>
#include <set>

#include "engine/core/world.h"
#include "engine/render/mesh.h"
#include "fixture.h"
#include "framework/core/k_extensions.h"
#include "framework/core/k_object.h"
#include "framework/core/k_util.h"

using namespace Kavo;
using Engine::Vec3;

namespace {
// Mixes plain values, a list held by value and two shared pointers, so that a copy can be checked
// for what it duplicates and what it shares.
struct Record {
  int id = 0;
  std::string name;
  std::vector<int> values;
  std::shared_ptr<std::vector<int>> sharedList;
  std::shared_ptr<Record> next;
};
BOOST_DESCRIBE_STRUCT(Record, (), (id, name, values, sharedList, next))

struct Request {
  int userNo = 0;
  std::string uuid;
  bool isGuest = false;
  std::vector<float> scores;
  Vec3 pos{0, 0, 0};
};
// The JSON test expects its keys in the order of this list, so reordering it changes the expected
// text.
BOOST_DESCRIBE_STRUCT(Request, (), (userNo, uuid, isGuest, scores, pos))

class UtilTest : public FrameworkTest {};
}  // namespace

TEST_F(UtilTest, IdsAndRandomRanges) {
  EXPECT_EQ(KUtil::CreateUniqueId(), 1001);
  // The optional argument is added to the next number: 1002 + 100 = 1102. The 32-bit ids count
  // separately and begin at 1001 again. These exact values need both counters to be at their start
  // when the test runs.
  EXPECT_EQ(KUtil::CreateUniqueId(100), 1102);
  EXPECT_EQ(KUtil::CreateUniqueId32(), 1001);
  // Equal bounds give the bound itself and not an error for an empty range.
  EXPECT_EQ(KUtil::RandomRange(3, 3), 3);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    // The upper bound is exclusive for integers, while the float check below also accepts its
    // upper end. With 2000 draws, missing one of the four values by chance is practically
    // impossible.
    const int v = KUtil::RandomRange(0, 4);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 4);
    seen.insert(v);
    const float f = KUtil::RandomRange(1.0f, 2.0f);
    ASSERT_GE(f, 1.0f);
    ASSERT_LE(f, 2.0f);
  }
  EXPECT_EQ(seen.size(), 4u);
  std::vector<int> list = {1, 2, 3, 4, 5, 6};
  KUtil::Shuffle(list);
  // Comparing as multisets ignores the order but notices a lost or doubled element.
  EXPECT_EQ(std::multiset<int>(list.begin(), list.end()), (std::multiset<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(UtilTest, ParsingAndHashes) {
  Vec3 v(9, 9, 9);
  // A component that is not a number becomes 0, replacing the old 9, and the call still succeeds.
  // With too few components the call fails and leaves the vector untouched.
  EXPECT_TRUE(KUtil::TryParse("1.5,2,x", v, ','));
  EXPECT_EQ(v, Vec3(1.5f, 2, 0));
  EXPECT_FALSE(KUtil::TryParse("1,2", v, ','));
  EXPECT_EQ(v, Vec3(1.5f, 2, 0));
  EXPECT_EQ(KUtil::StringHash(""), 0);
  EXPECT_EQ(KUtil::StringHash("a"), 1);
  // Letters count from a = 1 and the weight grows by 31 per position, so "ab" gives 1 + 31 * 2 =
  // 63.
  EXPECT_EQ(KUtil::StringHash("ab"), 1 + 31 * 2);
  int n = -1;
  // Words are counted from one here, so 2 picks "12". Word 3 is "x", which is no number, and
  // writes 0 over the earlier 12.
  KUtil::Sscanf("move 12 x", 2, n);
  EXPECT_EQ(n, 12);
  KUtil::Sscanf("move 12 x", 3, n);
  EXPECT_EQ(n, 0);
  // Tokens are counted from zero, and both the comma and the slash separate them. An index past
  // the end and an empty token both give "", so a caller cannot tell them apart.
  EXPECT_EQ(StringExtensions::GetToken("a,b/c", 2), "c");
  EXPECT_EQ(StringExtensions::GetToken("a,b/c", 3), "");
  EXPECT_EQ(StringExtensions::GetToken("a,,b", 1), "");
  // The whole text has to be a number that fits the type: trailing letters give 0, and so does
  // 40000, which is above the 16-bit maximum of 32767.
  EXPECT_EQ(StringExtensions::ToInt("12x"), 0);
  EXPECT_EQ(StringExtensions::ToShort("40000"), 0);
  EXPECT_EQ(StringExtensions::ToLong("-9000000000"), -9000000000LL);
}

TEST_F(UtilTest, CloneSharesFieldObjectsAndDataCopyClonesLists) {
  auto inner = std::make_shared<std::vector<int>>(std::vector<int>{1});
  std::vector<std::shared_ptr<Record>> list = {std::make_shared<Record>(Record{1, "a", {1, 2}, inner, nullptr})};
  // The clone is one level deep: each record is new, but its shared pointers still point to the
  // same objects, so a change to the shared list shows in both.
  auto copy = KUtil::CloneProcedure(list);
  ASSERT_EQ(copy.size(), 1u);
  EXPECT_NE(copy[0], list[0]);                       // a new record
  EXPECT_EQ(copy[0]->sharedList, list[0]->sharedList);  // sharing the field objects
  EXPECT_EQ(copy[0]->values, list[0]->values);

  // The target begins with a next of its own and no shared list, the reverse of the source, so
  // both the kept and the filled-in case are covered.
  Record target{5, "keep", {9}, nullptr, std::make_shared<Record>()};
  auto keepNext = target.next;
  Record source{7, "new", {3, 4}, inner, nullptr};
  KUtil::DataCopy(target, source);
  EXPECT_EQ(target.id, 7);
  EXPECT_EQ(target.values, (std::vector<int>{3, 4}));
  EXPECT_EQ(target.next, keepNext);  // source value none: the target keeps its own
  EXPECT_NE(target.sharedList, inner);  // a shared list is cloned into a new list
  EXPECT_EQ(*target.sharedList, *inner);
}

TEST_F(UtilTest, JsonAndXmlForms) {
  Request r{12, "u-1", true, {0.5f}, {1, 2, 3}};
  // Whole floats keep a decimal part in the text (1.0), and the vector becomes an object with x, y
  // and z.
  EXPECT_EQ(KUtil::ToJson(r),
            R"({"userNo":12,"uuid":"u-1","isGuest":true,"scores":[0.5],"pos":{"x":1.0,"y":2.0,"z":3.0}})");
  auto back = KUtil::FromJson<Request>(KUtil::ToJson(r));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->uuid, "u-1");
  EXPECT_EQ(back->pos, Vec3(1, 2, 3));
  // A value of the wrong type fails the whole parse, whereas a key that is absent leaves the
  // member at its default, as the partial case below shows.
  EXPECT_FALSE(KUtil::FromJson<Request>("{\"userNo\": \"twelve\"}"));
  EXPECT_FALSE(KUtil::FromJson<Request>("not json"));
  auto partial = KUtil::FromJson<Request>("{\"uuid\": \"x\"}");
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->userNo, 0);

  const std::string path = ::testing::TempDir() + "/request.xml";
  ASSERT_TRUE(KUtil::SerializeXML(path, r));
  auto x = KUtil::DeserializeXML<Request>(path);
  ASSERT_TRUE(x);
  EXPECT_EQ(x->userNo, 12);
  EXPECT_TRUE(x->isGuest);
  EXPECT_EQ(x->scores, (std::vector<float>{0.5f}));
  // A file that cannot be found gives an empty result and no exception.
  EXPECT_FALSE(KUtil::DeserializeXML<Request>(path + ".missing"));
}

TEST_F(UtilTest, DestroyAllChildrenEmptiesTheParentAtOnce) {
  for (bool immediate : {false, true}) {
    auto* parent = Engine::World::CreateObject("P");
    Engine::World::CreateObject("a", parent);
    auto* b = Engine::World::CreateObject("b", parent);
    Engine::World::CreateObject("deep", b);
    Engine::Ref<Engine::SceneObject> bRef(b);
    KUtil::DestroyAllChildren(parent->GetTransform(), immediate);
    // The parent is empty before the world steps, in both modes. Whether the objects themselves
    // are gone is asked only after the step, which gives a deferred destruction time to finish.
    EXPECT_EQ(parent->ChildCount(), 0);
    Engine::World::Step(0.016f);
    EXPECT_FALSE(bRef);
    EXPECT_EQ(Engine::World::Find("deep"), nullptr);
  }
}

TEST_F(UtilTest, BoundingBoxAlwaysHoldsTheOrigin) {
  auto* model = Engine::World::CreateObject("Model");
  auto* part = Engine::World::CreateObject("Part", model);
  part->AddComponent<Engine::MeshFilter>()->SetPrimitive(Engine::PrimitiveType::Box);
  part->AddComponent<Engine::MeshRenderer>();
  // The unit box centred at 5.5 spans x from 5 to 6. The minimum is still 0 because the origin is
  // included, and y runs down to -0.5.
  part->GetTransform()->SetPosition(Vec3(5.5f, 0, 0));
  part->SetActive(false);  // inactive renderers count too
  const KBounds box = KUtil::FindBoundingBox(model);
  EXPECT_NEAR(box.Min().x, 0.0f, 1e-5f);
  EXPECT_NEAR(box.Max().x, 6.0f, 1e-5f);
  EXPECT_NEAR(box.Min().y, -0.5f, 1e-5f);
  // Without a renderer, the result is a box of zero size.
  const KBounds empty = KUtil::FindBoundingBox(Engine::World::CreateObject("Empty"));
  EXPECT_EQ(empty.Size(), Vec3(0));
}

TEST_F(UtilTest, PlacementHelpers) {
  auto* parent = Engine::World::CreateObject("P");
  parent->GetTransform()->SetPosition(Vec3(3, 0, 0));
  auto* child = Engine::World::CreateObject("C");
  child->GetTransform()->SetPosition(Vec3(1, 1, 1));
  KUtil::SetParent(parent, child, true);
  EXPECT_EQ(child->GetTransform()->Parent(), parent->GetTransform());
  // With true as the last argument the child moves to the parent's place: it ends at (3, 0, 0) and
  // not at its old (1, 1, 1).
  EXPECT_EQ(child->GetTransform()->Position(), Vec3(3, 0, 0));
  // The target hangs two levels below the parent, so finding it needs a search through all
  // descendants.
  Engine::World::CreateObject("Target", child);
  EXPECT_NE(KUtil::FindTransform(parent->GetTransform(), "Target"), nullptr);
  EXPECT_EQ(KUtil::FindTransform(nullptr, "Target"), nullptr);
  KUtil::SetLayer(parent, "Grid");
  // The layer set on the parent reaches the child too; "Grid" is layer 8.
  EXPECT_EQ(child->Layer(), 8);
  // Layer numbers wrap at 32, so 40 is tested as bit 8, the one set in the mask.
  EXPECT_TRUE(KUtil::InLayerMask(1 << 8, 40));
}

TEST(KUtilMathTest, EasingAndAngles) {
  EXPECT_FLOAT_EQ(KUtil::GetEaseCurveValue(eEaseCurveType::EaseOutBounce, 1, 1, 0), 1.0f);
  EXPECT_FLOAT_EQ(KUtil::GetEaseCurveValue(eEaseCurveType::EaseInOutQuad, 0.5f, 1, 0), 0.5f);
  EXPECT_FLOAT_EQ(KUtil::GetEaseCurveValue(eEaseCurveType::EaseOutQuad, 2.0f), 1.0f);  // clamped
  EXPECT_FLOAT_EQ(KUtil::GetEaseCurveValue(eEaseCurveType::EaseInExpo, 0, 1, 5), 0.0f);  // fixed ends ignore Y
  // Max is no curve of its own; it gives the same value as EaseInSine.
  EXPECT_NEAR(KUtil::GetEaseCurveValue(eEaseCurveType::Max, 1), KUtil::GetEaseCurveValue(eEaseCurveType::EaseInSine, 1), 1e-6f);
  for (int c = 0; c < static_cast<int>(eEaseCurveType::Max); ++c) {
    const auto type = static_cast<eEaseCurveType>(c);
    // Each curve has to end at 1. The curve number is streamed so that a failure inside the loop
    // names its case.
    EXPECT_NEAR(KUtil::GetEaseCurveValue(type, 1.0f), 1.0f, 1e-4f) << c;
    if (type != eEaseCurveType::EaseInSine) {
      EXPECT_NEAR(KUtil::GetEaseCurveValue(type, 0.0f), 0.0f, 1e-4f) << c;
    }
  }
  // Equal ends would mean a division by zero; the result is 0 instead.
  EXPECT_FLOAT_EQ(KUtil::InverseLerp(2, 2, 5), 0.0f);
  // A zero vector has no direction, and the angle is then 0 and not NaN.
  EXPECT_FLOAT_EQ(KUtil::Angle(Vec3(0), Vec3(1, 0, 0)), 0.0f);
  EXPECT_NEAR(KUtil::Angle(Vec3(1, 0, 0), Vec3(0, 0, 1)), 90.0f, 1e-4f);
  // The short way from 350 to 10 is 20 degrees upward, so the goal is 370. A step of 1 * 100 would
  // overshoot and is cut there, and the result is not wrapped back into 0 to 360.
  EXPECT_FLOAT_EQ(KUtil::LerpAngle(350, 10, 1, 100), 370.0f);  // never passes the target
  EXPECT_FLOAT_EQ(KUtil::IncrementValueTowardTarget(0, 10, 1, 3), 3.0f);
  EXPECT_EQ(KUtil::TimeToFrame(1.0f), 30);
  float t = -1;
  // The centres are 10 apart and the radii take 1 each, which leaves a gap of 8. At a closing
  // speed of 1 they touch at t = 8. In the second call the first sphere moves away, so there is no
  // contact.
  EXPECT_TRUE(KUtil::SphereCollisionDetect(Vec3(1, 0, 0), Vec3(0), 1, Vec3(0), Vec3(10, 0, 0), 1, t));
  EXPECT_NEAR(t, 8.0f, 1e-4f);
  EXPECT_FALSE(KUtil::SphereCollisionDetect(Vec3(-1, 0, 0), Vec3(0), 1, Vec3(0), Vec3(10, 0, 0), 1, t));
  EXPECT_EQ(KUtil::IntToColor(0xFF0000), Engine::Vec4(1, 0, 0, 1));
}

class ExtensionsTest : public FrameworkTest {};

TEST_F(ExtensionsTest, MapsListsAndSequences) {
  std::map<std::string, int> m = {{"a", 1}, {"b", 2}, {"c", 3}};
  DictionaryExtensions::TryRemove(m, std::string("a"));
  // Removing a key that is not there does nothing.
  DictionaryExtensions::TryRemove(m, std::string("zz"));
  // TryAdd leaves an existing key alone, so "b" stays 2, while SetValue below replaces 3 with 30.
  DictionaryExtensions::TryAdd(m, std::string("b"), 20);
  DictionaryExtensions::SetValue(m, std::string("c"), 30);
  EXPECT_EQ(m, (std::map<std::string, int>{{"b", 2}, {"c", 30}}));
  EXPECT_EQ(DictionaryExtensions::GetValue(m, std::string("q"), -1), -1);
  // The predicate sees the values, not the keys: 30 goes and 2 stays.
  DictionaryExtensions::RemoveAll(m, [](int v) { return v > 10; });
  EXPECT_EQ(m.size(), 1u);

  std::vector<int> l = {1, 2, 3, 4, 5};
  // Shrinking cuts from the end and ignores the fill value; growing appends it.
  ListExtensions::Resize(l, 3, 0);
  EXPECT_EQ(l, (std::vector<int>{1, 2, 3}));
  ListExtensions::Resize(l, 5, 9);
  EXPECT_EQ(l, (std::vector<int>{1, 2, 3, 9, 9}));
  EXPECT_FALSE(ListExtensions::AddUnique(l, 9));
  EXPECT_TRUE(ListExtensions::AddUnique(l, 7));
  EXPECT_EQ(LinqExtensions::FindIndex<int>(std::vector<int>{}, [](const int&) { return true; }), -1);
  // An empty list is a valid input that finds nothing (-1), but a null one is an error.
  EXPECT_THROW(LinqExtensions::FindIndex<int>(nullptr, [](const int&) { return true; }), std::invalid_argument);
  std::vector<std::pair<int, char>> ps = {{2, 'a'}, {1, 'b'}, {1, 'c'}, {2, 'd'}};
  // On a tie MinBy keeps the first of the equal elements and MaxBy the last, so these give 'b' and
  // 'd'.
  EXPECT_EQ(LinqExtensions::MinBy(ps, [](auto& p) { return p.first; }).second, 'b');
  EXPECT_EQ(LinqExtensions::MaxBy(ps, [](auto& p) { return p.first; }).second, 'd');
  // The result is a set: besides dropping 2, it keeps one of the two threes.
  auto except = LinqExtensions::Except<int>({1, 2, 3, 3}, {2}, [](const int& a, const int& b) { return a == b; });
  EXPECT_EQ(except, (std::vector<int>{1, 3}));
}

TEST_F(ExtensionsTest, GetOrAddComponentAndCaches) {
  auto* o = Engine::World::CreateObject("O");
  auto* first = KSceneObjectExtensions::GetOrAddComponent<KObject>(o, false);
  // The second call has to find the component made by the first, and the count below proves that
  // no other was added.
  EXPECT_EQ(KSceneObjectExtensions::GetOrAddComponent<KObject>(o, false), first);
  EXPECT_EQ(o->GetComponents<KObject>().size(), 1u);
  EXPECT_EQ(KSceneObjectExtensions::GetCachedComponent<KObject>(o), first);
  Engine::Ref<Engine::SceneObject> ref(o);
  EXPECT_FALSE(KSceneObjectExtensions::IsDestroyed(ref));
  // The Ref notices the destruction, which the raw pointer cannot do; after this line `o` must not
  // be used.
  Engine::World::DestroyImmediate(o);
  EXPECT_TRUE(KSceneObjectExtensions::IsDestroyed(ref));
}

TEST(XMLExtensionsTest, AttributesAndPaths) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(R"(<root><item id="3" on="true" bad="x" pos="1 2 3"> text </item><item id="4"/></root>)"));
  auto item = doc.child("root").child("item");
  EXPECT_EQ(XMLExtensions::GetAttrInt(item, "id", 0), 3);
  EXPECT_EQ(XMLExtensions::GetAttrInt(item, "missing", 8), 8);
  // The default serves only for a missing attribute. One that is present but not a number gives 0.
  EXPECT_EQ(XMLExtensions::GetAttrInt(item, "bad", 8), 0);
  EXPECT_TRUE(XMLExtensions::GetAttrBool(item, "on", false));
  EXPECT_EQ(XMLExtensions::GetAttrVector3(item, "pos"), Vec3(1, 2, 3));
  EXPECT_EQ(XMLExtensions::GetChilds(doc, "//item").size(), 2u);
  EXPECT_EQ(XMLExtensions::GetAttr(XMLExtensions::GetChild(doc, "/root/item[@id='4']"), "id"), "4");
  EXPECT_FALSE(XMLExtensions::GetChild(doc, "///[["));  // not an expression: nothing
  // The text is " text " in the document, so the surrounding spaces are trimmed.
  EXPECT_EQ(XMLExtensions::GetNodeValue(item), "text");
  EXPECT_EQ(XMLExtensions::GetNodeValue(doc, "//nope", "def"), "def");
}

TEST(MatrixExtensionsTest, TranslationAndRotation) {
  Engine::Mat4 m(1.0f);
  Matrix4x4Extensions::Translation(m, Vec3(1, 2, 3));
  EXPECT_EQ(Matrix4x4Extensions::GetLoc(m), Vec3(1, 2, 3));
  // The axis has length 2 and is normalized first, or the element below would be -2. With c = 0
  // and s = 1 it is 0 - 1 = -1. Rotation also rewrites the translation, which ends at zero.
  Matrix4x4Extensions::Rotation(m, Vec3(0, 0, 2), KUtil::HALF_PI);
  EXPECT_NEAR(Matrix4x4Extensions::Get(m, 0, 1), -1.0f, 1e-6f);  // (1 - c)xy - s*z
  EXPECT_EQ(Matrix4x4Extensions::GetLoc(m), Vec3(0));
}
