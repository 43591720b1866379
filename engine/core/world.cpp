/*
 * Runs the object world: Step drives a frame through services, Start, Update, LateUpdate and the
 * deferred destroys, then a requested scene load. Attach places a detached tree in a scene and,
 * when its surroundings are active, passes it to Lifecycle::Activate, which delivers Awake and
 * OnEnable and queues Start; a behaviour joins the per-frame lists only once started. All of this
 * shares one WorldState, reached through W(). Callbacks may create, move or destroy objects, so
 * the lifecycle walks copy members into Refs and recheck them before use. Destroy only marks and
 * queues, while DestroyImmediate runs the final callbacks and frees.
 */
#include "engine/core/world.h"

#include <algorithm>
#include <exception>

#include "engine/core/lifecycle.h"
#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"

namespace Engine {

std::uint64_t World::s_structureVersion = 1;

namespace {
struct WorldState {
  std::unique_ptr<Scene> engineScene = std::make_unique<Scene>("Main", false);
  std::unique_ptr<Scene> persistentScene = std::make_unique<Scene>("DontDestroyOnLoad", true);
  std::vector<Ref<SceneObject>> pendingObjects;
  std::vector<Ref<Component>> pendingComponents;
  std::vector<EngineService*> services;
  World::SceneLoader loader;
  std::string pendingScene;
  bool hasPendingScene = false;
  std::string failedScene;
  // Behaviours with per-frame work, in the order they were enabled; removed slots are null
  // until the next compaction so the list can change during a pass.
  std::vector<Component*> updates;
  std::vector<Component*> lates;
  // Counts the null slots of both lists together; Compact only needs to know whether there are
  // some.
  size_t holes = 0;
  // Held as Refs because a component can be freed between being queued and the next start pass.
  std::vector<Ref<Component>> starts;
};
// Built on the first call, so code that runs during static initialisation can already use it.
WorldState& W() {
  static WorldState s;
  return s;
}

void RunServices(FramePhase phase) {
  // Iterates over a copy, so a service may add or remove services from its own OnPhase; the change
  // takes effect from the next phase.
  auto services = W().services;
  for (auto* s : services) {
    try {
      s->OnPhase(phase);
    } catch (const std::exception& e) {
      Log::Error(std::string("Exception in an engine service: ") + e.what());
    }
  }
}
}  // namespace

// ---- Lifecycle -------------------------------------------------------------------------------

void Lifecycle::Call(Component* c, const char* what, const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Log::Error(std::string("Exception in ") + what + " of " + c->Describe() + ": " + e.what());
  } catch (...) {
    Log::Error(std::string("Exception in ") + what + " of " + c->Describe());
  }
}

// A root counts as having an active parent once it is in a scene. A detached root has no scene, so
// nothing in its tree is activated until it is attached.
bool Lifecycle::ParentActive(const SceneObject* o) {
  if (o->_parent) return o->_parent->_activeInHierarchy;
  return o->_scene != nullptr;
}

void Lifecycle::EnableComponent(Component* c) {
  if (c->_enableDelivered || c->_destroyed) return;
  // Set before the callback, so an OnEnable that leads back here does not get delivered twice.
  c->_enableDelivered = true;
  if (c->IsBehaviour()) {
    // A behaviour that has already started resumes updates at once. Otherwise it waits for
    // RunStarts, and _startQueued keeps disabling and re-enabling it before that pass from queuing
    // it twice.
    if (c->_started) {
      AddToLists(c);
    } else if (!c->_startQueued) {
      c->_startQueued = true;
      W().starts.emplace_back(c);
    }
  }
  Call(c, "OnEnable", [c] { c->OnEnable(); });
}

void Lifecycle::AddToLists(Component* c) {
  // The slot is the component's index in the list and -1 means absent, so repeated calls add no
  // duplicate.
  if (!c->_noUpdate && c->_updateSlot < 0) {
    c->_updateSlot = static_cast<int>(W().updates.size());
    W().updates.push_back(c);
  }
  if (!c->_noLateUpdate && c->_lateSlot < 0) {
    c->_lateSlot = static_cast<int>(W().lates.size());
    W().lates.push_back(c);
  }
}

// Nulls the slot instead of erasing it, because erasing would shift the entries under a running
// RunList and make the other stored slots wrong. It also drops an enabled component whose
// _noUpdate or _noLateUpdate flag has been set since it was added.
void Lifecycle::DropFromLists(Component* c) {
  if (c->_updateSlot >= 0 && (c->_noUpdate || !c->_enableDelivered)) {
    W().updates[c->_updateSlot] = nullptr;
    c->_updateSlot = -1;
    ++W().holes;
  }
  if (c->_lateSlot >= 0 && (c->_noLateUpdate || !c->_enableDelivered)) {
    W().lates[c->_lateSlot] = nullptr;
    c->_lateSlot = -1;
    ++W().holes;
  }
}

void Lifecycle::DisableComponent(Component* c) {
  if (!c->_enableDelivered) return;
  // Must be cleared before DropFromLists, which keeps the slots of a component that still counts
  // as enabled. The lists hold raw pointers, so this is also what takes a component out of them
  // before it is freed.
  c->_enableDelivered = false;
  DropFromLists(c);
  Call(c, "OnDisable", [c] { c->OnDisable(); });
}

void Lifecycle::ComponentAdded(Component* c) {
  SceneObject* o = c->_owner;
  if (!c->_awoken) {
    c->_awoken = true;
    Call(c, "Awake", [c] { c->Awake(); });
  }
  // Tested after Awake, which may itself have disabled the component or deactivated its object.
  if (o->_activeInHierarchy && c->_enabled && !c->_destroyed) EnableComponent(c);
}

// Awake and OnEnable are delivered per component, not in two rounds: with components A and B the
// order is Awake A, OnEnable A, Awake B, OnEnable B. Children follow once the object's own
// components are done.
void Lifecycle::Activate(SceneObject* o) {
  if (o->_destroyPending) return;
  o->_activeInHierarchy = true;
  World::NoteStructureChange();
  auto self = Ref<SceneObject>(o);
  // Walk the components as they are now; components added by a callback are started by AddComponent.
  std::vector<Ref<Component>> comps;
  comps.reserve(o->_components.size());
  for (auto& c : o->_components) comps.emplace_back(c.get());
  for (auto& ref : comps) {
    Component* c = ref.Get();
    if (!c || c->_destroyed) continue;
    // An earlier callback may have freed, deactivated or marked the object. Continuing would
    // enable components on an object that is no longer active.
    if (!self || !o->_activeInHierarchy || o->_destroyPending) return;
    if (!c->_awoken) {
      c->_awoken = true;
      Call(c, "Awake", [c] { c->Awake(); });
      if (!self || !o->_activeInHierarchy || o->_destroyPending) return;
    }
    if (c->_enabled && !c->_destroyed) EnableComponent(c);
  }
  std::vector<Ref<SceneObject>> children;
  children.reserve(o->_children.size());
  for (auto& ch : o->_children) children.emplace_back(ch.get());
  for (auto& ref : children) {
    if (!self || !o->_activeInHierarchy || o->_destroyPending) return;
    SceneObject* ch = ref.Get();
    // Skips children that a callback moved elsewhere or already activated, as well as those
    // switched off by their own flag.
    if (!ch || ch->_parent != o || !ch->_activeSelf || ch->_activeInHierarchy || ch->_destroyPending) continue;
    Activate(ch);
  }
}

void Lifecycle::Deactivate(SceneObject* o) {
  // Cleared before the callbacks, so OnDisable already sees the object as inactive.
  o->_activeInHierarchy = false;
  World::NoteStructureChange();
  RoutineRunner::StopAllOnObject(o->Id());
  auto self = Ref<SceneObject>(o);
  std::vector<Ref<Component>> comps;
  for (auto& c : o->_components) comps.emplace_back(c.get());
  for (auto& ref : comps) {
    Component* c = ref.Get();
    if (!c) continue;
    // If an OnDisable reactivated the object, this walk stops so that it does not disable what
    // Activate has just enabled.
    if (!self || o->_activeInHierarchy) return;
    DisableComponent(c);
  }
  std::vector<Ref<SceneObject>> children;
  for (auto& ch : o->_children) children.emplace_back(ch.get());
  for (auto& ref : children) {
    if (!self || o->_activeInHierarchy) return;
    SceneObject* ch = ref.Get();
    if (!ch || ch->_parent != o || !ch->_activeInHierarchy) continue;
    Deactivate(ch);
  }
}

void Lifecycle::RunStarts() {
  // Components enabled by a Start are started in the same pass, before any Update.
  for (size_t i = 0; i < W().starts.size(); ++i) {
    Component* c = W().starts[i].Get();
    if (!c) continue;
    // Cleared even when Start is skipped below, so a component disabled before its first Start is
    // queued again when it is next enabled.
    c->_startQueued = false;
    if (c->_started || !c->_enableDelivered || c->_destroyed) continue;
    c->_started = true;
    Call(c, "Start", [c] { c->Start(); });
    // Start may have disabled or destroyed the component, in which case it must not begin
    // updating. A Start that threw still gets here, because Call logs the exception and returns.
    if (c->_enableDelivered && !c->_destroyed) AddToLists(c);
  }
  W().starts.clear();
}

namespace {
// Calls each live entry in list order. The length is taken once, so entries added during the pass
// first run in the next one, and indexing through the reference still works if an append
// reallocates the vector. After an exception, i still points at the component that threw; it is
// logged and stepped over, and the loop resumes with the next.
template <class F>
void RunList(std::vector<Component*>& list, const char* what, F call) {
  // The handler sits outside the loop so the common path is a plain loop of calls.
  const size_t n = list.size();
  size_t i = 0;
  while (i < n) {
    try {
      for (; i < n; ++i) {
        Component* c = list[i];
        if (c) call(c);
      }
    } catch (const std::exception& e) {
      if (Component* c = list[i]) Log::Error(std::string("Exception in ") + what + " of " + c->Describe() + ": " + e.what());
      ++i;
    } catch (...) {
      if (Component* c = list[i]) Log::Error(std::string("Exception in ") + what + " of " + c->Describe());
      ++i;
    }
  }
}
}  // namespace

void Lifecycle::RunUpdates() {
  RunList(W().updates, "Update", [](Component* c) { c->Update(); });
}

void Lifecycle::RunLateUpdates() {
  RunList(W().lates, "LateUpdate", [](Component* c) { c->LateUpdate(); });
}

// Closes the gaps while keeping the order and rewrites each moved component's slot: [A, null, B]
// becomes [A, B] and B's slot goes from 2 to 1. Step calls it after both passes, since moving
// entries during a pass would skip some.
void Lifecycle::Compact() {
  if (W().holes == 0) return;
  for (bool late : {false, true}) {
    auto& list = late ? W().lates : W().updates;
    size_t out = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      Component* c = list[i];
      if (!c) continue;
      (late ? c->_lateSlot : c->_updateSlot) = static_cast<int>(out);
      list[out++] = c;
    }
    list.resize(out);
  }
  W().holes = 0;
}

void Lifecycle::ResetLists() {
  W().updates.clear();
  W().lates.clear();
  W().holes = 0;
  W().starts.clear();
}

long long Lifecycle::UpdateCount() {
  long long n = 0;
  for (auto* c : W().updates) n += c != nullptr;
  return n;
}

// ---- World -----------------------------------------------------------------------------------

SceneObject* World::CreateObject(std::string name, SceneObject* parent, std::unique_ptr<Transform> transform) {
  return Attach(CreateDetached(std::move(name), std::move(transform)), parent);
}

// The transform is added before anything else, which makes it the first component as SceneObject
// requires. Plain new is used because the constructor is private to SceneObject and its friends,
// so make_unique cannot reach it.
std::unique_ptr<SceneObject> World::CreateDetached(std::string name, std::unique_ptr<Transform> transform) {
  std::unique_ptr<SceneObject> o(new SceneObject(std::move(name)));
  if (!transform) transform = std::make_unique<Transform>();
  o->AddComponentOwned(std::move(transform));
  return o;
}

SceneObject* World::Attach(std::unique_ptr<SceneObject> object, SceneObject* parent, Scene* scene, int index) {
  SceneObject* raw = object.get();
  if (parent) {
    raw->_parent = parent;
    raw->_scene = nullptr;
    auto& list = parent->_children;
    // A negative index or one past the end appends: with 3 siblings, both -1 and 7 become 3.
    if (index < 0 || index > static_cast<int>(list.size())) index = static_cast<int>(list.size());
    list.insert(list.begin() + index, std::move(object));
  } else {
    Scene* s = scene ? scene : W().engineScene.get();
    raw->_parent = nullptr;
    raw->_scene = s;
    auto& list = s->_roots;
    if (index < 0 || index > static_cast<int>(list.size())) index = static_cast<int>(list.size());
    list.insert(list.begin() + index, std::move(object));
  }
  World::NoteStructureChange();
  // Comes after the insertion, so Awake and OnEnable can already see the parent, siblings and
  // scene.
  if (raw->_activeSelf && Lifecycle::ParentActive(raw)) Lifecycle::Activate(raw);
  return raw;
}

void World::Destroy(SceneObject* o) {
  if (!o || o->_destroyPending) return;
  o->_destroyPending = true;
  World::NoteStructureChange();
  // The object stays active and keeps its callbacks until Step drains this queue at the end of the
  // frame.
  W().pendingObjects.emplace_back(o);
}

void World::Destroy(Component* c) {
  if (!c || c->_destroyPending || c->_destroyed) return;
  c->_destroyPending = true;
  World::NoteStructureChange();
  W().pendingComponents.emplace_back(c);
}

namespace {
// Lists parents before their children, which gives the order in which OnDestroy is called.
void CollectSubtree(SceneObject* o, std::vector<Ref<SceneObject>>& out) {
  out.emplace_back(o);
  for (auto& c : o->Children()) CollectSubtree(c.get(), out);
}
}  // namespace

void World::DestroyImmediate(SceneObject* o) {
  if (!o) return;
  auto self = Ref<SceneObject>(o);
  // An object that is already pending is still processed, because Step passes in objects that
  // Destroy has marked.
  o->_destroyPending = true;
  World::NoteStructureChange();
  // Deactivating the whole tree first delivers the OnDisable calls before the first OnDestroy.
  if (o->_activeInHierarchy) Lifecycle::Deactivate(o);
  if (!self) return;
  std::vector<Ref<SceneObject>> tree;
  CollectSubtree(o, tree);
  for (auto& ref : tree) {
    SceneObject* x = ref.Get();
    if (!x) continue;
    x->_destroyPending = true;
    World::NoteStructureChange();
    RoutineRunner::StopAllOnObject(x->Id());
    std::vector<Ref<Component>> comps;
    for (auto& c : x->_components) comps.emplace_back(c.get());
    for (auto& cref : comps) {
      Component* c = cref.Get();
      if (!c || c->_destroyed) continue;
      Lifecycle::DisableComponent(c);
      c->_destroyed = true;
      World::NoteStructureChange();
      // A component that never received Awake gets no OnDestroy either.
      if (c->_awoken) Lifecycle::Call(c, "OnDestroy", [c] { c->OnDestroy(); });
    }
  }
  // The owning list is looked up only after the callbacks, since they may have freed or reparented
  // the object. A detached tree is in no list, so it is not freed here and stays with its holder.
  if (!self) return;
  // Free the tree.
  auto* list = o->_parent ? &o->_parent->_children : (o->_scene ? &o->_scene->_roots : nullptr);
  if (list) {
    auto it = std::find_if(list->begin(), list->end(), [&](auto& p) { return p.get() == o; });
    if (it != list->end()) {
      // Ownership is moved out before the erase, so the destructors run when the sibling list is
      // already consistent.
      auto owned = std::move(*it);
      list->erase(it);
      World::NoteStructureChange();
      owned.reset();
    }
  }
}

void World::DestroyImmediate(Component* c) {
  if (!c || c->_destroyed) return;
  SceneObject* o = c->_owner;
  // Every object must keep its transform, as placement and parent lookups read it through the
  // owner.
  if (o && c == o->_transform) {
    Log::Warning("A transform cannot be destroyed on its own; destroy its object instead (" + c->Describe() + ")");
    return;
  }
  auto ref = Ref<Component>(c);
  Lifecycle::DisableComponent(c);
  // Set before OnDestroy, so a nested destroy of the same component returns at the top.
  c->_destroyed = true;
  World::NoteStructureChange();
  if (c->IsBehaviour()) RoutineRunner::StopAllOf(static_cast<Behaviour*>(c));
  if (c->_awoken) Lifecycle::Call(c, "OnDestroy", [c] { c->OnDestroy(); });
  // OnDestroy may have destroyed the whole object, which frees this component as well.
  if (!ref || !o) return;
  auto& comps = o->_components;
  auto it = std::find_if(comps.begin(), comps.end(), [&](auto& p) { return p.get() == c; });
  if (it != comps.end()) {
    auto owned = std::move(*it);
    comps.erase(it);
    World::NoteStructureChange();
  }
}

// Moves the entire tree that contains the object, not just the object. No lifecycle callbacks run,
// and a detached tree is left alone.
void World::DontDestroyOnLoad(SceneObject* o) {
  if (!o) return;
  while (o->_parent) o = o->_parent;
  if (o->_scene == W().persistentScene.get()) return;
  if (!o->_scene) return;
  auto& from = o->_scene->_roots;
  auto it = std::find_if(from.begin(), from.end(), [&](auto& p) { return p.get() == o; });
  if (it == from.end()) return;
  auto owned = std::move(*it);
  from.erase(it);
  o->_scene = W().persistentScene.get();
  W().persistentScene->_roots.push_back(std::move(owned));
  World::NoteStructureChange();
}

// With "Root/A/B" the first part selects a root by name and "A/B" is looked up below it. Since
// FindChild also returns inactive objects, an inactive match is passed over and the search goes on
// to other roots of the same name. A plain name is searched depth-first among active objects,
// engine scene first.
SceneObject* World::Find(std::string_view nameOrPath) {
  if (nameOrPath.find('/') != std::string_view::npos) {
    std::string_view path = nameOrPath;
    if (path.front() == '/') path.remove_prefix(1);
    const auto slash = path.find('/');
    const std::string_view rootName = path.substr(0, slash);
    for (Scene* s : {W().engineScene.get(), W().persistentScene.get()})
      for (auto& r : s->_roots)
        if (r->_name == rootName) {
          SceneObject* found = r->FindChild(path.substr(slash + 1));
          if (found && found->_activeInHierarchy) return found;
        }
    return nullptr;
  }
  SceneObject* found = nullptr;
  ForEachObject(
      [&](SceneObject& o) {
        // Returning false skips only one subtree, so the remaining visits must be cut short here.
        if (found) return false;
        if (!o._activeInHierarchy) return false;
        if (o._name == nameOrPath) {
          found = &o;
          return false;
        }
        return true;
      },
      false);
  return found;
}

void World::ForEachObject(const std::function<bool(SceneObject&)>& visit, bool includeInactive) {
  for (Scene* s : {W().engineScene.get(), W().persistentScene.get()}) {
    for (size_t i = 0; i < s->_roots.size(); ++i) {
      SceneObject* r = s->_roots[i].get();
      // Filters roots only; a visitor that wants no inactive descendants has to reject them
      // itself, as Find does.
      if (!includeInactive && !r->_activeInHierarchy) continue;
      r->VisitTreeMutable(visit);
    }
  }
}

Scene& World::EngineScene() { return *W().engineScene; }
Scene& World::PersistentScene() { return *W().persistentScene; }

void World::SetSceneLoader(SceneLoader loader) { W().loader = std::move(loader); }

void World::LoadScene(std::string name) {
  // Only records the request; of several calls in one frame, the last name wins.
  W().pendingScene = std::move(name);
  W().hasPendingScene = true;
}

const std::string& World::FailedSceneLoad() { return W().failedScene; }

void World::ClearEngineScene() {
  // The list is read again on each turn because OnDestroy callbacks may add or remove roots.
  auto& roots = W().engineScene->_roots;
  while (!roots.empty()) DestroyImmediate(roots.back().get());
  World::NoteStructureChange();
}

bool World::LoadSceneNow(const std::string& name) {
  if (!W().loader) {
    Log::Error("LoadScene('" + name + "'): no scene loader is installed");
    return false;
  }
  NoteStructureChange();
  const bool loaded = W().loader(name);
  NoteStructureChange();
  return loaded;
}

void World::Step(float realDt) {
  Time::BeginFrame(realDt);
  MainThread::MarkMainThread();
  RunServices(FramePhase::PlatformEvents);
  RunServices(FramePhase::InterfaceEvents);
  RunServices(FramePhase::Start);
  Lifecycle::RunStarts();
  RunServices(FramePhase::Update);
  Lifecycle::RunUpdates();
  RoutineRunner::AdvanceUpdatePhase();
  RunServices(FramePhase::Routines);
  RunServices(FramePhase::Tweens);
  RunServices(FramePhase::WebRequests);
  // Coroutines waiting on SwitchToMainThread resume here, so this frame's LateUpdate sees what
  // they changed.
  MainThread::Drain();
  RunServices(FramePhase::LateUpdate);
  Lifecycle::RunLateUpdates();
  Lifecycle::Compact();
  RunServices(FramePhase::Render);
  RoutineRunner::AdvanceEndOfFrame();
  RunServices(FramePhase::EndOfFrame);
  // Deferred destruction, objects and components marked during the frame.
  for (size_t i = 0; i < W().pendingComponents.size(); ++i)
    if (auto* c = W().pendingComponents[i].Get()) DestroyImmediate(c);
  W().pendingComponents.clear();
  // Components go before objects, so an object destroyed by a component's OnDestroy is still
  // handled this frame. Both loops reread the size to pick up entries added while they run, and a
  // Ref already freed by an earlier entry yields null.
  for (size_t i = 0; i < W().pendingObjects.size(); ++i)
    if (auto* o = W().pendingObjects[i].Get()) DestroyImmediate(o);
  W().pendingObjects.clear();
  RunServices(FramePhase::Destruction);
  if (W().hasPendingScene) {
    // Cleared before loading, so a request made during the load stays set for the next frame.
    W().hasPendingScene = false;
    if (!LoadSceneNow(W().pendingScene)) W().failedScene = W().pendingScene;
  }
}

void World::Quit() {
  if (s_quitRequested) return;
  s_quitRequested = true;
  for (auto* s : W().services) s->OnQuit();
  // Collected first and called afterwards, because a handler may change the hierarchy being
  // walked. Inactive objects are included as long as the component had its Awake.
  std::vector<Ref<Component>> all;
  ForEachObject(
      [&](SceneObject& o) {
        for (auto& c : o.Components())
          if (c->_awoken && !c->_destroyed) all.emplace_back(c.get());
        return true;
      },
      true);
  for (auto& ref : all)
    if (auto* c = ref.Get()) Lifecycle::Call(c, "OnApplicationQuit", [c] { c->OnApplicationQuit(); });
}

// Adding a service twice has no effect. The world keeps a plain pointer and does not own the
// service, so it must be removed before it is destroyed.
void World::AddService(EngineService* service) {
  if (std::find(W().services.begin(), W().services.end(), service) == W().services.end())
    W().services.push_back(service);
}

void World::RemoveService(EngineService* service) { std::erase(W().services, service); }

void World::Reset() {
  RoutineRunner::Reset();
  auto& w = W();
  // Objects go before ResetLists, because disabling a component writes to its slot in the update
  // lists; with the lists already emptied, that index would be out of range.
  for (Scene* s : {w.engineScene.get(), w.persistentScene.get()}) {
    while (!s->_roots.empty()) DestroyImmediate(s->_roots.back().get());
  }
  w.pendingObjects.clear();
  w.pendingComponents.clear();
  w.hasPendingScene = false;
  w.pendingScene.clear();
  w.failedScene.clear();
  NoteStructureChange();
  Lifecycle::ResetLists();
  // Repeated because the OnDisable and OnDestroy callbacks above may have started new routines.
  RoutineRunner::Reset();
  MainThread::Reset();
  auto services = w.services;
  for (auto* s : services) s->Reset();
  Time::Reset();
  s_quitRequested = false;
}

long long World::UpdateListSize() { return Lifecycle::UpdateCount(); }

}  // namespace Engine
