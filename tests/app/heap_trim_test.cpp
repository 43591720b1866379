// The heap is trimmed once a megabyte or more has been freed since the last trim, and not again
// until more is freed.
#include <malloc.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "app/heap_trim.h"

namespace Mossbrick {
namespace {

TEST(HeapTrim, TrimsOnceAMegabyteWasFreedSinceTheLastTrim) {
  // The sanitizers' allocator keeps figures of its own.
  if (mallinfo2().arena == 0) GTEST_SKIP() << "the allocator gives no heap figures";
  HeapTrim::Reset();
  HeapTrim::Look();
  // Blocks small enough for the heap; every sixteenth stays, so the freed ones are holes.
  std::vector<std::unique_ptr<char[]>> blocks;
  for (int i = 0; i < 4096; ++i) {
    blocks.emplace_back(new char[1024]);
    blocks.back()[0] = static_cast<char>(i);
  }
  EXPECT_FALSE(HeapTrim::Look()) << "nothing was freed";
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (i % 16 != 0) blocks[i].reset();
  EXPECT_TRUE(HeapTrim::Look());
  EXPECT_FALSE(HeapTrim::Look()) << "nothing more was freed";
  // Only every kLookEvery-th frame looks.
  for (std::size_t i = 0; i < blocks.size(); ++i) blocks[i].reset(new char[1024]);
  const std::unique_ptr<char[]> above(new char[1024]);
  HeapTrim::Look();
  for (auto& block : blocks) block.reset();
  EXPECT_FALSE(HeapTrim::AfterFrame(0));
  EXPECT_TRUE(HeapTrim::AfterFrame(HeapTrim::kLookEvery - 1));
}

}  // namespace
}  // namespace Mossbrick
