// The child's record as the game sends it to the school server, from outside. It is either
// refused with a reason or read into a record whose one stored form reads back to the same
// record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/child_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string why;
  auto record = MbServer::ParseChildRecord(text, &why);
  if (!record) {
    if (why.empty()) __builtin_trap();
    return 0;
  }
  const std::string stored = record->ToJson();
  std::string again;
  auto reread = MbServer::ParseChildRecord(stored, &again);
  if (!reread || !(*reread == *record) || reread->ToJson() != stored) __builtin_trap();
  return 0;
}
