/*
 * Covers the ways framework data is turned into bytes, names and values: the binary writer and
 * reader, field and method access by name, object graph serialization, bit masks and text
 * dictionaries. The structs at the top are described with Boost.Describe, which is how reflection
 * learns their members. Graph and Other are also registered under tags while statics are
 * initialised, before any test runs, because the serializer puts a tag in front of the root object
 * and checks it on reading. Much of the code is about bad input, which must end in the declared
 * error type.
 */
#include <map>
#include <memory>
#include <random>

#include "engine/reflect/type_registry.h"
#include "fixture.h"
#include "framework/core/k_bit_mask.h"
#include "framework/core/k_dictionaries.h"
#include "framework/core/k_object.h"
#include "framework/core/k_reflection.h"
#include "framework/core/k_serialization.h"
#include "framework/core/k_util.h"

using namespace Kavo;

namespace {

// Takes ints so that values such as 0xFE can be listed without a narrowing error in the braces.
std::vector<std::uint8_t> Bytes(std::initializer_list<int> v) {
  std::vector<std::uint8_t> out;
  for (int b : v) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

// The members stand in neither alphabetical nor collation order, so a writer that simply followed
// the declaration would put b before A and fail the order test.
struct Fields {
  int b = 2;
  int A = 1;
  int c = 3;
  std::string text = "한";
};
BOOST_DESCRIBE_STRUCT(Fields, (), (b, A, c, text))

struct Unwritable {
  // The int can be written and the vector after it cannot, so the failure comes when part of the
  // object is already in the stream.
  int a = 1;
  std::vector<int> list;
};
BOOST_DESCRIBE_STRUCT(Unwritable, (), (a, list))

struct Item {
  std::string name;
  int count = 0;
};
BOOST_DESCRIBE_STRUCT(Item, (), (name, count))

enum class eKind : std::int32_t { One = 1, Two = 2 };

struct Graph {
  // Items are held by shared pointer so that one Item can stand in several slots and in favourite,
  // which lets the round trip check identity as well as content.
  std::vector<std::shared_ptr<Item>> items;
  std::map<std::string, int> scores;
  Engine::Vec3 position{0, 0, 0};
  Engine::Quat rotation{1, 0, 0, 0};
  Engine::Vec4 colour{1, 1, 1, 1};
  std::optional<eKind> kind;
  std::shared_ptr<Item> favourite;
};
BOOST_DESCRIBE_STRUCT(Graph, (), (items, scores, position, rotation, colour, kind, favourite))

struct Other {
  // Registered like Graph but never written: it is the wrong type to ask for when a stream holds a
  // Graph.
  int x = 0;
};
BOOST_DESCRIBE_STRUCT(Other, (), (x))

const bool kRegistered = (KBinaryFormatter::Register<Graph>("Tests.Graph"), KBinaryFormatter::Register<Other>("Tests.Other"), true);

}  // namespace

// A component the registry knows, for the reflective calls.
namespace Kavo {
class ReflectProbe : public KObject {
 public:
  int Health = 5;
  std::string Title = "t";
  int Add(int a, int b) { return a + b; }
  void SetHealth(int h) { Health = h; }
  // Only members listed here can be reached by name, so a new field or method has to be added to
  // the list as well.
  BOOST_DESCRIBE_CLASS(ReflectProbe, (KObject), (Health, Title, Add, SetHealth), (), ())
};
}  // namespace Kavo
MB_REGISTER_TYPE(Kavo::ReflectProbe, "Kavo.ReflectProbe");
// C++ keeps no parameter names at run time, so they are supplied by hand, in the order of the
// signature.
MB_METHOD_PARAMS(Kavo::ReflectProbe, Add, "a", "b");

TEST(KBinaryTest, EncodingsAreLittleEndianWithSevenBitLengths) {
  KBinaryWriter w;
  w.Write(true);
  w.Write(std::int16_t(-2));
  w.Write(std::uint32_t(0x01020304));
  w.Write(1.0f);
  w.Write(char32_t(U'한'));
  w.Write(std::string(200, 'a'));
  const auto& b = w.Bytes();
  // These eleven bytes are 1 for the bool, two for the int16 (-2 is 0xFFFE, low byte first), four
  // for the uint32 and four for the float, where 1.0f is 0x3F800000.
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 11),
            Bytes({1, 0xFE, 0xFF, 4, 3, 2, 1, 0, 0, 0x80, 0x3F}));
  // The character goes out as its three UTF-8 bytes. A length is split into groups of seven bits,
  // lowest first, with the high bit set while more follow: 200 is 0x48 + 128, giving 0x48 | 0x80 =
  // 0xC8 and then 1.
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 11, b.begin() + 16), Bytes({0xED, 0x95, 0x9C, 0xC8, 0x01}));  // 200 = 0xC8 0x01
  // The stream carries no type marks, so the reads must repeat the writes in the same order and
  // with the same types.
  KBinaryReader r(b);
  EXPECT_TRUE(r.ReadBoolean());
  EXPECT_EQ(r.ReadInt16(), -2);
  EXPECT_EQ(r.ReadUInt32(), 0x01020304u);
  EXPECT_EQ(r.ReadSingle(), 1.0f);
  EXPECT_EQ(r.ReadChar(), U'한');
  EXPECT_EQ(r.ReadString(), std::string(200, 'a'));
  EXPECT_TRUE(r.AtEnd());
}

TEST(KBinaryTest, MalformedInputIsAClearErrorNeverAnOverread) {
  // A 64-bit length needs at most ten groups of seven bits, so an eleventh byte is an error in
  // itself. The empty input fails because even the length is absent.
  const std::vector<std::vector<std::uint8_t>> bad = {
      Bytes({0x05, 'a', 'b'}),                                      // length past the end
      Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}),  // huge length
      Bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}),  // too many bytes
      Bytes({}),
  };
  for (const auto& data : bad) {
    KBinaryReader r(data);
    EXPECT_THROW(r.ReadString(), KStreamError);
  }
  // 0xC3 opens a two-byte UTF-8 sequence whose second byte is not there.
  const auto truncatedChar = Bytes({0xC3});
  KBinaryReader r1(truncatedChar);
  EXPECT_THROW(r1.ReadChar(), KStreamError);
  const auto threeBytes = Bytes({1, 2, 3});
  KBinaryReader r2(threeBytes);
  EXPECT_THROW(r2.ReadInt32(), KStreamError);
  std::vector<std::uint8_t> dec(16, 0);
  dec[15] = 0x7F;  // flags with bits outside sign and scale
  KBinaryReader r3(dec);
  EXPECT_THROW(r3.ReadDecimal(), KStreamError);
}

TEST(KReflectionTest, AllFieldsGoInCollationOrderAndReadBack) {
  Fields f;
  KBinaryWriter w;
  KReflection::WriteAllFields(w, &f);
  KBinaryReader r(w.Bytes());
  EXPECT_EQ(r.ReadInt32(), 1);  // A
  EXPECT_EQ(r.ReadInt32(), 2);  // b
  EXPECT_EQ(r.ReadInt32(), 3);  // c
  EXPECT_EQ(r.ReadString(), "한");

  Fields g{0, 0, 0, ""};
  KBinaryReader r2(w.Bytes());
  KReflection::ReadAllFields(r2, &g);
  EXPECT_EQ(g.A, 1);
  EXPECT_EQ(g.b, 2);
  EXPECT_EQ(g.text, "한");
  // The reader has already been read to its end, so getting invalid_argument and not a stream
  // error shows that the null target is noticed before any read.
  EXPECT_THROW(KReflection::ReadAllFields<Fields>(r2, nullptr), std::invalid_argument);

  std::vector<std::string> names = {"zeta", "Alpha", "beta", "_x", "Beta", "alpha", "a10", "a2"};
  KReflection::SortMemberNames(names);
  // Case only breaks ties, with lower case first, so "alpha" and "Alpha" stay together ahead of
  // "beta". The underscore comes before letters, and digits are compared one by one, which puts
  // "a10" ahead of "a2". The order decides the byte layout, so changing it makes existing data
  // unreadable.
  EXPECT_EQ(names, (std::vector<std::string>{"_x", "a10", "a2", "alpha", "Alpha", "beta", "Beta", "zeta"}));

  Unwritable u;
  KBinaryWriter w2;
  try {
    KReflection::WriteAllFields(w2, &u);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Failed to find write method for type std.vector"), std::string::npos);
  }
  // A failed write is not rolled back: the four bytes of the int remain, so the caller has to
  // throw the buffer away.
  EXPECT_EQ(w2.Bytes().size(), 4u);  // "a" was written before "list"
}

TEST(KReflectionTest, ValuesThroughTheBinaryTables) {
  KBinaryWriter w;
  EXPECT_TRUE(KReflection::Write(w, KBinaryType::Int32, Engine::Value(7)));
  EXPECT_TRUE(KReflection::Write(w, KBinaryType::String, Engine::Value("hi")));
  // The value must already have the right type; an int of 1 is not turned into a bool.
  EXPECT_FALSE(KReflection::Write(w, KBinaryType::Boolean, Engine::Value(1)));
  KBinaryReader r(w.Bytes());
  EXPECT_EQ(KReflection::Read(r, KBinaryType::Int32)->AsInt(), 7);
  EXPECT_EQ(KReflection::Read(r, KBinaryType::String)->AsString(), "hi");
  EXPECT_FALSE(KReflection::Read(r, KBinaryType::ByteArray));
  EXPECT_FALSE(KReflection::HasReadMethod(KBinaryType::CharArray));
}

class KReflectionObjectTest : public FrameworkTest {};

TEST_F(KReflectionObjectTest, MethodsAndFieldsByName) {
  auto* p = Engine::World::CreateObject("P")->AddComponent<ReflectProbe>();
  EXPECT_TRUE(p->HasMethod("Add"));
  EXPECT_FALSE(p->HasMethod("Nope"));
  EXPECT_EQ(p->InvokeMethod("Add", {Engine::Value(2), Engine::Value(3)})->AsInt(), 5);
  EXPECT_FALSE(p->InvokeMethod("Nope", {}));
  p->InvokeMethod(0, "SetHealth", {Engine::Value(9)});
  EXPECT_EQ(p->Health, 9);
  const auto* m = p->FindMethod("Add");
  EXPECT_EQ(KReflection::GetParamName(m, 1), "b");
  // Add has two parameters, so index 2 is past the end. That and a null method both give an empty
  // name, not an error.
  EXPECT_EQ(KReflection::GetParamName(m, 2), "");
  EXPECT_EQ(KReflection::GetParamName(nullptr, 0), "");
  EXPECT_EQ(KReflection::GetFieldValue<int>(p, "Health"), 9);
  // A missing field gives the caller's default, while a field that exists but has another type
  // throws, as the next check shows.
  EXPECT_EQ(KReflection::GetFieldValue2(p, "Missing", Engine::Value(42)).AsInt(), 42);
  EXPECT_THROW(KReflection::GetFieldValue<std::string>(p, "Health"), std::bad_cast);
  EXPECT_TRUE(KReflection::SetFieldValue(p, "Title", Engine::Value("new")));
  EXPECT_FALSE(KReflection::SetFieldValue(p, "Missing", Engine::Value(1)));
  EXPECT_EQ(p->Title, "new");
}

TEST_F(KReflectionObjectTest, TypeNamesResolveThroughTheRegistry) {
  EXPECT_EQ(KUtil::GetType(""), nullptr);
  EXPECT_TRUE(log->Contains(Engine::LogLevel::Error, "[ERROR] type_name is null."));
  ASSERT_NE(KUtil::GetType("Kavo.ReflectProbe"), nullptr);
  EXPECT_EQ(KUtil::GetGlobalType("Kavo.NoSuchClass"), nullptr);
  EXPECT_EQ(KUtil::FindTypeByName("ReflectProbe"), KUtil::GetType("Kavo.ReflectProbe"));
  EXPECT_EQ(KUtil::ParseEnum("Kavo.eEntityEventAutoRemove", "Destroy"), 2);
  // Enumerator names are matched with case, so "destroy" finds nothing.
  EXPECT_FALSE(KUtil::ParseEnum("Kavo.eEntityEventAutoRemove", "destroy"));
  EXPECT_EQ(KUtil::ParseEnum("Nope", eEntityEventAutoRemove::Disable), eEntityEventAutoRemove::Disable);
  const auto made = KUtil::CreatePropertyInstance(KUtil::GetType("Kavo.ReflectProbe"), "Title");
  ASSERT_TRUE(made);
  // The result is a fresh default of the property's type: an empty string, not the "t" that a new
  // ReflectProbe holds.
  EXPECT_EQ(made->AsString(), "");
  EXPECT_FALSE(KUtil::CreatePropertyInstance(KUtil::GetType("Kavo.ReflectProbe"), "Missing"));
  auto* p = Engine::World::CreateObject("P")->AddComponent<ReflectProbe>();
  EXPECT_TRUE(KUtil::IsSubclassOf(p, KUtil::GetType("Kavo.KObject")));
  EXPECT_TRUE(KUtil::IsSameType<KObject>(p, false));
  // With true the types must be identical. A ReflectProbe passes as a KObject only when derived
  // classes are allowed.
  EXPECT_FALSE(KUtil::IsSameType<KObject>(p, true));
}

TEST(KSerializationTest, GraphsRoundTripWithSharing) {
  Graph g;
  auto shared = std::make_shared<Item>(Item{"block", 3});
  // The same Item fills slots 0 and 2 and is favourite too. Comparing shared pointers compares
  // addresses, so the checks below fail if the reader makes a copy for each reference.
  g.items = {shared, std::make_shared<Item>(Item{"이름", -1}), shared, nullptr};
  g.scores = {{"a", 1}, {"b", 2}};
  g.position = {1, 2, 3};
  g.kind = eKind::Two;
  g.favourite = shared;
  std::vector<std::uint8_t> bytes;
  KSerialization::Serialize(bytes, g);
  Graph back = KSerialization::Deserialize<Graph>(bytes);
  ASSERT_EQ(back.items.size(), 4u);
  EXPECT_EQ(back.items[0], back.items[2]);  // one object, twice
  EXPECT_EQ(back.items[0], back.favourite);
  EXPECT_EQ(back.items[1]->name, "이름");
  EXPECT_EQ(back.items[3], nullptr);
  EXPECT_EQ(back.scores.at("b"), 2);
  EXPECT_EQ(back.position, Engine::Vec3(1, 2, 3));
  EXPECT_EQ(back.kind, eKind::Two);
  EXPECT_THROW(KSerialization::Deserialize<Other>(bytes), KSerializationError);  // another class
  // Without a type argument the root tag picks the class, and the result comes back in a std::any.
  EXPECT_EQ(std::any_cast<Graph>(KSerialization::Deserialize(bytes)).items.size(), 4u);
}

TEST(KSerializationTest, HostileStreamsFailCleanly) {
  Graph g;
  g.items = {std::make_shared<Item>(Item{"x", 1})};
  std::vector<std::uint8_t> good;
  KSerialization::Serialize(good, g);
  // Every truncation and many random corruptions must end in an error or a value, never a crash.
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_THROW(KSerialization::Deserialize<Graph>(cut), KSerializationError) << n;
  }
  std::mt19937 rng(7);
  for (int i = 0; i < 2000; ++i) {
    auto bad = good;
    // Changes up to three bytes from index 8 on, so the first eight stay intact and the damage
    // falls deeper in the stream. The modulus needs a stream longer than eight bytes.
    for (int k = 0; k < 3; ++k) bad[8 + rng() % (bad.size() - 8)] = static_cast<std::uint8_t>(rng());
    // Only KSerializationError is caught, so an exception of another type, such as bad_alloc from
    // a huge length, would fail the test.
    try {
      (void)KSerialization::Deserialize<Graph>(bad);
    } catch (const KSerializationError&) {
    }
  }
  // A list that claims 2^60 items allocates nothing and fails.
  KBinaryWriter w;
  w.Write(KBinaryFormatter::kMagic);
  w.Write(*KBinaryFormatter::TagOf(typeid(Graph)));
  // The length takes nine bytes, eight of 0x80 and then 0x10, and nothing follows it, so the claim
  // can be seen to be impossible before storage is reserved.
  w.Write7BitEncodedInt(1ull << 60);
  EXPECT_THROW(KSerialization::Deserialize<Graph>(w.Bytes()), KSerializationError);
  // An unregistered root tag is refused.
  KBinaryWriter w2;
  w2.Write(KBinaryFormatter::kMagic);
  w2.Write(std::uint32_t(12345));
  EXPECT_THROW(KSerialization::Deserialize(w2.Bytes()), KSerializationError);
}

TEST(KBitMaskTest, Masks) {
  // An empty mask counts as not set, although a plain (value & mask) == mask would say true for 0.
  EXPECT_FALSE(KBitMask::IsMaskSet(0b1010, 0));
  EXPECT_TRUE(KBitMask::IsMaskSet(0b1010, 0b1000));
  // Each bit of the mask has to be present: 1010 & 1100 is 1000, which is not 1100.
  EXPECT_FALSE(KBitMask::IsMaskSet(0b1010, 0b1100));
  std::int64_t f = 0;
  // Bit 40 lies outside a 32-bit int, so the 1 must be widened before the shift.
  KBitMask::SetMask(f, std::int64_t(1) << 40);
  EXPECT_TRUE(KBitMask::IsMaskSet(f, std::int64_t(1) << 40));
  KBitMask::UnsetMask(f, std::int64_t(1) << 40);
  EXPECT_EQ(f, 0);
}

class SimpleDictionaryTest : public FrameworkTest {};

TEST_F(SimpleDictionaryTest, GettersArraysAndFile) {
  SimpleDictionary d;
  d.Set("n", "12");
  d.Set("f", "1.5");
  d.Set("b", "True");
  d.Set("digits", "1,2,3");
  d.Set("one", "7");
  d.Set("empty", "");
  d.Set("n", "13");
  // Seven calls leave six entries because the second "n" replaces the first.
  EXPECT_EQ(d.Count(), 6);
  EXPECT_EQ(d.GetInt("n"), 13);
  EXPECT_EQ(d.GetInt("f"), 0);
  EXPECT_FLOAT_EQ(d.GetFloat("f"), 1.5f);
  EXPECT_TRUE(d.GetBool("b"));
  EXPECT_EQ(d.GetIntArray("digits"), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(d.GetIntArray("one"), (std::vector<int>{7}));
  // An empty text gives one element of 0, not an empty array, so the array's size does not tell
  // whether there was data.
  EXPECT_EQ(d.GetIntArray("empty"), (std::vector<int>{0}));
  EXPECT_EQ(d.GetIntArray("digits", ","), (std::vector<int>{1, 2, 3}));
  // With ';' there is nothing to split on and the call throws, whereas GetInt quietly answers 0
  // for text that is not an int.
  EXPECT_THROW(d.GetFloatArray("digits", ';'), std::invalid_argument);

  const std::string path = ::testing::TempDir() + "/simple_dictionary.txt";
  // Four rules in one file: a line with an empty key is skipped, only the first '=' splits, a line
  // without '=' is ignored, and a trailing carriage return is not part of the value.
  ASSERT_TRUE(KUtil::WriteAllText(path, "=skipped\nk=a=b\nnoequals\nx=1\r\n"));
  d.Load(path);
  EXPECT_EQ(d.Count(), 2);
  EXPECT_EQ(d.Get("k"), "a=b");
  EXPECT_EQ(d.Get("x"), "1");
  // Loading replaces the old content, and a missing file still clears it.
  d.Load(path + ".missing");
  EXPECT_EQ(d.Count(), 0);

  MultiKeyDictionary<std::string, int, float> m;
  m["a"][1] = 2.0f;
  EXPECT_TRUE(m.ContainsKey("a", 1));
  EXPECT_FALSE(m.ContainsKey("a", 2));
  EXPECT_FALSE(m.ContainsKey("b", 1));
}
