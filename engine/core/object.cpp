/*
 * Hands out object ids from an atomic counter that starts at 1, leaving 0 for empty handles, and
 * clears the shared life flag on destruction.
 */
#include "engine/core/object.h"

#include <atomic>
#include <cxxabi.h>
#include <typeinfo>

namespace Engine {

namespace {
std::atomic<ObjectId> s_nextId{1};
}

Object::Object() : _life(std::make_shared<LifeRecord>()) { _life->id = s_nextId.fetch_add(1); }

Object::~Object() { _life->alive = false; }

ObjectId Object::PeekNextId() { return s_nextId.load(); }

std::string DemangledTypeName(const std::type_info& info) {
  int status = 0;
  char* name = abi::__cxa_demangle(info.name(), nullptr, nullptr, &status);
  std::string result = (status == 0 && name) ? name : info.name();
  // `__cxa_demangle` allocates the name with malloc, so it is freed here.
  std::free(name);
  return result;
}

}  // namespace Engine
