/*
 * Holds the tables behind named events: one maps a name to its handler list, the other maps a
 * target id to such a table. Registration takes a slot for writing, builds a new list and swaps it
 * in through Store, while a raise looks up a raw pointer and walks that list. Since the raise owns
 * nothing, a list dropped while s_raiseDepth is above zero goes through Retire, which keeps it
 * alive.
 */
#include "framework/core/k_event_handler.h"

#include "framework/core/k_logger.h"
#include "framework/core/k_scheduler.h"

namespace Kavo {

KEventHandler::NameMap KEventHandler::s_GlobalEventTable;
std::unordered_map<Engine::ObjectId, KEventHandler::NameMap> KEventHandler::s_EventTable;
int KEventHandler::s_raiseDepth = 0;
std::vector<KHandlerListPtr> KEventHandler::s_retired;

// Counting starts at 1, and fetch_add gives concurrent callers distinct tokens.
std::uint64_t KHandlerKey::NextCallableToken() {
  static std::atomic<std::uint64_t> s_next{1};
  return s_next.fetch_add(1);
}

const KHandlerListBase* KEventHandler::FindTargeted(Engine::ObjectId id, std::string_view eventName) {
  auto t = s_EventTable.find(id);
  if (t == s_EventTable.end()) return nullptr;
  auto it = t->second.find(eventName);
  return it == t->second.end() ? nullptr : it->second.get();
}

KHandlerListPtr* KEventHandler::GlobalSlot(std::string_view eventName) {
  auto it = s_GlobalEventTable.find(eventName);
  return it == s_GlobalEventTable.end() ? nullptr : &it->second;
}

KHandlerListPtr* KEventHandler::TargetSlot(Engine::ObjectId id, std::string_view eventName) {
  auto t = s_EventTable.find(id);
  if (t == s_EventTable.end()) return nullptr;
  auto it = t->second.find(eventName);
  return it == t->second.end() ? nullptr : &it->second;
}

KHandlerListPtr& KEventHandler::GlobalSlotForWrite(std::string_view eventName) {
  auto it = s_GlobalEventTable.find(eventName);
  if (it != s_GlobalEventTable.end()) return it->second;
  // A new name starts with a null list, which Add treats as empty. The returned reference survives
  // growth of the map, until this entry is erased.
  return s_GlobalEventTable.emplace(std::string(eventName), nullptr).first->second;
}

KHandlerListPtr& KEventHandler::TargetSlotForWrite(Engine::ObjectId id, std::string_view eventName) {
  NameMap& inner = s_EventTable[id];
  auto it = inner.find(eventName);
  if (it != inner.end()) return it->second;
  return inner.emplace(std::string(eventName), nullptr).first->second;
}

// If a handler unregisters itself, the depth is at least 1, so the old list moves to s_retired and
// the loop can finish walking it. At depth 0 the list is simply released when this call ends.
void KEventHandler::Retire(KHandlerListPtr list) {
  if (list && s_raiseDepth > 0) s_retired.push_back(std::move(list));
}

void KEventHandler::Store(KHandlerListPtr& slot, KHandlerListPtr next) {
  // The old list must leave the slot first, because the assignment could otherwise free it under a
  // running raise.
  Retire(std::move(slot));
  slot = std::move(next);
}

void KEventHandler::ThrowMismatch(std::string_view eventName, const std::type_info& stored, const std::type_info& given) {
  throw std::invalid_argument("KEventHandler.RegisterEvent error: the event '" + std::string(eventName) +
                              "' holds handlers of the parameter list " + Engine::DemangledTypeName(stored) +
                              ", not " + Engine::DemangledTypeName(given) + ".");
}

void KEventHandler::LogNullTarget(const char* operation) {
  KLogger::Write(std::string("KEventHandler.") + operation + " error: target object cannot be null.");
}

// Without a scheduler the raise is dropped silently.
void KEventHandler::ScheduleRaise(std::function<void()> raise) {
  if (KScheduler* scheduler = KScheduler::Instance()) scheduler->Schedule(0.0f, std::move(raise));
}

void KEventHandler::UnregisterEvent(std::string_view eventName) {
  auto it = s_GlobalEventTable.find(eventName);
  if (it == s_GlobalEventTable.end()) return;
  Retire(std::move(it->second));
  s_GlobalEventTable.erase(it);
}

void KEventHandler::UnregisterEvent(const Engine::Object* obj, std::string_view eventName) {
  if (!obj) return LogNullTarget("UnregisterEvent");
  auto t = s_EventTable.find(obj->Id());
  if (t == s_EventTable.end()) return;
  auto it = t->second.find(eventName);
  if (it == t->second.end()) return;
  Retire(std::move(it->second));
  t->second.erase(it);
}

// The caller shares ownership and so holds a snapshot; later registrations build a new list and do
// not show in it.
KHandlerListPtr KEventHandler::GetDelegate(std::string_view eventName) {
  auto* slot = GlobalSlot(eventName);
  return slot ? *slot : nullptr;
}

KHandlerListPtr KEventHandler::GetDelegate(const Engine::Object* obj, std::string_view eventName) {
  if (!obj) return nullptr;
  auto* slot = TargetSlot(obj->Id(), eventName);
  return slot ? *slot : nullptr;
}

// The global table is kept, so its OnEventHandlerClear handlers still run. They run after the
// clear, so targeted handlers they register survive it.
void KEventHandler::ClearTable() {
  if (s_raiseDepth > 0)
    for (auto& [id, inner] : s_EventTable)
      for (auto& [name, list] : inner) Retire(std::move(list));
  s_EventTable.clear();
  ExecuteEvent(KEvents::OnEventHandlerClear);
}

// Leaves s_raiseDepth and s_retired alone, since a raise in progress still needs them.
void KEventHandler::Reset() {
  if (s_raiseDepth > 0) {
    for (auto& [name, list] : s_GlobalEventTable) Retire(std::move(list));
    for (auto& [id, inner] : s_EventTable)
      for (auto& [name, list] : inner) Retire(std::move(list));
  }
  s_GlobalEventTable.clear();
  s_EventTable.clear();
}

size_t KEventHandler::TargetCount() { return s_EventTable.size(); }

}  // namespace Kavo
