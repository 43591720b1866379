#pragma once
// Little-endian binary writer and reader with the framework's encodings: fixed-width integers and
// IEEE floats, 16-byte decimals, characters as UTF-8, and texts as a 7-bit variable-length byte
// count (low seven bits first, high bit set while more bytes follow) followed by UTF-8 bytes.
// The reader checks every length against the bytes left and throws KStreamError instead of
// reading past the end.
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Kavo {

class KStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The 128-bit decimal as its four 32-bit parts (low, middle, high, flags with sign and scale).
struct KDecimal {
  std::int32_t lo = 0, mid = 0, hi = 0, flags = 0;
  bool operator==(const KDecimal&) const = default;
  // Valid flags: only the scale (0-28, bits 16-23) and the sign (bit 31) may be set.
  bool IsValid() const;
  double ToDouble() const;
  static KDecimal FromInt(std::int64_t v);
};

class KBinaryWriter {
 public:
  KBinaryWriter() : _out(&_own) {}
  // Appends to `target`, which must outlive the writer.
  explicit KBinaryWriter(std::vector<std::uint8_t>& target) : _out(&target) {}
  KBinaryWriter(const KBinaryWriter&) = delete;
  KBinaryWriter& operator=(const KBinaryWriter&) = delete;

  void Write(bool v) { WriteByte(v ? 1 : 0); }
  void Write(std::uint8_t v) { WriteByte(v); }
  void Write(std::int8_t v) { WriteByte(static_cast<std::uint8_t>(v)); }
  void Write(std::int16_t v) { Put(v); }
  void Write(std::uint16_t v) { Put(v); }
  void Write(std::int32_t v) { Put(v); }
  void Write(std::uint32_t v) { Put(v); }
  void Write(std::int64_t v) { Put(v); }
  void Write(std::uint64_t v) { Put(v); }
  void Write(float v) { Put(v); }
  void Write(double v) { Put(v); }
  void Write(const KDecimal& v);
  void Write(char32_t c);
  void Write(std::string_view text);
  void Write(const std::string& text) { Write(std::string_view(text)); }
  void Write(const char* text) { Write(std::string_view(text ? text : "")); }
  // Raw bytes and raw UTF-8 characters, without a length.
  void Write(std::span<const std::uint8_t> bytes);
  void WriteChars(std::string_view chars) { Write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(chars.data()), chars.size())); }
  void Write7BitEncodedInt(std::uint64_t value);
  void WriteByte(std::uint8_t b) { _out->push_back(b); }

  const std::vector<std::uint8_t>& Bytes() const { return *_out; }
  std::vector<std::uint8_t>& Buffer() { return *_out; }
  size_t Position() const { return _out->size(); }

 private:
  template <class T>
  void Put(T v) {
    static_assert(std::endian::native == std::endian::little, "the encodings are written on little-endian machines");
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    _out->insert(_out->end(), b, b + sizeof(T));
  }
  std::vector<std::uint8_t> _own;
  std::vector<std::uint8_t>* _out;
};

class KBinaryReader {
 public:
  explicit KBinaryReader(std::span<const std::uint8_t> data) : _data(data) {}

  bool ReadBoolean() { return ReadByte() != 0; }
  std::uint8_t ReadByte() {
    Need(1);
    return _data[_pos++];
  }
  std::int8_t ReadSByte() { return static_cast<std::int8_t>(ReadByte()); }
  std::int16_t ReadInt16() { return Get<std::int16_t>(); }
  std::uint16_t ReadUInt16() { return Get<std::uint16_t>(); }
  std::int32_t ReadInt32() { return Get<std::int32_t>(); }
  std::uint32_t ReadUInt32() { return Get<std::uint32_t>(); }
  std::int64_t ReadInt64() { return Get<std::int64_t>(); }
  std::uint64_t ReadUInt64() { return Get<std::uint64_t>(); }
  float ReadSingle() { return Get<float>(); }
  double ReadDouble() { return Get<double>(); }
  KDecimal ReadDecimal();
  char32_t ReadChar();
  std::string ReadString();
  std::vector<std::uint8_t> ReadBytes(size_t count);
  // At most ten bytes; a value above `limit` is an error.
  std::uint64_t Read7BitEncodedInt(std::uint64_t limit = UINT64_MAX);

  size_t Position() const { return _pos; }
  size_t Remaining() const { return _data.size() - _pos; }
  bool AtEnd() const { return _pos >= _data.size(); }

 private:
  void Need(size_t n) const {
    if (n > Remaining()) throw KStreamError("Unable to read beyond the end of the stream.");
  }
  template <class T>
  T Get() {
    Need(sizeof(T));
    T v;
    std::memcpy(&v, _data.data() + _pos, sizeof(T));
    _pos += sizeof(T);
    return v;
  }
  std::span<const std::uint8_t> _data;
  size_t _pos = 0;
};

}  // namespace Kavo
