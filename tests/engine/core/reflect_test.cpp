/*
 * Checks that described C++ types can be found, created, read, written and called by name. Painter
 * adds an enum, a float and a private field to Recorder, so one type covers inheritance,
 * conversion and access. Persistent calls then use names on live objects, where a missing method
 * gives false and a logged error. The last test reads vectors from lists of numbers.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/reflect/persistent_call.h"
#include "engine/reflect/type_registry.h"
#include "tests/engine/core/recorder.h"

using namespace Engine;
using EngineTest::Journal;
using EngineTest::Recorder;

namespace EngineTest {
// The gap after 0 tells values from positions: Green is 3 although it stands second.
enum class eColour { Red = 0, Green = 3, Blue = 4 };
BOOST_DESCRIBE_ENUM(eColour, Red, Green, Blue)

class Painter : public Recorder {
 public:
  eColour colour = eColour::Red;
  float size = 1;

 private:
  int _secret = 5;
  // Stands inside the class so that it may name the private _secret, which goes in the last list,
  // the one for private members.
  BOOST_DESCRIBE_CLASS(Painter, (Recorder), (colour, size), (), (_secret))
};
}  // namespace EngineTest

MB_REGISTER_ENUM(EngineTest::eColour, "EngineTest.eColour");
MB_REGISTER_TYPE(EngineTest::Painter, "EngineTest.Painter");

namespace {

TEST(TypeRegistry, NamesBasesFieldsMethodsAndEnums) {
  const TypeInfo* byQualified = TypeRegistry::Find("EngineTest.Painter");
  ASSERT_NE(byQualified, nullptr);
  // The name without its namespace must lead to the very same TypeInfo, not to an equal one.
  EXPECT_EQ(TypeRegistry::Find("Painter"), byQualified);
  EXPECT_EQ(byQualified->Base(), TypeRegistry::Find("Recorder"));
  EXPECT_TRUE(byQualified->IsA(TypeRegistry::Find("Engine.Behaviour")));

  std::vector<std::string> names;
  for (auto* f : byQualified->AllFields()) names.push_back(f->name);
  EXPECT_EQ(names, (std::vector<std::string>{"label", "target", "peer", "numbers", "colour", "size", "_secret"}))
      << "base fields first, private ones included";
  EXPECT_FALSE(byQualified->FindField("_secret")->isPublic);

  auto made = TypeRegistry::Create("Painter");
  ASSERT_NE(made, nullptr);
  // made keeps ownership; p is a plain view of the same object.
  auto* p = dynamic_cast<EngineTest::Painter*>(made.get());
  const FieldInfo* colour = byQualified->FindField("colour");
  EXPECT_EQ(colour->kind, ValueKind::Enum);
  // Enum values travel as names: "Blue" is stored as 4 and read back as "Blue". A name the enum
  // lacks makes set return false.
  EXPECT_TRUE(colour->set(p, Value("Blue")));
  EXPECT_EQ(p->colour, EngineTest::eColour::Blue);
  EXPECT_EQ(colour->get(p).ToString(), "Blue");
  EXPECT_FALSE(colour->set(p, Value("Purple")));
  EXPECT_FALSE(byQualified->FindField("size")->set(p, Value("big"))) << "a value of the wrong kind is refused";
  EXPECT_TRUE(byQualified->FindField("numbers")->set(p, Value(ValueList{Value(1), Value(2)})));
  EXPECT_EQ(p->numbers, (std::vector<int>{1, 2}));

  const MethodInfo* ping = byQualified->FindMethod("Ping");
  ASSERT_NE(ping, nullptr);
  EXPECT_EQ(ping->paramNames, std::vector<std::string>{"times"});
  Journal().clear();
  p->label = "p";
  std::string error;
  EXPECT_TRUE(ping->invoke(p, {Value(3)}, &error));
  EXPECT_EQ(Journal(), std::vector<std::string>{"p:Ping3"});
  // Ping takes one argument, so an empty list is turned down with a message that gives the
  // expected count.
  EXPECT_FALSE(ping->invoke(p, {}, &error));
  EXPECT_NE(error.find("expected 1"), std::string::npos);

  const EnumInfo* e = TypeRegistry::FindEnum("eColour");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->ValueOf("Green"), 3);
  EXPECT_EQ(*e->NameOf(4), "Blue");
  EXPECT_FALSE(e->ValueOf("Pink"));
  EXPECT_EQ(TypeRegistry::Find("NoSuchType"), nullptr);
  EXPECT_EQ(TypeRegistry::Create("Engine.Component"), nullptr) << "abstract types have no factory";
}

TEST(TypeRegistry, PersistentCallsReachObjectsAndComponents) {
  World::Reset();
  auto* o = World::CreateObject("Panel");
  auto* r = o->AddComponent<Recorder>();
  r->label = "r";
  Journal().clear();
  // The parts are the object, the component, the method name, the argument and a flag that is true
  // where an argument is given.
  PersistentCall hide{Ref<SceneObject>(o), {}, "SetActive", Value(false), true};
  PersistentCall ping{{}, Ref<Component>(r), "Ping", Value(2), true};
  EXPECT_TRUE(ping.Invoke());
  // Hiding the panel disables r, which puts OnDisable after the Ping2 entry.
  EXPECT_TRUE(hide.Invoke());
  EXPECT_FALSE(o->ActiveSelf());
  EXPECT_EQ(Journal(), (std::vector<std::string>{"r:Ping2", "r:OnDisable"}));

  // Naming the object reaches the first of its components with the method.
  PersistentCall viaObject{Ref<SceneObject>(o), {}, "Ping", Value(5), true};
  // The panel is inactive by now, and the call still reaches its component.
  EXPECT_TRUE(viaObject.Invoke());
  EXPECT_EQ(Journal().back(), "r:Ping5");

  LogCapture log;
  PersistentCall missing{{}, Ref<Component>(r), "Vanish", {}, false};
  EXPECT_FALSE(missing.Invoke());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no method Vanish"));
  PersistentCall missingOnObject{Ref<SceneObject>(o), {}, "Vanish", {}, false};
  EXPECT_FALSE(missingOnObject.Invoke());
  World::Reset();
}

}  // namespace

namespace {
TEST(ValueTraits, VectorsReadFromListsOfNumbers) {
  Vec4 colour{};
  // Three numbers fill x, y and z; the fourth, which the list lacks, becomes 1.
  EXPECT_TRUE(ValueTraits<Vec4>::From(Value(ValueList{Value(1), Value(0.5), Value(0)}), colour));
  EXPECT_EQ(colour, Vec4(1, 0.5f, 0, 1)) << "an RGB list is an opaque colour";
  Vec2 v{};
  // One entry that is not a number spoils the list, and so does a list that is too short, as
  // below.
  EXPECT_FALSE(ValueTraits<Vec2>::From(Value(ValueList{Value(1), Value("x")}), v));
  EXPECT_FALSE(ValueTraits<Vec2>::From(Value(ValueList{Value(1)}), v));
}
}  // namespace
