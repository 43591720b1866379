/*
 * Builds the server settings from a JSON file, lets environment variables override them, and
 * checks a server URL before use. The steps are separate: LoadFile does not look at the
 * environment, and neither it nor ApplyEnvironment validates the URL, so a caller runs
 * ValidateServerUrl on the final value. Failures come back as an empty optional, with the reason
 * written to error when that pointer is given.
 */
#include "game/server/mb_server_settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <boost/url/parse.hpp>
#include <nlohmann/json.hpp>

#include "engine/core/paths.h"

namespace Kavo::Mossbrick {

std::string MbServerSettings::DefaultFile() { return (Engine::Paths::AssetRoot() / "config" / "mossbrick.json").string(); }

std::optional<MbServerSettings> MbServerSettings::LoadFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read the settings file " + path;
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  // The false argument turns parse exceptions off; broken JSON comes back as a discarded value,
  // tested next.
  auto root = nlohmann::json::parse(text.str(), nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    if (error) *error = "the settings file " + path + " is not a JSON object";
    return std::nullopt;
  }
  MbServerSettings settings;
  // A missing or null setting keeps its default and counts as success. A value of another type,
  // such as a number, fails the whole load rather than being skipped.
  auto read = [&](const char* name, std::string& out) {
    auto it = root.find(name);
    if (it == root.end() || it->is_null()) return true;
    if (!it->is_string()) {
      if (error) *error = std::string("the setting \"") + name + "\" in " + path + " is not a text";
      return false;
    }
    out = it->get<std::string>();
    return true;
  };
  if (!read("serverUrl", settings.serverUrl) || !read("serverCaFile", settings.serverCaFile) || !read("guestLoginId", settings.guestLoginId) ||
      !read("guestLoginPw", settings.guestLoginPw))
    return std::nullopt;
  return settings;
}

void MbServerSettings::ApplyEnvironment() {
  auto apply = [](const char* name, std::string& out) {
    const char* v = std::getenv(name);
    // An empty variable is treated as unset, so the environment can replace a setting but not
    // blank it.
    if (v && *v) out = v;
  };
  apply(kEnvServerUrl, serverUrl);
  apply(kEnvServerCaFile, serverCaFile);
  apply(kEnvGuestId, guestLoginId);
  apply(kEnvGuestPassword, guestLoginPw);
}

bool MbServerSettings::IsLoopbackHost(const std::string& host) {
  if (host == "localhost" || host == "::1" || host == "[::1]") return true;
  // 127.0.0.0/8, written as a dotted quad.
  int parts[4];
  char tail;
  if (std::sscanf(host.c_str(), "%d.%d.%d.%d%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4) return false;
  for (int p : parts)
    if (p < 0 || p > 255) return false;
  return parts[0] == 127;
}

std::optional<std::string> MbServerSettings::ValidateServerUrl(const std::string& url, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<std::string> {
    if (error) *error = why;
    return std::nullopt;
  };
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed) return fail("the server URL is not an absolute URL");
  const std::string scheme = parsed->scheme();
  std::string host = parsed->host();
  if (host.empty()) return fail("the server URL has no host");
  if (parsed->has_query() || parsed->has_fragment()) return fail("the server URL may not carry a query or fragment");
  if (parsed->has_userinfo()) return fail("the server URL may not carry a user name");
  // The authority must be exactly what follows "scheme://" up to the path: a parser that stops
  // early ("127.0.0.1.example.com" read as 127.0.0.1 and a path) must not make a remote host
  // look like a loopback one.
  const std::string_view path = parsed->encoded_path();
  if (!path.empty() && path.front() != '/') return fail("the server URL is malformed");
  const std::string prefix = scheme + "://" + std::string(parsed->encoded_authority());
  if (url.compare(0, prefix.size(), prefix) != 0 ||
      (url.size() > prefix.size() && url[prefix.size()] != '/'))
    return fail("the server URL is malformed");
  // Plain http is limited to this machine, so traffic to a remote host has to use https.
  if (scheme == "http") {
    if (!IsLoopbackHost(host)) return fail("a server URL that is not https is accepted only for a loopback host");
  } else if (scheme != "https") {
    return fail("the server URL must use https");
  }
  // Trailing slashes are dropped, so a path "/api//" becomes "/api". The host is known to be
  // non-empty, so trimming stops there at the latest and cannot eat into "://".
  std::string out = url;
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace Kavo::Mossbrick
