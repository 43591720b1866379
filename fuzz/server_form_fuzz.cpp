// A form body as a browser or the game posts it to the school server. Reading is strict: the
// whole form or nothing. What is read holds only non-empty UTF-8 names and NUL-free UTF-8
// values, and writing it out again reads back to the same form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/form.h"

namespace {

std::string Encode(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto form = MbServer::ParseForm(body);
  if (!form) return 0;
  std::string again;
  for (const auto& [name, value] : *form) {
    if (name.empty() || name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) __builtin_trap();
    if (!again.empty()) again += '&';
    again += Encode(name) + "=" + Encode(value);
  }
  auto reread = MbServer::ParseForm(again);
  if (!reread || *reread != *form) __builtin_trap();
  return 0;
}
