#include <malloc.h>

#include "app/app.h"

int main(int argc, char** argv) {
  // Pictures are decoded, converted and scaled through buffers of several megabytes that live
  // for a moment. A fixed threshold keeps every such buffer in a mapping of its own, given back
  // when it is freed; glibc's sliding threshold would otherwise move them into the heap, where
  // they stay resident. At 64 KiB the rendered texts, fonts' tables and sounds a screen lets go
  // go back too instead of leaving holes in the heap (2-3 MiB of a playthrough; frames measured
  // alike). The embedded server's and the transfers' threads share two arenas rather than one
  // each.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
  mallopt(M_ARENA_MAX, 2);
  return Mossbrick::App::Main(argc, argv);
}
