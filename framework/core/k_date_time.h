#pragma once
// A local calendar date and time, as the framework formats it ("{0:yyyy-MM-dd}") and parses it with
// exact patterns ("yyyy-MM-dd HH:mm"). Plain fields, no time zone: values are local time.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Kavo {

struct KDateTime {
  int Year = 1;
  int Month = 1;
  int Day = 1;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Millisecond = 0;

  // The current local date and time.
  static KDateTime Now();
  // Today at midnight.
  static KDateTime Today();
  // Parses `text` with an exact pattern of the custom date tokens (yyyy, MM, M, dd, d, HH, H, hh, h,
  // mm, m, ss, s, fff, tt, quoted literals); none when the text does not match the whole pattern or
  // names an impossible date.
  static std::optional<KDateTime> ParseExact(std::string_view text, std::string_view pattern);
  // Formats with the same tokens; a token-free pattern is copied.
  std::string ToString(std::string_view pattern) const;
  // The invariant default form "MM/dd/yyyy HH:mm:ss".
  std::string ToString() const;

  // Seconds since 0001-01-01 00:00 (for comparisons and differences).
  std::int64_t TotalSeconds() const;
  KDateTime AddSeconds(std::int64_t seconds) const;
  static bool IsValid(int year, int month, int day, int hour, int minute, int second);
  static int DaysInMonth(int year, int month);

  auto operator<=>(const KDateTime&) const = default;
};

}  // namespace Kavo
