/*
 * Counts failed sign-ins per login id and per address and turns the counts into waits. The caller
 * asks WaitSeconds first, checks the password only at 0, and then reports Failure or Success;
 * nothing here sleeps.
 */
#include "server/teacher_throttle.h"

#include <algorithm>

namespace MbServer {

namespace {
// Bounds the memory a stream of made-up login ids can take.
constexpr size_t kMaxEntries = 10000;
} // namespace

std::int64_t SignInThrottle::Wait(const Map& map, const std::string& key, int free, std::int64_t now) {
  auto it = map.find(key);
  if (it == map.end() || now - it->second.last >= kForgetSeconds) return 0;
  int over = it->second.failures - free;
  if (over <= 0) return 0;
  // With 3 free failures, the 4th brings 2 seconds, the 5th 4, and the 13th 1024, cut to 900. From
  // 20 over, the maximum is taken directly, which keeps the shift within range however high the
  // count climbs.
  std::int64_t wait = over >= 20 ? kMaxWaitSeconds : std::min<std::int64_t>(kMaxWaitSeconds, std::int64_t{1} << over);
  return std::max<std::int64_t>(0, it->second.last + wait - now);
}

void SignInThrottle::Add(Map& map, const std::string& key, std::int64_t now) {
  if (map.size() >= kMaxEntries && !map.count(key)) {
    std::erase_if(map, [now](const auto& e) { return now - e.second.last >= kForgetSeconds; });
    if (map.size() >= kMaxEntries) return;
  }
  Entry& e = map[key];
  if (now - e.last >= kForgetSeconds) e.failures = 0;
  ++e.failures;
  e.last = now;
}

std::int64_t SignInThrottle::WaitSeconds(const std::string& login, const std::string& address, std::int64_t now) {
  std::lock_guard lock(_mutex);
  return std::max(Wait(_accounts, login, kFreeAccountFailures, now),
                  Wait(_addresses, address, kFreeAddressFailures, now));
}

void SignInThrottle::Failure(const std::string& login, const std::string& address, std::int64_t now) {
  std::lock_guard lock(_mutex);
  Add(_accounts, login, now);
  Add(_addresses, address, now);
}

void SignInThrottle::Success(const std::string& login) {
  std::lock_guard lock(_mutex);
  _accounts.erase(login);
}

} // namespace MbServer
