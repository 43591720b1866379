/*
 * Does calendar arithmetic and pattern-based text conversion for KDateTime. Date arithmetic goes
 * through one number, the seconds since 0001-01-01 00:00:00: TotalSeconds builds it and AddSeconds
 * changes it and splits it back into fields. ToString and ParseExact walk a pattern with the same
 * rules for quotes, backslashes and runs of token letters, so a token added to one must be added
 * to the other and to IsTokenChar. ParseExact collects the fields first and checks them as a whole
 * at the end.
 */
#include "framework/core/k_date_time.h"

#include <ctime>

#include <fmt/format.h>

namespace Kavo {

namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Days from 0001-01-01 to the given date (proleptic Gregorian).
std::int64_t DaysFromCivil(int y, int m, int d) {
  std::int64_t days = 0;
  const std::int64_t yy = y - 1;
  // Counts the years before this one, with one extra day for each leap year among them. For
  // 2024-03-01 that is 738885 days, plus 59 for January and February, plus 1 for the leap day:
  // 738945.
  days = yy * 365 + yy / 4 - yy / 100 + yy / 400;
  static const int kCum[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // The month must be 1 to 12, since it indexes the table without a check.
  days += kCum[m - 1];
  if (m > 2 && IsLeap(y)) days += 1;
  return days + (d - 1);
}

// Length of a run of the same character starting at i.
size_t RunLength(std::string_view p, size_t i) {
  size_t n = 1;
  while (i + n < p.size() && p[i + n] == p[i]) ++n;
  return n;
}

bool IsTokenChar(char c) {
  return c == 'y' || c == 'M' || c == 'd' || c == 'H' || c == 'h' || c == 'm' || c == 's' || c == 'f' ||
         c == 't';
}

// Reads between `minDigits` and `maxDigits` decimal digits.
bool ReadNumber(std::string_view t, size_t& pos, size_t minDigits, size_t maxDigits, int& out) {
  size_t n = 0;
  int v = 0;
  while (pos + n < t.size() && n < maxDigits && t[pos + n] >= '0' && t[pos + n] <= '9') {
    v = v * 10 + (t[pos + n] - '0');
    ++n;
  }
  if (n < minDigits) return false;
  pos += n;
  out = v;
  return true;
}

}  // namespace

// An impossible month gives 0 days, so no day can be valid in it.
int KDateTime::DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

bool KDateTime::IsValid(int year, int month, int day, int hour, int minute, int second) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month) &&
         hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
}

// The clock is read once and both the fields and the milliseconds come from that reading, so they
// cannot disagree across a second boundary.
KDateTime KDateTime::Now() {
  std::timespec ts{};
  std::timespec_get(&ts, TIME_UTC);
  std::tm local{};
  localtime_r(&ts.tv_sec, &local);
  KDateTime d;
  // The C library counts years from 1900 and months from 0.
  d.Year = local.tm_year + 1900;
  d.Month = local.tm_mon + 1;
  d.Day = local.tm_mday;
  d.Hour = local.tm_hour;
  d.Minute = local.tm_min;
  d.Second = local.tm_sec;
  d.Millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  return d;
}

KDateTime KDateTime::Today() {
  KDateTime d = Now();
  d.Hour = d.Minute = d.Second = d.Millisecond = 0;
  return d;
}

// Milliseconds are left out; AddSeconds copies them over separately.
std::int64_t KDateTime::TotalSeconds() const {
  return DaysFromCivil(Year, Month, Day) * 86400 + Hour * 3600 + Minute * 60 + Second;
}

// Adding 60 seconds to 2024-02-28 23:59:30 leaves a rest of 30 seconds on the next day, giving
// 2024-02-29 00:00:30.
KDateTime KDateTime::AddSeconds(std::int64_t seconds) const {
  std::int64_t total = TotalSeconds() + seconds;
  // Results before the first representable day stop at 0001-01-01 00:00:00, with the milliseconds
  // kept.
  if (total < 0) total = 0;
  std::int64_t days = total / 86400;
  std::int64_t rest = total % 86400;
  KDateTime d;
  d.Hour = static_cast<int>(rest / 3600);
  d.Minute = static_cast<int>(rest % 3600 / 60);
  d.Second = static_cast<int>(rest % 60);
  d.Millisecond = Millisecond;
  int y = 1;
  // Whole 400-year cycles first keep this loop short.
  y += static_cast<int>(days / 146097) * 400;
  // 400 years hold 400 * 365 + 97 = 146097 days. Skipping whole cycles keeps the leap-year pattern
  // aligned, and the loop below runs at most 399 times.
  days %= 146097;
  while (days >= (IsLeap(y) ? 366 : 365)) {
    days -= IsLeap(y) ? 366 : 365;
    ++y;
  }
  int m = 1;
  // The days left are fewer than the year has, so this stops by December. In a leap year 59 days
  // become 28 after January, which is less than 29, so the date is February 29.
  while (days >= DaysInMonth(y, m)) {
    days -= DaysInMonth(y, m);
    ++m;
  }
  d.Year = y;
  d.Month = m;
  d.Day = static_cast<int>(days) + 1;
  return d;
}

std::string KDateTime::ToString() const { return ToString("MM/dd/yyyy HH:mm:ss"); }

// Quoted text and a character after a backslash are copied as they stand, runs of token letters
// become fields, and other characters are copied.
std::string KDateTime::ToString(std::string_view p) const {
  std::string out;
  for (size_t i = 0; i < p.size();) {
    const char c = p[i];
    if (c == '\'' || c == '"') {
      size_t end = p.find(c, i + 1);
      // A quote that is never closed makes the rest of the pattern literal.
      if (end == std::string_view::npos) end = p.size();
      out.append(p.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    if (c == '\\' && i + 1 < p.size()) {
      out.push_back(p[i + 1]);
      i += 2;
      continue;
    }
    if (!IsTokenChar(c)) {
      out.push_back(c);
      ++i;
      continue;
    }
    const size_t n = RunLength(p, i);
    switch (c) {
      case 'y':
        // For 2005, "y" gives 5, "yy" gives 05, "yyyy" gives 2005 and "yyyyy" gives 02005.
        if (n <= 2) out += fmt::format("{:0{}d}", Year % 100, n);
        else out += fmt::format("{:0{}d}", Year, n);
        break;
      case 'M': out += fmt::format("{:0{}d}", Month, n >= 2 ? 2 : 1); break;
      case 'd': out += fmt::format("{:0{}d}", Day, n >= 2 ? 2 : 1); break;
      case 'H': out += fmt::format("{:0{}d}", Hour, n >= 2 ? 2 : 1); break;
      // On the 12-hour clock both 0 and 12 are shown as 12, and 13 as 1.
      case 'h': out += fmt::format("{:0{}d}", Hour % 12 == 0 ? 12 : Hour % 12, n >= 2 ? 2 : 1); break;
      case 'm': out += fmt::format("{:0{}d}", Minute, n >= 2 ? 2 : 1); break;
      case 's': out += fmt::format("{:0{}d}", Second, n >= 2 ? 2 : 1); break;
      case 'f': {
        // The fraction is cut, not rounded, and padded with zeros beyond three digits: 7 ms gives
        // "0" for "f", "007" for "fff" and "007000" for "ffffff".
        std::string ms = fmt::format("{:03d}", Millisecond);
        ms.resize(n > 3 ? 3 : n);
        out += ms;
        if (n > 3) out.append(n - 3, '0');
        break;
      }
      case 't': out += n >= 2 ? (Hour < 12 ? "AM" : "PM") : (Hour < 12 ? "A" : "P"); break;
    }
    i += n;
  }
  return out;
}

// Returns nothing unless the whole text matches the pattern and forms a real date. Fields the
// pattern does not name keep the values of a default KDateTime.
std::optional<KDateTime> KDateTime::ParseExact(std::string_view t, std::string_view p) {
  KDateTime d;
  // Held back until the scan ends, because the AM/PM marker may stand before or after the hour; -1
  // means not seen.
  int hour12 = -1;
  int pm = -1;
  size_t pos = 0;
  for (size_t i = 0; i < p.size();) {
    const char c = p[i];
    if (c == '\'' || c == '"') {
      size_t end = p.find(c, i + 1);
      if (end == std::string_view::npos) end = p.size();
      std::string_view lit = p.substr(i + 1, end - i - 1);
      // Text that ends too early yields a shorter piece, so it fails here as well.
      if (t.substr(pos, lit.size()) != lit) return std::nullopt;
      pos += lit.size();
      i = end + 1;
      continue;
    }
    if (c == '\\' && i + 1 < p.size()) {
      if (pos >= t.size() || t[pos] != p[i + 1]) return std::nullopt;
      ++pos;
      i += 2;
      continue;
    }
    if (!IsTokenChar(c)) {
      if (pos >= t.size() || t[pos] != c) return std::nullopt;
      ++pos;
      ++i;
      continue;
    }
    const size_t n = RunLength(p, i);
    bool ok = true;
    switch (c) {
      case 'y':
        if (n <= 2) {
          int yy = 0;
          ok = ReadNumber(t, pos, n, 2, yy);
          // Two-digit years belong to the 2000s: "24" is 2024 and "99" is 2099.
          d.Year = 2000 + yy;
        } else {
          ok = ReadNumber(t, pos, n, n > 4 ? n : 4, d.Year);
        }
        break;
      case 'M': ok = ReadNumber(t, pos, n >= 2 ? 2 : 1, 2, d.Month); break;
      case 'd': ok = ReadNumber(t, pos, n >= 2 ? 2 : 1, 2, d.Day); break;
      case 'H': ok = ReadNumber(t, pos, n >= 2 ? 2 : 1, 2, d.Hour); break;
      case 'h': ok = ReadNumber(t, pos, n >= 2 ? 2 : 1, 2, hour12); break;
      case 'm': ok = ReadNumber(t, pos, n >= 2 ? 2 : 1, 2, d.Minute); break;
      case 's': ok = ReadNumber(t, pos, n >= 2 ? 2 : 1, 2, d.Second); break;
      case 'f': {
        int frac = 0;
        ok = ReadNumber(t, pos, n, n, frac);
        while (ok && n > 3 && frac >= 1000) frac /= 10;
        d.Millisecond = n == 1 ? frac * 100 : n == 2 ? frac * 10 : frac;
        break;
      }
      case 't': {
        std::string_view want = t.substr(pos, n >= 2 ? 2 : 1);
        if (want == "AM" || want == "A") pm = 0;
        else if (want == "PM" || want == "P") pm = 1;
        else ok = false;
        pos += want.size();
        break;
      }
    }
    if (!ok) return std::nullopt;
    i += n;
  }
  // Text left over after the pattern is a mismatch.
  if (pos != t.size()) return std::nullopt;
  if (hour12 >= 0) {
    if (hour12 < 1 || hour12 > 12) return std::nullopt;
    // 12 AM becomes 0, 12 PM becomes 12 and 3 PM becomes 15. Without a marker the hour counts as
    // AM. An hour read by "h" replaces one read by "H".
    d.Hour = hour12 % 12 + (pm == 1 ? 12 : 0);
  } else if (pm == 1 && d.Hour < 12) {
    d.Hour += 12;
  }
  // The digits of February 30 match a pattern well enough; this is where such a date is refused.
  if (!IsValid(d.Year, d.Month, d.Day, d.Hour, d.Minute, d.Second)) return std::nullopt;
  return d;
}

}  // namespace Kavo
