#pragma once
// The fields of a form post, in the order they were added: sent URL-encoded as an HTML form
// (text as UTF-8, percent-encoded) or, when it carries files, as multipart form data.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

class WebForm {
 public:
  struct Field {
    std::string name;
    std::string value;
    bool isFile = false;
    std::string fileName;
    std::string mimeType;
  };

  void AddField(std::string name, std::string value);
  void AddField(std::string name, int value) { AddField(std::move(name), std::to_string(value)); }
  void AddBinaryData(std::string name, std::string bytes, std::string fileName = "file.dat",
                     std::string mimeType = "application/octet-stream");

  const std::vector<Field>& Fields() const { return _fields; }
  bool HasFiles() const;
  bool Empty() const { return _fields.empty(); }
  // name=value&name=value with HTML form escaping (space as '+', everything else outside
  // A-Z a-z 0-9 and "-._*" as %XX of its UTF-8 bytes).
  std::string UrlEncoded() const;

  static std::string Escape(std::string_view text);

 private:
  std::vector<Field> _fields;
};

}  // namespace Engine
