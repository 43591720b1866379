#pragma once
// Base of everything the world owns (scene objects and components): a never-reused 64-bit id
// and a shared life record that `Ref<T>` handles read to know whether the object still exists.
#include <cstdint>
#include <memory>
#include <string>

namespace Engine {

using ObjectId = std::uint64_t;

struct LifeRecord {
  ObjectId id = 0;
  bool alive = true;
};

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ObjectId Id() const { return _life->id; }
  const std::shared_ptr<LifeRecord>& Life() const { return _life; }

  // The next id that will be handed out; ids are never reused within a process.
  static ObjectId PeekNextId();

 private:
  std::shared_ptr<LifeRecord> _life;
};

// Demangled C++ name of an object's dynamic type, for messages.
std::string DemangledTypeName(const std::type_info& info);

}  // namespace Engine
