#pragma once
// KBitMask: flag-mask tests on 32- and 64-bit integers.
#include <cstdint>

namespace Kavo {

class KBitMask {
 public:
  static void SetMask(std::int32_t& flags, std::int32_t flagValue) { flags |= flagValue; }
  static void SetMask(std::int64_t& flags, std::int64_t flagValue) { flags |= flagValue; }
  static void UnsetMask(std::int32_t& flags, std::int32_t flagValue) { flags &= ~flagValue; }
  static void UnsetMask(std::int64_t& flags, std::int64_t flagValue) { flags &= ~flagValue; }
  // True when `flag` is not 0 and every bit of it is set in `flags`.
  static bool IsMaskSet(std::int32_t flags, std::int32_t flag) { return flag != 0 && (flags & flag) == flag; }
  static bool IsMaskSet(std::int64_t flags, std::int64_t flag) { return flag != 0 && (flags & flag) == flag; }
};

}  // namespace Kavo
