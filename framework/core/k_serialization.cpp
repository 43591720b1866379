/*
 * Keeps the two process-wide registration tables and reads streams whose root class the caller
 * does not know in advance. Entries live in the type table and the tag table points into it, so a
 * tag from the stream leads straight to the reader function of its class. Neither table has a
 * lock, so registration must not overlap with lookups.
 */
#include "framework/core/k_serialization.h"

namespace Kavo {

std::unordered_map<std::type_index, KBinaryFormatter::Entry>& KBinaryFormatter::ByType() {
  static std::unordered_map<std::type_index, Entry> s;
  return s;
}

std::unordered_map<std::uint32_t, const KBinaryFormatter::Entry*>& KBinaryFormatter::ByTag() {
  static std::unordered_map<std::uint32_t, const Entry*> s;
  return s;
}

// FNV-1a of the registered name: a tag, never a name to look up.
std::uint32_t KBinaryFormatter::Hash(const std::string& name) {
  std::uint32_t h = 2166136261u;
  for (unsigned char c : name) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

void KBinaryFormatter::AddEntry(const std::type_info& type, Entry entry) {
  auto clash = ByTag().find(entry.tag);
  if (clash != ByTag().end() && clash->second->name != entry.name)
    throw std::logic_error("KSerialization: the names '" + entry.name + "' and '" + clash->second->name + "' share a tag");
  auto& stored = ByType()[std::type_index(type)];
  stored = std::move(entry);
  // The pointer survives later registrations, because unordered_map does not move its elements on
  // a rehash.
  ByTag()[stored.tag] = &stored;
}

std::optional<std::uint32_t> KBinaryFormatter::TagOf(const std::type_info& type) {
  auto it = ByType().find(std::type_index(type));
  if (it == ByType().end()) return std::nullopt;
  return it->second.tag;
}

std::any KBinaryFormatter::Deserialize(KBinaryReader& reader) const {
  try {
    if (reader.ReadUInt32() != kMagic) throw KSerializationError("The stream is not a serialized object graph.");
    const std::uint32_t tag = reader.ReadUInt32();
    auto it = ByTag().find(tag);
    if (it == ByTag().end()) throw KSerializationError("The stream holds a graph of a class that is not registered.");
    return it->second->read(*this, reader);
  } catch (const KStreamError& e) {
    // Reader faults change type here, so callers catch one class; a KSerializationError thrown
    // above passes through unchanged.
    throw KSerializationError(e.what());
  }
}

const KBinaryFormatter& KSerialization::GetBinaryFormatter() {
  static const KBinaryFormatter s_binary_formatter;
  return s_binary_formatter;
}

}  // namespace Kavo
