/*
 * Checks how named events reach their handlers: registration order, matching of parameter lists,
 * changes made during a raise, per-target tables, delayed raises and automatic removal with a
 * component. Handlers append a text to one shared list, and each test raises events and compares
 * that list, so both the calls and their order are verified. The fixture empties the list before
 * each test, and tests empty it again between stages. Components register either directly with the
 * handler table or through their own register methods, which can tie a registration to being
 * disabled or destroyed.
 */
#include <string>
#include <vector>

#include "engine/core/world.h"
#include "fixture.h"
#include "framework/core/k_event_handler.h"
#include "framework/core/k_object.h"

using namespace Kavo;

namespace {
// Global because the free functions and the local component types have no test object to reach it
// through.
std::vector<std::string> g_calls;
void FreeA() { g_calls.push_back("A"); }
void FreeB() { g_calls.push_back("B"); }
void FreeInt(int v) { g_calls.push_back("int:" + std::to_string(v)); }

// Each method records the instance's name, so two listeners using the same method can be told
// apart.
struct Listener {
  std::string name;
  void OnEvent() { g_calls.push_back(name); }
  void OnScore(int v) { g_calls.push_back(name + ":" + std::to_string(v)); }
  void OnText(const std::string& s) { g_calls.push_back(name + ":" + s); }
};

class EventTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    // Cleared after the base set-up, so calls recorded during it don't count either.
    g_calls.clear();
  }
};
}  // namespace

TEST_F(EventTest, RegistrationCountsAndRemovalTakesTheLastEqualHandler) {
  Listener a{"a"}, b{"b"};
  KEventHandler::RegisterEvent("E", &a, &Listener::OnEvent);
  KEventHandler::RegisterEvent("E", &b, &Listener::OnEvent);
  KEventHandler::RegisterEvent("E", &a, &Listener::OnEvent);
  KEventHandler::ExecuteEvent("E");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a", "b", "a"}));

  g_calls.clear();
  // The list is a, b, a. Taking the last equal handler leaves a, b; taking the first would leave
  // b, a.
  KEventHandler::UnregisterEvent("E", &a, &Listener::OnEvent);  // the later "a" goes
  KEventHandler::UnregisterEvent("E", &FreeA);                  // never registered: unchanged
  KEventHandler::ExecuteEvent("E");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a", "b"}));

  KEventHandler::UnregisterEvent("E", &a, &Listener::OnEvent);
  KEventHandler::UnregisterEvent("E", &b, &Listener::OnEvent);
  ASSERT_TRUE(KEventHandler::GetDelegate("E"));  // the entry stays, empty
  EXPECT_EQ(KEventHandler::GetDelegate("E")->Count(), 0u);
  g_calls.clear();
  KEventHandler::ExecuteEvent("E");
  EXPECT_TRUE(g_calls.empty());
  // An empty entry takes a handler of any parameter list.
  EXPECT_NO_THROW(KEventHandler::RegisterEvent("E", &FreeInt));
}

// Types must match exactly: a list of int handlers is not raised by a long long, a string or no
// argument, and nothing is converted. A mismatched raise is silent, but a mismatched registration
// throws.
TEST_F(EventTest, ParameterListsMustMatch) {
  Listener a{"a"};
  KEventHandler::RegisterEvent("SetQuizCurrentScore", &a, &Listener::OnScore);
  KEventHandler::ExecuteEvent("SetQuizCurrentScore", 20);
  KEventHandler::ExecuteEvent("SetQuizCurrentScore", -20);
  KEventHandler::ExecuteEvent("SetQuizCurrentScore");                 // silent: no argument
  KEventHandler::ExecuteEvent("SetQuizCurrentScore", 20LL);           // silent: another type
  KEventHandler::ExecuteEvent("SetQuizCurrentScore", std::string("x"));
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a:20", "a:-20"}));

  EXPECT_THROW(KEventHandler::RegisterEvent("SetQuizCurrentScore", &FreeA), std::invalid_argument);
  g_calls.clear();
  KEventHandler::ExecuteEvent("SetQuizCurrentScore", 5);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"a:5"}));  // the stored list is unchanged

  // Text arguments: a literal raises the std::string list.
  KEventHandler::RegisterEvent("NeedBlock0", &a, &Listener::OnText);
  KEventHandler::ExecuteEvent("NeedBlock0", "X 3");
  EXPECT_EQ(g_calls.back(), "a:X 3");
}

TEST_F(EventTest, ARaiseWalksTheListAsItWasWhenItBegan) {
  // self is declared empty and filled afterwards, because its lambda refers to self in order to
  // unregister the same handler.
  KHandler<> self;
  KHandler<> late([] { g_calls.push_back("late"); });
  self = KHandler<>([&] {
    g_calls.push_back("self");
    KEventHandler::UnregisterEvent("E", self);
    KEventHandler::RegisterEvent("E", late);
  });
  KEventHandler::RegisterEvent("E", self);
  KEventHandler::RegisterEvent("E", &FreeB);
  // The first raise leaves the list as B, late: self has removed itself and late was added behind
  // B.
  KEventHandler::ExecuteEvent("E");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"self", "B"}));  // "late" waits for the next raise
  g_calls.clear();
  KEventHandler::ExecuteEvent("E");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"B", "late"}));

  // A handler removed during the raise, not yet reached, is still called in that raise.
  g_calls.clear();
  // Unregistering by name alone drops the whole entry, so the second part starts without old
  // handlers.
  KEventHandler::UnregisterEvent("E");
  KEventHandler::RegisterEvent("F", KHandler<>([] {
                                 g_calls.push_back("first");
                                 KEventHandler::UnregisterEvent("F", &FreeA);
                                 KEventHandler::UnregisterEvent("F");
                               }));
  KEventHandler::RegisterEvent("F", &FreeA);
  KEventHandler::ExecuteEvent("F");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"first", "A"}));
}

TEST_F(EventTest, AThrowingHandlerEndsTheRaise) {
  KEventHandler::RegisterEvent("E", KHandler<>([] { throw std::runtime_error("boom"); }));
  KEventHandler::RegisterEvent("E", &FreeA);
  // The exception reaches the raiser and FreeA, second in the list, is not called. Both handlers
  // stay registered.
  EXPECT_THROW(KEventHandler::ExecuteEvent("E"), std::runtime_error);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(KEventHandler::GetDelegate("E")->Count(), 2u);
}

TEST_F(EventTest, ScopesAreSeparateAndTargetsAreKeyedByEngineIds) {
  auto* objA = Engine::World::CreateObject("A");
  auto* objB = Engine::World::CreateObject("B");
  KEventHandler::RegisterEvent(objA, "Hit", &FreeA);
  KEventHandler::RegisterEvent(objB, "Hit", &FreeB);
  // Same name, third scope: the global "Hit" even has a different parameter list from the two
  // targeted ones, without a conflict.
  KEventHandler::RegisterEvent("Hit", &FreeInt);
  KEventHandler::ExecuteEvent(objA, "Hit");
  KEventHandler::ExecuteEvent("Hit");  // global list takes an int: silent
  KEventHandler::ExecuteEvent("Hit", 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"A", "int:1"}));

  // A new object never inherits a destroyed one's handlers.
  Engine::World::DestroyImmediate(objA);
  auto* objC = Engine::World::CreateObject("C");
  g_calls.clear();
  KEventHandler::ExecuteEvent(objC, "Hit");
  EXPECT_TRUE(g_calls.empty());

  // Null targets: logged on register and unregister, silent on raise and lookup.
  KEventHandler::RegisterEvent(nullptr, "Hit", &FreeA);
  KEventHandler::UnregisterEvent(nullptr, "Hit");
  KEventHandler::ExecuteEvent(nullptr, "Hit");
  EXPECT_FALSE(KEventHandler::GetDelegate(nullptr, "Hit"));
  EXPECT_TRUE(log->Contains(Engine::LogLevel::Info, "KEventHandler.RegisterEvent error: target object cannot be null."));
  EXPECT_TRUE(log->Contains(Engine::LogLevel::Info, "KEventHandler.UnregisterEvent error: target object cannot be null."));
  // Exactly two lines, one for registering and one for unregistering, prove that the raise and the
  // lookup logged nothing.
  EXPECT_EQ(log->Lines().size(), 2u);
}

TEST_F(EventTest, ClearTableDropsTargetsKeepsGlobalsAndAnnouncesIt) {
  auto* obj = Engine::World::CreateObject("A");
  KEventHandler::RegisterEvent(obj, "Hit", &FreeA);
  KEventHandler::RegisterEvent("G", &FreeB);
  KEventHandler::RegisterEvent(KEvents::OnEventHandlerClear, KHandler<>([] { g_calls.push_back("cleared"); }));
  // Clearing raises OnEventHandlerClear itself, so "cleared" is recorded before the explicit
  // raises. The targeted handler is gone and the global "G" still answers.
  KEventHandler::ClearTable();
  KEventHandler::ExecuteEvent(obj, "Hit");
  KEventHandler::ExecuteEvent("G");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"cleared", "B"}));
  EXPECT_EQ(KEventHandler::TargetCount(), 0u);
}

TEST_F(EventTest, HandlersOfDestroyedComponentsAreNeverCalled) {
  struct Probe : KObject {
    void OnEvent() { g_calls.push_back("probe"); }
  };
  auto* o = Engine::World::CreateObject("P");
  auto* p = o->AddComponent<Probe>();
  // Nothing unregisters the probe before its object is destroyed; the raise itself has to pass
  // over it.
  KEventHandler::RegisterEvent("E", p, &Probe::OnEvent);
  Engine::World::DestroyImmediate(o);
  KEventHandler::ExecuteEvent("E");
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(EventTest, DelayedRaiseFiresOnTheNextPassWithTheListOfThatMoment) {
  KEventHandler::ExecuteDelayedEvent("D", 7);
  KEventHandler::RegisterEvent("D", &FreeInt);  // registered after the call, before the firing
  EXPECT_TRUE(g_calls.empty());
  Engine::World::Step(0.016f);  // the scheduler starts this frame
  Engine::World::Step(0.016f);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"int:7"}));
  // One more frame shows that a delayed raise fires once and doesn't repeat.
  Engine::World::Step(0.016f);
  EXPECT_EQ(g_calls.size(), 1u);

  // A targeted delayed raise captures the target's id: the registrations stay in the table until
  // ClearTable, so it still reaches them after the target is gone.
  auto* obj = Engine::World::CreateObject("T");
  KEventHandler::RegisterEvent(obj, "D", &FreeA);
  KEventHandler::ExecuteDelayedEvent(obj, "D");
  Engine::World::DestroyImmediate(obj);
  // A single frame is enough this time, since the scheduler is already running.
  Engine::World::Step(0.016f);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"int:7", "A"}));
}

namespace {
// Registers in OnEnable, so every reactivation adds the handler again; the Disable mode takes it
// away in between.
struct Registrar : KObject {
  eEntityEventAutoRemove mode = eEntityEventAutoRemove::Disable;
  void OnEnable() override { RegisterGlobalEvent("StartQuiz", &Registrar::OnStart, mode); }
  void OnStart() { g_calls.push_back("registrar"); }
};
}  // namespace

// Automatic removal works by event name, not by handler, so components sharing a global name lose
// each other's registrations when one is disabled. Only those that register again come back.
TEST_F(EventTest, AutoRemovalOnDisableDropsTheWholeGlobalName) {
  auto* o = Engine::World::CreateObject("R");
  o->AddComponent<Registrar>();
  Listener other{"other"};
  KEventHandler::RegisterEvent("StartQuiz", &other, &Listener::OnEvent);
  KEventHandler::ExecuteEvent("StartQuiz");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"registrar", "other"}));
  o->SetActive(false);
  g_calls.clear();
  KEventHandler::ExecuteEvent("StartQuiz");
  EXPECT_TRUE(g_calls.empty());  // the other component's handler went too
  EXPECT_FALSE(KEventHandler::GetDelegate("StartQuiz"));
  o->SetActive(true);  // it re-registers when active again
  KEventHandler::ExecuteEvent("StartQuiz");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"registrar"}));
}

TEST_F(EventTest, AutoRemovalModesAndTargetedRecords) {
  struct Entity : KObject {
    void OnHit() { g_calls.push_back("hit"); }
    void OnKeep() { g_calls.push_back("keep"); }
  };
  auto* o = Engine::World::CreateObject("E");
  auto* e = o->AddComponent<Entity>();
  e->RegisterEntityEvent("Hit", &Entity::OnHit, eEntityEventAutoRemove::Destroy);
  e->RegisterGlobalEvent("Keep", &Entity::OnKeep, eEntityEventAutoRemove::None);
  ASSERT_TRUE(e->AutoRemoveEventNames());
  EXPECT_EQ(e->AutoRemoveEventNames()->size(), 1u);  // mode None is not recorded
  // "Hit" was registered once, outside OnEnable, so the single call afterwards comes from the
  // original registration.
  o->SetActive(false);
  o->SetActive(true);
  KEventHandler::ExecuteEvent(o, "Hit");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"hit"}));  // a Destroy record survives deactivation
  // Destroying just the component keeps o valid as a target for the lookup. The recorded "Hit"
  // entry is removed, while "Keep", which was not recorded, stays in the table.
  Engine::World::DestroyImmediate(e);  // the component goes, its object stays
  EXPECT_FALSE(KEventHandler::GetDelegate(o, "Hit"));
  EXPECT_TRUE(KEventHandler::GetDelegate("Keep"));
}

TEST_F(EventTest, LambdasRegisteredByAComponentDieWithIt) {
  struct Lister : KObject {
    std::vector<std::string>* out = nullptr;
    void Hook() {
      // The lambda holds a bare this. Registering through the component's own method ties the
      // handler to its lifetime; without that, a raise after destruction would use a dead object.
      RegisterGlobalEvent("E", KHandler<>([this] { out->push_back(Name()); }));
    }
  };
  auto* o = Engine::World::CreateObject("L");
  auto* l = o->AddComponent<Lister>();
  l->out = &g_calls;
  l->Hook();
  KEventHandler::ExecuteEvent("E");
  Engine::World::DestroyImmediate(o);
  KEventHandler::ExecuteEvent("E");  // the registration stays, but never calls into the dead one
  EXPECT_EQ(g_calls, (std::vector<std::string>{"L"}));
}
