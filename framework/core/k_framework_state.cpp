/*
 * Brings the framework's class-wide state back to its start: a fixed list of class resets runs
 * first, then the steps added through AddReset. A static service object registers with the
 * engine's world during static initialisation, so a world reset reaches the same function. The
 * engine base's settings get their start values here too, and two helpers turn type information
 * into dotted and short names.
 */
#include "framework/core/k_framework_state.h"

#include <cstdlib>
#include <vector>

#include "engine/core/world.h"
#include "framework/core/k_engine_base.h"
#include "framework/core/k_event_handler.h"
#include "framework/core/k_reflection.h"
#include "framework/core/k_scheduler.h"
#include "framework/core/k_singleton.h"
#include "framework/core/k_util.h"
#include "framework/core/k_extensions.h"

namespace Kavo {

namespace {
// A function-local static is built on first use, so AddReset works even from another static
// initialiser that runs earlier.
std::vector<std::function<void()>>& Resets() {
  static std::vector<std::function<void()>> s;
  return s;
}

// World::Reset tears the scenes down first and then resets the services, so the framework's
// tables are emptied after every component has had its OnDisable and OnDestroy.
class FrameworkService : public Engine::EngineService {
 public:
  void Reset() override { ResetFrameworkState(); }
};

FrameworkService s_service;
const bool s_serviceAdded = (Engine::World::AddService(&s_service), KEngineBase::ResetSettings(), true);
}  // namespace

void KFrameworkState::AddReset(std::function<void()> reset) { Resets().push_back(std::move(reset)); }

void ResetFrameworkState() {
  KEventHandler::Reset();
  KScheduler::ResetClassState();
  KUtil::ResetClassState();
  KReflection::ResetClassState();
  KSceneObjectExtensions::ResetClassState();
  KEngineBase::ResetSettings();
  // Added steps run in order of registration and stay listed for the next reset. A step must not
  // call AddReset, as growing the vector would invalidate this loop.
  for (auto& r : Resets()) r();
}

void KEngineBase::ResetSettings() {
  GameRelease = false;
  Sound = true;
  const char* url = std::getenv("MB_CONTENT_SERVER_URL");
  // An empty variable counts as unset and gives the local default.
  ContentServerUrl = (url && *url) ? url : "http://localhost:5000";
  TempDataPath = "Assets/Zandle/Data";
}

std::string QualifiedClassName(const std::type_info& info) {
  std::string name = Engine::DemangledTypeName(info);
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    // "A::B" becomes "A.B": the second colon is skipped, while a lone colon is copied.
    if (name[i] == ':' && i + 1 < name.size() && name[i + 1] == ':') {
      out.push_back('.');
      ++i;
    } else {
      out.push_back(name[i]);
    }
  }
  return out;
}

std::string SimpleClassName(const std::type_info& info) {
  std::string q = QualifiedClassName(info);
  const auto dot = q.rfind('.');
  return dot == std::string::npos ? q : q.substr(dot + 1);
}

}  // namespace Kavo
