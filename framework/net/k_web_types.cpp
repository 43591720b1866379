/*
 * Builds request bodies together with their content headers and looks headers up without regard to
 * case. Requests and responses share one linear search over the header list.
 */
#include "framework/net/k_web_types.h"

#include <cctype>

namespace Kavo {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The cast matters: std::tolower is undefined for negative char values other than EOF.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::shared_ptr<KHttpContent> KHttpContent::Text(std::string text, std::string mediaType) {
  auto c = std::make_shared<KHttpContent>();
  c->Body = std::move(text);
  // "text/plain" becomes "text/plain; charset=utf-8"; Bytes adds no charset.
  c->Headers.emplace_back("Content-Type", mediaType + "; charset=utf-8");
  return c;
}

std::shared_ptr<KHttpContent> KHttpContent::Bytes(std::vector<std::uint8_t> bytes, std::string mediaType) {
  auto c = std::make_shared<KHttpContent>();
  c->Body.assign(bytes.begin(), bytes.end());
  c->Headers.emplace_back("Content-Type", std::move(mediaType));
  return c;
}

KHttpContent& KHttpContent::SetFormName(const std::string& name, const std::string& fileName) {
  std::string value = "form-data; name=\"" + name + "\"";
  if (!fileName.empty()) value += "; filename=\"" + fileName + "\"";
  // An existing disposition is overwritten, so naming a body twice leaves one header with the last
  // name.
  for (auto& [n, v] : Headers)
    if (EqualsIgnoreCase(n, "Content-Disposition")) {
      v = value;
      return *this;
    }
  Headers.emplace_back("Content-Disposition", value);
  return *this;
}

// The first match wins, and a missing header looks the same as an empty one.
static std::string FindHeader(const KHeaderList& list, std::string_view name) {
  for (const auto& [n, v] : list)
    if (EqualsIgnoreCase(n, name)) return v;
  return {};
}

std::string KHttpContent::Header(std::string_view name) const { return FindHeader(Headers, name); }
std::string KHttpResponse::Header(std::string_view name) const { return FindHeader(Headers, name); }

}  // namespace Kavo
