#pragma once
// Gives the heap's free pages back to the system after a screen has let go of much memory. The
// allocator keeps small blocks in its heap, and a screen that goes (a quiz, a window) leaves
// megabytes of free blocks between blocks still in use, which stay resident; a trim releases
// their pages, so the next screen's pictures start from what is really held.
#include <cstddef>

namespace Mossbrick {

class HeapTrim {
 public:
  // How often the heap is looked at, in frames, and how much must have been freed since the last
  // trim (above the least free room seen since) for a trim to be worth its fraction of a
  // millisecond.
  static constexpr long long kLookEvery = 30;
  static constexpr std::size_t kFreedBeforeTrim = 1u << 20;

  // Called once a frame, before its time is taken. True when it trimmed.
  static bool AfterFrame(long long frame);
  // Looks now, whatever the frame; true when it trimmed.
  static bool Look();
  static void Reset();
};

}  // namespace Mossbrick
