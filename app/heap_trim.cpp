#include "app/heap_trim.h"

#include <malloc.h>

#include <algorithm>

namespace Mossbrick {

namespace {
// The free room in the heap after the last trim, and the least seen since: what was freed since
// is the room above that least.
std::size_t s_leastFree = static_cast<std::size_t>(-1);
}  // namespace

bool HeapTrim::Look() {
  const std::size_t free = mallinfo2().fordblks;
  s_leastFree = std::min(s_leastFree, free);
  if (free < s_leastFree + kFreedBeforeTrim) return false;
  malloc_trim(0);
  s_leastFree = mallinfo2().fordblks;
  return true;
}

bool HeapTrim::AfterFrame(long long frame) { return frame % kLookEvery == kLookEvery - 1 && Look(); }

void HeapTrim::Reset() { s_leastFree = static_cast<std::size_t>(-1); }

}  // namespace Mossbrick
