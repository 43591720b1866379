#pragma once
// Searches over table text for one of two bytes, sixteen bytes at a time where the processor has
// the instructions (the cells searched are short, and a library search call per cell costs more
// than the cell's bytes).
#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Kavo::Mossbrick::ByteScan {

// Calls `visit(p)` for each byte in [from, end) that is `a` or `b`, in order; each block of
// sixteen bytes is compared once, however many of them match.
template <class Visit>
inline void ForEachEither(const char* from, const char* end, char a, char b, Visit&& visit) {
  const char* p = from;
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, va), _mm_cmpeq_epi8(bytes, vb))));
    for (; mask; mask &= mask - 1) visit(p + __builtin_ctz(mask));
  }
#endif
  for (; p < end; ++p)
    if (*p == a || *p == b) visit(p);
}

}  // namespace Kavo::Mossbrick::ByteScan
