/*
 * Turns the text of table cells into values and supplies the default behaviour of a record. The
 * strict conversions answer an empty optional when a cell does not convert; the plain scalar ones
 * wrap them and give zero or false instead. Everything that holds several values goes through one
 * splitter, after which the array forms keep a piece's position and the list forms drop what does
 * not convert. No state is kept between calls, so a result depends on the given text and, for
 * fractions, on the C locale that strtod follows.
 */
#include "game/data/csv_data_base.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Kavo::Mossbrick {

namespace {

// The result is a view into the caller's bytes; a text of white space alone gives an empty view.
std::string_view Trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool CsvData_base::VarifyKey(const std::string& KeyValue) { return !KeyValue.empty(); }
// The defaults bind nothing, so a record that overrides none of them keeps the values it was
// constructed with.
void CsvData_base::Parse(const std::vector<std::string>&) {}
void CsvData_base::AutoParse(const std::vector<std::string>&, const std::vector<std::string>&) {}
void CsvData_base::AutoParse(const std::vector<std::string>&) {}

// The texts own their bytes, so a record bound this way does not need the table afterwards.
// Passing them as an rvalue picks the overload that lets a record move them out.
void CsvData_base::ParseCells(std::span<const std::string_view> cells, const std::shared_ptr<TableText>&) {
  std::vector<std::string> texts;
  texts.reserve(cells.size());
  for (auto cell : cells) texts.emplace_back(cell);
  Parse(std::move(texts));
}

// Copies the runs between backslash-n pairs and writes a line feed for each pair. `cell` must not
// view the bytes of `out`, which is cleared before the runs are read.
void CsvData_base::AssignCellText(std::string& out, std::string_view cell) {
  std::size_t slash = cell.find('\\');
  if (slash == std::string_view::npos) {
    // A fresh record's texts have no room yet: building the text is cheaper than growing one.
    if (out.capacity() < cell.size()) out = std::string(cell);
    else out.assign(cell);
    return;
  }
  out.clear();
  out.reserve(cell.size());
  std::size_t run = 0;
  while (slash != std::string_view::npos) {
    // A backslash at the end of the cell or before another character stays as it is. With two
    // backslashes and an n, the first is kept and the second pairs with the n, giving a backslash
    // and a line feed.
    if (slash + 1 < cell.size() && cell[slash + 1] == 'n') {
      out.append(cell.data() + run, slash - run);
      out += '\n';
      run = slash + 2;
      slash = cell.find('\\', run);
    } else {
      slash = cell.find('\\', slash + 1);
    }
  }
  out.append(cell.data() + run, cell.size() - run);
}

std::string CsvData_base::CellText(std::string_view cell) {
  if (cell.find('\\') == std::string_view::npos) return std::string(cell);
  std::string out;
  AssignCellText(out, cell);
  return out;
}

// Extra columns pass; a row of 3 where 5 are needed throws.
void CsvData_base::RequireColumns(std::size_t columns, std::size_t count, const char* recordName) {
  if (columns < count)
    throw CsvRowError(std::string(recordName) + " needs " + std::to_string(count) + " columns, the row has " +
                      std::to_string(columns));
}

std::optional<bool> CsvData_base::TryParseBool(std::string_view str) {
  // The usual cells, "True" and "False" in any case without white space, are compared as one
  // word: setting bit 5 of each byte lowers a letter's case, and only the letter itself and its
  // capital give the lower-case letter.
  if (str.size() == 4) {
    std::uint32_t word;
    // Both words are loaded from memory in the same way, so the comparison holds for either byte
    // order, and memcpy puts no alignment demand on the cell.
    std::memcpy(&word, str.data(), 4);
    std::uint32_t t;
    std::memcpy(&t, "true", 4);
    if ((word | 0x20202020u) == t) return true;
  } else if (str.size() == 5) {
    std::uint32_t word;
    std::memcpy(&word, str.data(), 4);
    std::uint32_t f;
    std::memcpy(&f, "fals", 4);
    if ((word | 0x20202020u) == f && (str[4] | 0x20) == 'e') return false;
  }
  // Padded cells end up here: " true" has five characters, fails the comparison with "fals" and
  // matches once trimmed.
  str = Trim(str);
  if (EqualsNoCase(str, "true")) return true;
  if (EqualsNoCase(str, "false")) return false;
  return std::nullopt;
}

// The slower half of TryParseLong, reached when the cell is not one to eighteen bare digits.
std::optional<long long> CsvData_base::TryParseLongText(std::string_view str) {
  str = Trim(str);
  if (str.empty()) return std::nullopt;
  // An optional sign, then digits only (from_chars takes no '+', and nothing may follow).
  bool negative = false;
  if (str.front() == '+' || str.front() == '-') {
    negative = str.front() == '-';
    str.remove_prefix(1);
  }
  // A second sign or a space after the sign stops here, as in "+-5" or "- 5".
  if (str.empty() || str.front() < '0' || str.front() > '9') return std::nullopt;
  unsigned long long magnitude = 0;
  auto [end, ec] = std::from_chars(str.data(), str.data() + str.size(), magnitude);
  // The error code catches numbers beyond 64 bits; the end check catches trailing text, as in
  // "12a".
  if (ec != std::errc() || end != str.data() + str.size()) return std::nullopt;
  if (negative) {
    // The negative side reaches one further than the positive: "-9223372036854775808" has
    // magnitude INT64_MAX + 1. The subtraction is done unsigned, where it wraps, because negating
    // that value as a signed number would overflow.
    if (magnitude > static_cast<unsigned long long>(INT64_MAX) + 1) return std::nullopt;
    return static_cast<long long>(0 - magnitude);
  }
  if (magnitude > static_cast<unsigned long long>(INT64_MAX)) return std::nullopt;
  return static_cast<long long>(magnitude);
}

std::optional<double> CsvData_base::TryParseDouble(std::string_view str) {
  // strtod needs a terminated string, which a view does not promise, hence the copy.
  const std::string s(Trim(str));
  if (s.empty()) return std::nullopt;
  // Hexadecimal floats are not table text.
  if (s.find_first_of("xX") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an older ERANGE would
  // reject a good number. "1e999" is refused this way.
  errno = 0;
  const double v = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || errno == ERANGE) return std::nullopt;
  return v;
}

// Only the words true and false are known, so "1" and "yes" give false.
bool CsvData_base::ParseBool(std::string_view str) { return TryParseBool(str).value_or(false); }

int CsvData_base::ParseIntText(std::string_view str) {
  auto v = TryParseLong(str);
  // A number outside int gives 0 and is not clamped: "3000000000" becomes 0.
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return 0;
  return static_cast<int>(*v);
}

long long CsvData_base::ParseLong(std::string_view str) { return TryParseLong(str).value_or(0); }

float CsvData_base::ParseFloat(std::string_view str) {
  auto v = TryParseDouble(str);
  // The check is made after narrowing: "1e39" is finite as a double but not as a float, so it
  // gives 0. Infinities and NaN, which strtod reads by name, give 0 too.
  if (!v || !std::isfinite(static_cast<float>(*v))) return 0.0f;
  return static_cast<float>(*v);
}

double CsvData_base::ParseDouble(std::string_view str) { return TryParseDouble(str).value_or(0.0); }

// Pieces after the third are ignored, and white space around a piece is allowed: "1, 2,3" gives
// (1, 2, 3). An empty cell splits into one piece and so gives the zero vector.
Engine::Vec3 CsvData_base::ParseVector3(std::string_view str_in) {
  auto pieces = ParseStringArray(str_in, ",");
  if (pieces.size() < 3) return Engine::Vec3(0.0f);
  Engine::Vec3 v(0.0f);
  for (int i = 0; i < 3; ++i) {
    auto d = TryParseDouble(pieces[static_cast<std::size_t>(i)]);
    // "1,,3" ends here, since an empty piece is not a number. The parser's bind step catches this
    // and adds the table and line.
    if (!d) throw CsvRowError("\"" + std::string(str_in) + "\" is not a vector (x,y,z)");
    v[i] = static_cast<float>(*d);
  }
  return v;
}

// Neighbouring separators give empty pieces: "a,,b" has three. Even an empty text gives one empty
// piece, so callers may read the first piece unchecked.
std::vector<std::string> CsvData_base::ParseStringArray(std::string_view str_line, std::string_view separator) {
  std::vector<std::string> out;
  // An empty separator would be found at `start` each time without moving it on, and the loop
  // would never end.
  if (separator.empty()) {
    out.emplace_back(str_line);
    return out;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t at = str_line.find(separator, start);
    if (at == std::string_view::npos) {
      out.emplace_back(str_line.substr(start));
      return out;
    }
    out.emplace_back(str_line.substr(start, at - start));
    start = at + separator.size();
  }
}

// One number per piece, so indexes still line up with the text: "1,x,3" gives 1, 0, 3, and an
// empty text gives a single 0.
std::vector<int> CsvData_base::ParseIntArray(std::string_view str_line, std::string_view separator) {
  std::vector<int> out;
  for (auto& p : ParseStringArray(str_line, separator)) out.push_back(ParseInt(p));
  return out;
}

std::vector<long long> CsvData_base::ParseLongArray(std::string_view str_line, std::string_view separator) {
  std::vector<long long> out;
  for (auto& p : ParseStringArray(str_line, separator)) out.push_back(ParseLong(p));
  return out;
}

std::vector<float> CsvData_base::ParseFloatArray(std::string_view str_line, std::string_view separator) {
  std::vector<float> out;
  for (auto& p : ParseStringArray(str_line, separator)) out.push_back(ParseFloat(p));
  return out;
}

// The result can be shorter than the text's pieces: "1,x,3" gives 1, 3. Numbers outside int are
// dropped as well, and an empty text gives an empty list.
std::vector<int> CsvData_base::ParseIntList(std::string_view str_line, std::string_view separator) {
  std::vector<int> out;
  for (auto& p : ParseStringArray(str_line, separator))
    if (auto v = TryParseLong(p); v && *v >= INT32_MIN && *v <= INT32_MAX) out.push_back(static_cast<int>(*v));
  return out;
}

std::vector<long long> CsvData_base::ParseLongList(std::string_view str_line, std::string_view separator) {
  std::vector<long long> out;
  for (auto& p : ParseStringArray(str_line, separator))
    if (auto v = TryParseLong(p)) out.push_back(*v);
  return out;
}

std::vector<float> CsvData_base::ParseFloatList(std::string_view str_line, std::string_view separator) {
  std::vector<float> out;
  for (auto& p : ParseStringArray(str_line, separator))
    if (auto v = TryParseDouble(p)) out.push_back(static_cast<float>(*v));
  return out;
}

// Pieces are not trimmed, so one made of a space counts as non-empty and stays.
std::vector<std::string> CsvData_base::ParseStringList(std::string_view str_line, std::string_view separator) {
  std::vector<std::string> out;
  for (auto& p : ParseStringArray(str_line, separator))
    if (!p.empty()) out.push_back(std::move(p));
  return out;
}

}  // namespace Kavo::Mossbrick
