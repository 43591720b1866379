#pragma once
// Slows down guessing at the teachers' sign-in: after a few failures for one login id, or from
// one address, further attempts are refused until a wait has passed that doubles with every
// failure. A refused attempt checks no password, so guessing costs the guesser time, not the
// server. Safe to use from many threads at once.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace MbServer {

class SignInThrottle {
public:
  // Failures allowed before waits begin; an address is shared by a whole classroom behind one
  // router, so it gets more.
  static constexpr int kFreeAccountFailures = 3;
  static constexpr int kFreeAddressFailures = 10;
  static constexpr std::int64_t kMaxWaitSeconds = 15 * 60;
  // A login id or address without a failure for this long starts afresh.
  static constexpr std::int64_t kForgetSeconds = 60 * 60;

  // Seconds to wait before this attempt may be checked; 0: go ahead.
  std::int64_t WaitSeconds(const std::string& login, const std::string& address, std::int64_t now);
  void Failure(const std::string& login, const std::string& address, std::int64_t now);
  // A right password clears the login id's failures (not the address's: one good account
  // must not reset the count of someone guessing at others).
  void Success(const std::string& login);

private:
  struct Entry {
    int failures = 0;
    std::int64_t last = 0;
  };
  using Map = std::unordered_map<std::string, Entry>;
  static std::int64_t Wait(const Map& map, const std::string& key, int free, std::int64_t now);
  static void Add(Map& map, const std::string& key, std::int64_t now);

  std::mutex _mutex;
  Map _accounts;
  Map _addresses;
};

} // namespace MbServer
