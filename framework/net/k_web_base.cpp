/*
 * Holds one process-wide base URL, builds request URLs from whatever base the caller passes, and
 * decodes the optional-text form of an answer. Base() owns the string: the getter, the setter and
 * Reset all go through it, and its first use hooks Reset into the framework-wide state reset.
 */
#include "framework/net/k_web_base.h"

#include <stdexcept>

#include "framework/core/k_framework_state.h"

namespace Kavo {
namespace {
std::string& Base() {
  static std::string s_base = KWebBase::kDefaultBaseUrl;
  static const bool s_registered = [] {
    KFrameworkState::AddReset([] { KWebBase::Reset(); });
    return true;
  }();
  (void)s_registered;
  return s_base;
}
}  // namespace

const std::string& KWebBase::BaseUrl() { return Base(); }
void KWebBase::SetBaseUrl(std::string url) { Base() = std::move(url); }
void KWebBase::Reset() { Base() = kDefaultBaseUrl; }

std::string KWebBase::EscapeQueryComponent(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Works on bytes, not characters; unsigned char keeps values above 127 from turning negative in
  // isalnum and in the hex lookup. A space (0x20) becomes "%20".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string KWebBase::MakeUrl(const std::string& base_url, const std::string& method_name,
                              const std::vector<std::string>& segments) {
  // The loop below reads segments[i + 1], so an odd count has to be stopped here.
  if (segments.size() % 2 != 0)
    throw std::invalid_argument("KWebBase.MakeUrl: segments must come in name and value pairs.");
  std::string url = base_url + "/" + method_name;
  if (segments.empty()) return url;
  url += "?";
  for (size_t i = 0; i < segments.size(); i += 2) {
    // Pairs are joined with "&" so that any server can read every parameter.
    if (i > 0) url += "&";
    url += EscapeQueryComponent(segments[i]) + "=" + EscapeQueryComponent(segments[i + 1]);
  }
  return url;
}

std::optional<std::string> KWebBase::ParseWebResponse(const std::string& body) {
  // The false turns parse exceptions off: malformed JSON comes back as a discarded value.
  auto array = Json::parse(body, nullptr, false);
  if (array.is_discarded() || !array.is_array() || array.empty())
    throw std::runtime_error("KWebBase.ParseWebResponse: the answer is not a non-empty JSON array.");
  if (array[0].is_string()) return array[0].get<std::string>();
  return std::nullopt;
}

}  // namespace Kavo
