#include "server/login_throttle.h"

#include <algorithm>
#include <vector>

namespace MbServer {

namespace {

// Login ids longer than any stored one are all unknown; their keys need not be longer either.
constexpr std::size_t kMaxKeyBytes = 128;

std::string Key(const std::string& text) { return text.substr(0, kMaxKeyBytes); }

} // namespace

LoginThrottle::LoginThrottle(Clock clock, LoginThrottleOptions options)
    : _clock(std::move(clock)), _options(options) {}

std::int64_t LoginThrottle::Wait(Counts& counts, const std::string& key, int free, std::int64_t now) {
  auto it = counts.find(key);
  if (it == counts.end()) return 0;
  if (now - it->second.lastFailure >= _options.forgetAfterSeconds) {
    counts.erase(it);
    return 0;
  }
  const int over = it->second.failures - free;
  if (over < 0) return 0;
  const std::int64_t wait = over >= 30 ? _options.maxWaitSeconds
                                       : std::min<std::int64_t>(std::int64_t{1} << over, _options.maxWaitSeconds);
  return std::max<std::int64_t>(0, it->second.lastFailure + wait - now);
}

void LoginThrottle::Add(Counts& counts, const std::string& key, std::int64_t now) {
  Count& c = counts[key];
  if (c.failures > 0 && now - c.lastFailure >= _options.forgetAfterSeconds) c = {};
  ++c.failures;
  c.lastFailure = now;
  if (counts.size() <= _options.maxKeys) return;
  // Too many keys: forget the faded ones, then the oldest half.
  std::erase_if(counts, [&](const auto& entry) { return now - entry.second.lastFailure >= _options.forgetAfterSeconds; });
  if (counts.size() <= _options.maxKeys) return;
  std::vector<std::int64_t> times;
  times.reserve(counts.size());
  for (const auto& entry : counts) times.push_back(entry.second.lastFailure);
  auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
  std::nth_element(times.begin(), middle, times.end());
  const std::int64_t cut = *middle;
  std::erase_if(counts, [&](const auto& entry) { return entry.second.lastFailure < cut; });
}

std::int64_t LoginThrottle::WaitBefore(const std::string& login, const std::string& address) {
  std::lock_guard lock(_mutex);
  const std::int64_t now = _clock();
  return std::max(Wait(_byLogin, Key(login), _options.freeFailuresPerLogin, now),
                  Wait(_byAddress, address, _options.freeFailuresPerAddress, now));
}

void LoginThrottle::Failed(const std::string& login, const std::string& address) {
  std::lock_guard lock(_mutex);
  const std::int64_t now = _clock();
  Add(_byLogin, Key(login), now);
  if (!address.empty()) Add(_byAddress, address, now);
}

void LoginThrottle::Succeeded(const std::string& login) {
  std::lock_guard lock(_mutex);
  _byLogin.erase(Key(login));
}

} // namespace MbServer
