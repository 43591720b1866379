/*
 * Fills {index,width:spec} placeholders in a pattern and renders each argument as text, in the
 * style of .NET composite formatting. KFormat::Format parses the pattern and calls
 * KFormatArg::ToString for each placeholder. Most numeric specs turn the value into a Dec, a
 * decimal digit string on which rounding, scaling and padding are done without binary error. A
 * spec made of a known letter and up to two digits picks a standard layout, and other numeric
 * specs go through CustomNumber as a digit pattern. Malformed patterns throw KFormatError, which
 * TryFormat turns into an empty optional.
 */
#include "framework/core/k_format.h"

#include <cmath>
#include <vector>

namespace Kavo {

namespace {

constexpr size_t kMaxWidth = 100000;  // alignment and precision caps keep a bad pattern from allocating without bound

// A decimal number: 0.digits x 10^exp, with a sign. An empty digit string is zero.
struct Dec {
  bool neg = false;
  // Most significant digit first. 123.45 is "12345" with exp 3, and 0.05 is "5" with exp -1.
  std::string digits;
  int exp = 0;

  bool IsZero() const {
    for (char c : digits)
      if (c != '0') return false;
    return true;
  }
};

// Trailing zeros stay in digits, so 1200 becomes "1200" with exp 4; the D format prints digits
// directly and relies on this.
Dec FromUnsigned(std::uint64_t v, bool neg) {
  Dec d;
  d.neg = neg;
  if (v == 0) return d;
  d.digits = fmt::format("{}", v);
  d.exp = static_cast<int>(d.digits.size());
  return d;
}

Dec FromInt(std::int64_t v) {
  // Negating INT64_MIN as signed would overflow; inverting the bits and adding 1 in unsigned
  // arithmetic gives its magnitude 2^63.
  const std::uint64_t mag = v < 0 ? (~static_cast<std::uint64_t>(v) + 1) : static_cast<std::uint64_t>(v);
  return FromUnsigned(mag, v < 0);
}

// Floating values keep the significant digits the framework has always shown: 15 for doubles and
// 7 for floats, so 2.26f prints as 2.3 with one decimal and not as 2.2599999.
Dec FromFloating(double v, int significant) {
  Dec d;
  d.neg = std::signbit(v) && v != 0;
  v = std::fabs(v);
  if (v == 0) return d;
  // Scientific notation gives exactly the wanted count of digits, already rounded by fmt. The
  // double 2.675 is stored slightly below that value, yet 15 digits give 2.67500000000000, so two
  // decimals later print 2.68.
  std::string s = fmt::format("{:.{}e}", v, significant - 1);
  const size_t e = s.find('e');
  const int exponent = std::stoi(s.substr(e + 1));
  for (size_t i = 0; i < e; ++i)
    if (s[i] != '.') d.digits.push_back(s[i]);
  d.exp = exponent + 1;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Rounds half away from zero to `decimals` places after the point.
void Round(Dec& d, int decimals) {
  // Counts the digits that survive: 2.26 has exp 1, so one decimal keeps 2 of its 3 digits. With
  // nothing to cut, the value stays as it is.
  const long keep = static_cast<long>(d.exp) + decimals;
  if (keep >= static_cast<long>(d.digits.size())) return;
  // The first digit lies at least two places below the last kept one, so the value rounds to zero:
  // 0.004 at one decimal has keep -1.
  if (keep < 0) {
    d.digits.clear();
    d.exp = 0;
    return;
  }
  // The first dropped digit alone decides. keep can be 0 here: 0.06 at one decimal drops its whole
  // digit, and the carry below makes it 0.1.
  const bool up = d.digits[keep] >= '5';
  d.digits.resize(keep);
  if (up) {
    // Carries through nines; when they run out, a new leading 1 shifts the point. 9.96 at one
    // decimal keeps "99", turns into "100" with exp 2, and reads 10.
    long i = keep - 1;
    while (i >= 0 && d.digits[i] == '9') {
      d.digits[i] = '0';
      --i;
    }
    if (i >= 0) {
      ++d.digits[i];
    } else {
      d.digits.insert(d.digits.begin(), '1');
      ++d.exp;
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.exp = 0;
}

// Empty for values below 1; callers add the zero they need. Stripped zeros are put back, so "12"
// with exp 4 gives "1200".
std::string IntPart(const Dec& d) {
  if (d.exp <= 0 || d.digits.empty()) return "";
  std::string s = d.digits.substr(0, std::min<size_t>(d.exp, d.digits.size()));
  if (static_cast<int>(s.size()) < d.exp) s.append(d.exp - s.size(), '0');
  return s;
}

std::string FracPart(const Dec& d, int count) {
  std::string s;
  s.reserve(count);
  for (int k = 0; k < count; ++k) {
    const long idx = static_cast<long>(d.exp) + k;
    s.push_back(idx >= 0 && idx < static_cast<long>(d.digits.size()) ? d.digits[idx] : '0');
  }
  return s;
}

std::string Group(const std::string& digits) {
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string FixedString(Dec d, int decimals, bool grouping) {
  Round(d, decimals);
  std::string ip = IntPart(d);
  if (ip.empty()) ip = "0";
  if (grouping) ip = Group(ip);
  std::string out;
  // Tested after rounding, so -0.004 at two decimals prints 0.00 without a minus.
  if (d.neg && !d.IsZero()) out.push_back('-');
  out += ip;
  if (decimals > 0) {
    out.push_back('.');
    out += FracPart(d, decimals);
  }
  return out;
}

// ---- custom numeric patterns ("0.0", "#,##0", "00", "0.##%") ----------------------------------

enum class Tok { Zero, Hash, Point, Comma, Percent, Permille, Literal };
struct Token {
  Tok kind;
  std::string text;
};

// Cuts the pattern at semicolons outside quotes and escapes. Quotes and backslashes are copied
// along, because Tokenize interprets them later. There is at least one section, so the caller can
// read sections[0].
std::vector<std::string> SplitSections(std::string_view f) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    if (c == '\'' || c == '"') {
      size_t end = f.find(c, i + 1);
      if (end == std::string_view::npos) end = f.size() - 1;
      out.back().append(f.substr(i, end - i + 1));
      i = end;
    } else if (c == '\\' && i + 1 < f.size()) {
      out.back().append(f.substr(i, 2));
      ++i;
    } else if (c == ';') {
      out.emplace_back();
    } else {
      out.back().push_back(c);
    }
  }
  return out;
}

std::vector<Token> Tokenize(std::string_view f) {
  std::vector<Token> toks;
  for (size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    switch (c) {
      case '0': toks.push_back({Tok::Zero, {}}); break;
      case '#': toks.push_back({Tok::Hash, {}}); break;
      case '.': toks.push_back({Tok::Point, {}}); break;
      case ',': toks.push_back({Tok::Comma, {}}); break;
      case '%': toks.push_back({Tok::Percent, {}}); break;
      case '\'':
      case '"': {
        size_t end = f.find(c, i + 1);
        if (end == std::string_view::npos) end = f.size();
        toks.push_back({Tok::Literal, std::string(f.substr(i + 1, end - i - 1))});
        i = end;
        break;
      }
      case '\\':
        if (i + 1 < f.size()) {
          toks.push_back({Tok::Literal, std::string(1, f[i + 1])});
          ++i;
        }
        break;
      default:
        if (f.substr(i, 3) == "\xE2\x80\xB0") {  // per mille sign
          toks.push_back({Tok::Permille, {}});
          i += 2;
        } else {
          toks.push_back({Tok::Literal, std::string(1, c)});
        }
    }
  }
  return toks;
}

// Works in passes: choose a section, count its placeholders and scale the value, round and pad the
// digit strings, then write. Counting must come first because the rounding and the alignment of
// integer digits depend on the totals.
std::string CustomNumber(Dec value, std::string_view format) {
  auto sections = SplitSections(format);
  std::string_view section = sections[0];
  bool explicitNegative = false;
  // A section for negatives supplies its own sign, so the automatic minus is turned off: -5 with
  // "0;(0)" gives (5). An empty section falls back to the first.
  if (value.neg && sections.size() >= 2 && !sections[1].empty()) {
    section = sections[1];
    explicitNegative = true;
  } else if (value.IsZero() && sections.size() >= 3 && !sections[2].empty()) {
    section = sections[2];
  }
  const std::vector<Token> toks = Tokenize(section);

  // For "#,##0.0#" these end as intCount 4, firstZero 3, fracCount 2 and lastZeroFrac 1.
  int intCount = 0, firstZero = -1, fracCount = 0, lastZeroFrac = 0, scale = 0;
  bool inFrac = false, grouping = false;
  for (size_t i = 0; i < toks.size(); ++i) {
    const Tok k = toks[i].kind;
    if (k == Tok::Zero || k == Tok::Hash) {
      if (inFrac) {
        ++fracCount;
        if (k == Tok::Zero) lastZeroFrac = fracCount;
      } else {
        if (k == Tok::Zero && firstZero < 0) firstZero = intCount;
        ++intCount;
      }
    } else if (k == Tok::Point) {
      inFrac = true;
    } else if (k == Tok::Percent) {
      value.exp += 2;
    } else if (k == Tok::Permille) {
      value.exp += 3;
    } else if (k == Tok::Comma && !inFrac) {
      // A comma between digit placeholders groups; commas right before the point (or the end of
      // the digits) divide by a thousand each.
      size_t j = i + 1;
      while (j < toks.size() && toks[j].kind == Tok::Comma) ++j;
      const bool digitFollows = j < toks.size() && (toks[j].kind == Tok::Zero || toks[j].kind == Tok::Hash);
      if (digitFollows && intCount > 0) {
        grouping = true;
      } else if (intCount > 0) {
        // Each comma of a trailing run arrives here by itself: "0,," gives scale 2, and 1234567
        // prints as 1.
        scale += 1;
      }
    }
  }
  if (!value.digits.empty()) value.exp -= 3 * scale;
  // Rounding follows the scaling, so 0.126 with "0%" becomes 12.6 and then 13%.
  Round(value, fracCount);

  std::string intDigits = IntPart(value);
  // Padding reaches from the first 0 placeholder to the point: "#00" has intCount 3 and firstZero
  // 1, so 5 becomes "05".
  const int minInt = firstZero >= 0 ? intCount - firstZero : 0;
  if (static_cast<int>(intDigits.size()) < minInt) intDigits.insert(0, minInt - intDigits.size(), '0');
  // Zeros are then trimmed down to the last 0 placeholder: 1.5 with "0.0##" goes from "500" to
  // "5".
  std::string frac = FracPart(value, fracCount);
  while (static_cast<int>(frac.size()) > lastZeroFrac && !frac.empty() && frac.back() == '0') frac.pop_back();
  if (grouping) intDigits = Group(intDigits);

  std::string out;
  // Looks at the digits that will be printed, so -0.4 with "0" gives 0 without a minus.
  const bool anyDigit = [&] {
    for (char c : intDigits)
      if (c >= '1' && c <= '9') return true;
    for (char c : frac)
      if (c != '0') return true;
    return false;
  }();
  if (value.neg && !explicitNegative && anyDigit) out.push_back('-');

  int intSeen = 0, fracSeen = 0;
  bool intWritten = false;
  inFrac = false;
  auto writeRemainingInt = [&] {
    if (!intWritten) out += intDigits;
    intWritten = true;
  };
  for (const Token& t : toks) {
    switch (t.kind) {
      case Tok::Zero:
      case Tok::Hash:
        if (inFrac) {
          if (fracSeen < static_cast<int>(frac.size())) out.push_back(frac[fracSeen]);
          ++fracSeen;
        } else if (grouping) {
          // Grouped digits no longer line up with single placeholders, so the whole number is
          // written at the first one and the others write nothing.
          if (intSeen == 0) writeRemainingInt();
          ++intSeen;
        } else {
          const long L = static_cast<long>(intDigits.size());
          // p is the digit under this placeholder, aligned from the right. 12345 with "00-00"
          // starts at p = 1, so the first placeholder writes "12" including the surplus digit, and
          // the result is 123-45. A negative p means that there is no digit for this #.
          const long p = L - (intCount - intSeen);
          if (intSeen == 0) {
            if (p >= 0) out.append(intDigits, 0, p + 1);
          } else if (p >= 0) {
            out.push_back(intDigits[p]);
          }
          ++intSeen;
          if (intSeen == intCount) intWritten = true;
        }
        break;
      case Tok::Point:
        if (!inFrac) {
          // A pattern such as ".00" has no integer placeholder, so 12.5 writes its 12 here.
          if (intCount == 0) writeRemainingInt();
          if (!frac.empty()) out.push_back('.');
          inFrac = true;
        }
        break;
      case Tok::Comma: break;
      case Tok::Percent: out.push_back('%'); break;
      case Tok::Permille: out += "\xE2\x80\xB0"; break;
      case Tok::Literal: out += t.text; break;
    }
  }
  return out;
}

// Accepts one letter and at most two digits, so F2 gives 'F' and 2. precision is -1 when no digits
// follow, which lets the caller apply the default of the format.
bool IsStandardNumeric(std::string_view f, char& letter, int& precision) {
  if (f.empty() || f.size() > 3) return false;
  const char c = f[0];
  if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  precision = -1;
  if (f.size() > 1) {
    precision = 0;
    for (size_t i = 1; i < f.size(); ++i) {
      if (f[i] < '0' || f[i] > '9') return false;
      precision = precision * 10 + (f[i] - '0');
    }
  }
  letter = c;
  return true;
}

std::string DoubleDefault(double v, bool isFloat) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  // Converting back to float makes fmt print the shortest text for a float: 0.1f gives 0.1, where
  // its double value would show further digits.
  std::string s = isFloat ? fmt::format("{}", static_cast<float>(v)) : fmt::format("{}", v);
  for (char& c : s)
    if (c == 'e') c = 'E';
  return s;
}

}  // namespace

// The text is fixed at construction, so a spec in the placeholder has no effect on vectors and
// quaternions. ToString reads _s, which is therefore set from _owned.
KFormatArg::KFormatArg(const Engine::Vec2& v) : _kind(Kind::String), _owned(fmt::format("({:.2f}, {:.2f})", v.x, v.y)) {
  _s = _owned;
}
KFormatArg::KFormatArg(const Engine::Vec3& v)
    : _kind(Kind::String), _owned(fmt::format("({:.2f}, {:.2f}, {:.2f})", v.x, v.y, v.z)) {
  _s = _owned;
}
KFormatArg::KFormatArg(const Engine::Vec4& v)
    : _kind(Kind::String), _owned(fmt::format("({:.2f}, {:.2f}, {:.2f}, {:.2f})", v.x, v.y, v.z, v.w)) {
  _s = _owned;
}
KFormatArg::KFormatArg(const Engine::Quat& q)
    : _kind(Kind::String), _owned(fmt::format("({:.5f}, {:.5f}, {:.5f}, {:.5f})", q.x, q.y, q.z, q.w)) {
  _s = _owned;
}

std::string KFormatArg::ToString(std::string_view format) const {
  switch (_kind) {
    case Kind::Null: return "";
    case Kind::Bool: return _i ? "True" : "False";
    case Kind::String: return std::string(_s);
    case Kind::Char: {
      std::string out;
      // Encodes the code point as UTF-8, six bits for each continuation byte. U+00E9 gives C3 A9,
      // and U+AC00 gives EA B0 80.
      const auto c = static_cast<char32_t>(_i);
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
      } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
      return out;
    }
    case Kind::DateTime: {
      if (format.empty() || format == "G") return _date.ToString();
      if (format.size() == 1) {
        switch (format[0]) {
          case 'd': return _date.ToString("MM/dd/yyyy");
          case 't': return _date.ToString("HH:mm");
          case 'T': return _date.ToString("HH:mm:ss");
          case 'g': return _date.ToString("MM/dd/yyyy HH:mm");
          case 's': return _date.ToString("yyyy'-'MM'-'dd'T'HH':'mm':'ss");
          case 'u': return _date.ToString("yyyy'-'MM'-'dd HH':'mm':'ss'Z'");
          default: break;
        }
      }
      return _date.ToString(format);
    }
    case Kind::Int:
    case Kind::UInt:
    case Kind::Float:
    case Kind::Double: break;
  }

  const bool integral = _kind == Kind::Int || _kind == Kind::UInt;
  const bool isFloat = _kind == Kind::Float;
  // fmt writes infinities and NaN as words, which FromFloating cannot split into digits and
  // exponent, so they leave here whatever the spec.
  if ((_kind == Kind::Float || _kind == Kind::Double) && !std::isfinite(_d)) return DoubleDefault(_d, isFloat);
  auto dec = [&] {
    if (_kind == Kind::Int) return FromInt(_i);
    if (_kind == Kind::UInt) return FromUnsigned(_u, false);
    return FromFloating(_d, isFloat ? 7 : 15);
  };
  if (format.empty()) {
    if (_kind == Kind::Int) return fmt::format("{}", _i);
    if (_kind == Kind::UInt) return fmt::format("{}", _u);
    return DoubleDefault(_d, isFloat);
  }
  char letter = 0;
  int precision = -1;
  if (IsStandardNumeric(format, letter, precision)) {
    if (static_cast<size_t>(precision) > kMaxWidth && precision >= 0) throw KFormatError("precision too large");
    const bool upper = letter >= 'A' && letter <= 'Z';
    switch (upper ? letter : static_cast<char>(letter - 'a' + 'A')) {
      case 'D': {
        if (!integral) throw KFormatError("format 'D' needs an integer");
        Dec d = dec();
        std::string digits = d.digits.empty() ? "0" : d.digits;
        // The padding goes in before the minus is added: -7 with D3 gives -007.
        if (precision > static_cast<int>(digits.size())) digits.insert(0, precision - digits.size(), '0');
        return (d.neg ? "-" : "") + digits;
      }
      case 'X': {
        if (!integral) throw KFormatError("format 'X' needs an integer");
        std::uint64_t bits = _kind == Kind::UInt ? _u : static_cast<std::uint64_t>(_i);
        // Sign extension would fill 64 bits, so the value is cut to _bytes bytes: a 4-byte -1
        // gives FFFFFFFF. Eight bytes are left out because a shift by 64 is undefined.
        if (_bytes < 8) bits &= (std::uint64_t(1) << (8 * _bytes)) - 1;
        std::string s = upper ? fmt::format("{:X}", bits) : fmt::format("{:x}", bits);
        if (precision > static_cast<int>(s.size())) s.insert(0, precision - s.size(), '0');
        return s;
      }
      case 'F': return FixedString(dec(), precision < 0 ? 2 : precision, false);
      case 'N': return FixedString(dec(), precision < 0 ? 2 : precision, true);
      case 'C': return "\xC2\xA4" + FixedString(dec(), precision < 0 ? 2 : precision, true);
      case 'P': {
        Dec d = dec();
        if (!d.digits.empty()) d.exp += 2;
        return FixedString(d, precision < 0 ? 2 : precision, true) + " %";
      }
      case 'E': {
        Dec d = dec();
        const int p = precision < 0 ? 6 : precision;
        int e = 0;
        if (!d.digits.empty()) {
          // Moves the point behind the first digit and remembers the shift: 0.00123 has exp -2, so
          // e is -3 and the result is 1.230000E-003.
          e = d.exp - 1;
          d.exp = 1;
        }
        Round(d, p);
        // 9.99 with E1 rounds to 10, which is written as 1.0E+001.
        if (d.exp == 2) {  // rounding carried into a new digit
          d.exp = 1;
          ++e;
        }
        std::string out = (d.neg && !d.IsZero() ? "-" : "") + (IntPart(d).empty() ? std::string("0") : IntPart(d));
        if (p > 0) out += "." + FracPart(d, p);
        out += fmt::format("{}{}{:03d}", upper ? 'E' : 'e', e < 0 ? '-' : '+', e < 0 ? -e : e);
        return out;
      }
      case 'G':
      case 'R':
        if (precision <= 0 || letter == 'R' || letter == 'r') {
          if (_kind == Kind::Int) return fmt::format("{}", _i);
          if (_kind == Kind::UInt) return fmt::format("{}", _u);
          return DoubleDefault(_d, isFloat);
        } else {
          const double v = integral ? (_kind == Kind::Int ? static_cast<double>(_i) : static_cast<double>(_u)) : _d;
          std::string s = fmt::format("{:.{}G}", v, precision);
          return s;
        }
      default: break;  // any other letter is a custom pattern of literals
    }
  }
  return CustomNumber(dec(), format);
}

// Copies plain runs and doubled braces, and handles a placeholder from its { to its }, moving i
// forward part by part. For example "{0:0.0}/{1,3}" with 2.26f and 7 gives "2.3/  7".
std::string KFormat::Format(std::string_view p, std::span<const KFormatArg> args) {
  std::string out;
  out.reserve(p.size() + 16);
  size_t i = 0;
  while (i < p.size()) {
    const char c = p[i];
    if (c == '}') {
      if (i + 1 < p.size() && p[i + 1] == '}') {
        out.push_back('}');
        i += 2;
        continue;
      }
      throw KFormatError("Input string was not in a correct format: unmatched '}'");
    }
    if (c != '{') {
      const size_t next = p.find_first_of("{}", i);
      const size_t end = next == std::string_view::npos ? p.size() : next;
      out.append(p.substr(i, end - i));
      i = end;
      continue;
    }
    if (i + 1 < p.size() && p[i + 1] == '{') {
      out.push_back('{');
      i += 2;
      continue;
    }
    ++i;
    size_t index = 0, digits = 0;
    while (i < p.size() && p[i] >= '0' && p[i] <= '9') {
      // Six digits are far inside the range of size_t, so index cannot overflow before it is
      // compared with the argument count.
      if (++digits > 6) throw KFormatError("Input string was not in a correct format: index too large");
      index = index * 10 + (p[i] - '0');
      ++i;
    }
    if (digits == 0) throw KFormatError("Input string was not in a correct format: placeholder without index");
    while (i < p.size() && p[i] == ' ') ++i;
    long width = 0;
    bool left = false;
    if (i < p.size() && p[i] == ',') {
      ++i;
      while (i < p.size() && p[i] == ' ') ++i;
      if (i < p.size() && p[i] == '-') {
        left = true;
        ++i;
      }
      size_t wd = 0;
      while (i < p.size() && p[i] >= '0' && p[i] <= '9') {
        width = width * 10 + (p[i] - '0');
        if (width > static_cast<long>(kMaxWidth)) throw KFormatError("Input string was not in a correct format: width too large");
        ++i;
        ++wd;
      }
      if (wd == 0) throw KFormatError("Input string was not in a correct format: alignment without width");
      while (i < p.size() && p[i] == ' ') ++i;
    }
    std::string_view spec;
    if (i < p.size() && p[i] == ':') {
      const size_t start = ++i;
      // The spec ends at the first }, even inside quotes, so a spec cannot contain a brace.
      while (i < p.size() && p[i] != '}') {
        if (p[i] == '{') throw KFormatError("Input string was not in a correct format: '{' in a format string");
        ++i;
      }
      spec = p.substr(start, i - start);
    }
    if (i >= p.size() || p[i] != '}') throw KFormatError("Input string was not in a correct format: unclosed placeholder");
    ++i;
    if (index >= args.size())
      throw KFormatError("Index (zero based) must be greater than or equal to zero and less than the size of the argument list");
    std::string text = args[index].ToString(spec);
    // Width counts characters, not bytes: Korean texts are three bytes a character in UTF-8.
    size_t chars = 0;
    for (unsigned char ch : text)
      if ((ch & 0xC0) != 0x80) ++chars;
    // Width is a minimum; longer text is kept whole. 42 gets three blanks before it with {0,5} and
    // after it with {0,-5}.
    if (static_cast<size_t>(width) > chars) {
      const size_t pad = width - chars;
      if (left) {
        out += text;
        out.append(pad, ' ');
      } else {
        out.append(pad, ' ');
        out += text;
      }
    } else {
      out += text;
    }
  }
  return out;
}

// noexcept holds because every exception is caught, a failed allocation included.
std::optional<std::string> KFormat::TryFormat(std::string_view pattern, std::span<const KFormatArg> args) noexcept {
  try {
    return Format(pattern, args);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace Kavo
