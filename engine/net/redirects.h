#pragma once
// The rule for following HTTP redirects, shared by every HTTP client of the game: a redirect is
// followed only when the caller asked for it, and then only to the same scheme, host and port
// as the request it answers. Anything else could carry a posted password to another machine, or
// from https to plain http.
#include <string>

namespace Engine {

// True for the statuses that name a new location (301, 302, 303, 307, 308).
bool IsRedirectStatus(long status);
// Whether `to` has the scheme, host and port of `from` (default ports filled in, scheme and
// host compared without case). False when either cannot be parsed.
bool IsSameOrigin(const std::string& from, const std::string& to);
// How many redirects one request follows at most.
inline constexpr int kMaxRedirects = 5;

}  // namespace Engine
