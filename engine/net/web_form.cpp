/*
 * Collects form fields in order and writes them as one URL-encoded string, escaping names and
 * values alike.
 */
#include "engine/net/web_form.h"

namespace Engine {

void WebForm::AddField(std::string name, std::string value) {
  _fields.push_back(Field{std::move(name), std::move(value)});
}

void WebForm::AddBinaryData(std::string name, std::string bytes, std::string fileName, std::string mimeType) {
  _fields.push_back(Field{std::move(name), std::move(bytes), true, std::move(fileName), std::move(mimeType)});
}

bool WebForm::HasFiles() const {
  for (const auto& f : _fields)
    if (f.isFile) return true;
  return false;
}

std::string WebForm::Escape(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // Unsigned, so bytes above 127 index hex correctly: "é" is C3 A9 in UTF-8 and becomes "%C3%A9".
  for (unsigned char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '*';
    if (plain) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string WebForm::UrlEncoded() const {
  std::string out;
  for (const auto& f : _fields) {
    // After the first field out holds at least "=", so even an empty name and value get their
    // separator.
    if (!out.empty()) out += '&';
    out += Escape(f.name);
    out += '=';
    out += Escape(f.value);
  }
  return out;
}

}  // namespace Engine
