/*
 * Encodes and decodes the values that need more than a plain byte copy: decimals, UTF-8
 * characters, variable-length integers, and the texts and byte runs built on them. Each writer
 * method has a reader counterpart that must consume the same bytes in the same order, so a change
 * to one side needs the same change to the other. The reader moves its position forward as it goes
 * and does not move it back when it throws.
 */
#include "framework/core/k_binary_io.h"

#include <cmath>

namespace Kavo {

// The mask covers bits 0-15 and 24-30, which must be zero. 0x80020000 is a valid negative number
// with scale 2, while 0x001D0000 is refused because its scale is 29.
bool KDecimal::IsValid() const {
  const auto f = static_cast<std::uint32_t>(flags);
  const std::uint32_t scale = (f >> 16) & 0xFF;
  return (f & 0x7F00FFFFu) == 0 && scale <= 28;
}

// Joins the three parts into one 96-bit magnitude and divides by ten to the scale: lo = 12345 with
// scale 2 gives 123.45. The casts to unsigned keep a part with its top bit set from counting as
// negative. A double holds 53 significant bits, so large values are rounded.
double KDecimal::ToDouble() const {
  const double mag = static_cast<double>(static_cast<std::uint32_t>(hi)) * 18446744073709551616.0 +
                     static_cast<double>(static_cast<std::uint32_t>(mid)) * 4294967296.0 +
                     static_cast<double>(static_cast<std::uint32_t>(lo));
  const int scale = (static_cast<std::uint32_t>(flags) >> 16) & 0xFF;
  const double v = mag / std::pow(10.0, scale);
  return (static_cast<std::uint32_t>(flags) & 0x80000000u) ? -v : v;
}

KDecimal KDecimal::FromInt(std::int64_t v) {
  KDecimal d;
  // Negating in unsigned arithmetic also works for the smallest int64, whose magnitude of 2^63
  // does not fit the signed type.
  const std::uint64_t mag = v < 0 ? (~static_cast<std::uint64_t>(v) + 1) : static_cast<std::uint64_t>(v);
  d.lo = static_cast<std::int32_t>(static_cast<std::uint32_t>(mag));
  d.mid = static_cast<std::int32_t>(static_cast<std::uint32_t>(mag >> 32));
  d.flags = v < 0 ? static_cast<std::int32_t>(0x80000000u) : 0;
  return d;
}

void KBinaryWriter::Write(const KDecimal& v) {
  Put(v.lo);
  Put(v.mid);
  Put(v.hi);
  Put(v.flags);
}

// Picks one to four bytes by the size of the code point, six payload bits in each byte after the
// first: U+20AC becomes E2 82 AC.
void KBinaryWriter::Write(char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;  // not a character: the replacement one
  if (c < 0x80) {
    WriteByte(static_cast<std::uint8_t>(c));
  } else if (c < 0x800) {
    WriteByte(static_cast<std::uint8_t>(0xC0 | (c >> 6)));
    WriteByte(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    WriteByte(static_cast<std::uint8_t>(0xE0 | (c >> 12)));
    WriteByte(static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F)));
    WriteByte(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  } else {
    WriteByte(static_cast<std::uint8_t>(0xF0 | (c >> 18)));
    WriteByte(static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F)));
    WriteByte(static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F)));
    WriteByte(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  }
}

// 300 is written as AC 02: the low seven bits with the high bit set, then 300 >> 7 = 2. Zero still
// takes one byte.
void KBinaryWriter::Write7BitEncodedInt(std::uint64_t value) {
  while (value >= 0x80) {
    WriteByte(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  WriteByte(static_cast<std::uint8_t>(value));
}

// The prefix counts bytes, not characters, which is what ReadString expects.
void KBinaryWriter::Write(std::string_view text) {
  Write7BitEncodedInt(text.size());
  WriteChars(text);
}

void KBinaryWriter::Write(std::span<const std::uint8_t> bytes) { _out->insert(_out->end(), bytes.begin(), bytes.end()); }

KDecimal KBinaryReader::ReadDecimal() {
  KDecimal d;
  d.lo = ReadInt32();
  d.mid = ReadInt32();
  d.hi = ReadInt32();
  d.flags = ReadInt32();
  // The check comes after all 16 bytes are read, so the position is already past the decimal when
  // this throws.
  if (!d.IsValid()) throw KStreamError("The decimal read from the stream is not valid.");
  return d;
}

// The high bits of the first byte tell how many continuation bytes follow. A continuation byte in
// first place, or a first byte of F8 and above, is refused.
char32_t KBinaryReader::ReadChar() {
  const std::uint8_t b0 = ReadByte();
  if (b0 < 0x80) return b0;
  int extra = 0;
  char32_t c = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    c = b0 & 0x07;
  } else {
    throw KStreamError("The character read from the stream is not valid UTF-8.");
  }
  for (int i = 0; i < extra; ++i) {
    const std::uint8_t b = ReadByte();
    if ((b & 0xC0) != 0x80) throw KStreamError("The character read from the stream is not valid UTF-8.");
    c = (c << 6) | (b & 0x3F);
  }
  // Four bytes carry 21 bits, which reach beyond the last code point: F4 90 80 80 decodes to
  // 0x110000 and is refused.
  if (c > 0x10FFFF) throw KStreamError("The character read from the stream is not valid UTF-8.");
  return c;
}

std::uint64_t KBinaryReader::Read7BitEncodedInt(std::uint64_t limit) {
  std::uint64_t value = 0;
  for (int shift = 0; shift < 70; shift += 7) {
    const std::uint8_t b = ReadByte();
    // Nine bytes fill 63 bits, so the tenth may add only bit 0; more would be shifted out of the
    // 64-bit value unnoticed.
    if (shift == 63 && (b & 0x7E)) throw KStreamError("Too many bytes in what should have been a 7-bit encoded integer.");
    value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if (!(b & 0x80)) {
      if (value > limit) throw KStreamError("A length in the stream is larger than the data that follows.");
      return value;
    }
  }
  throw KStreamError("Too many bytes in what should have been a 7-bit encoded integer.");
}

std::string KBinaryReader::ReadString() {
  const std::uint64_t n = Read7BitEncodedInt();
  // Compared before the string is built, so a corrupt length cannot cause a huge allocation or a
  // read past the end.
  if (n > Remaining()) throw KStreamError("A length in the stream is larger than the data that follows.");
  std::string s(reinterpret_cast<const char*>(_data.data() + _pos), static_cast<size_t>(n));
  _pos += static_cast<size_t>(n);
  return s;
}

std::vector<std::uint8_t> KBinaryReader::ReadBytes(size_t count) {
  // Once this passes, the end offset lies within the data, so the iterators below are in range.
  Need(count);
  std::vector<std::uint8_t> out(_data.begin() + static_cast<std::ptrdiff_t>(_pos),
                                _data.begin() + static_cast<std::ptrdiff_t>(_pos + count));
  _pos += count;
  return out;
}

}  // namespace Kavo
