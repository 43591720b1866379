#include "server/login_throttle.h"

#include <algorithm>

#include "server/school_db.h"

namespace MbServer {

namespace {

// Login ids longer than any stored one are all unknown; their keys need not be longer either.
constexpr std::size_t kMaxKeyBytes = 128;

std::string Key(const std::string& text) { return text.substr(0, kMaxKeyBytes); }

} // namespace

LoginThrottle::LoginThrottle(SchoolDb& db, std::string scope, LoginThrottleOptions options)
    : _db(db), _loginScope(scope + "/login"), _addressScope(scope + "/address"), _options(options) {}

std::int64_t LoginThrottle::Wait(const std::string& scope, const std::string& key, int free, std::int64_t now) {
  const LoginFailures count = _db.FailuresOf(scope, key);
  if (count.failures == 0 || now - count.lastFailure >= _options.forgetAfterSeconds) return 0;
  const int over = count.failures - free;
  if (over < 0) return 0;
  const std::int64_t wait = over >= 30 ? _options.maxWaitSeconds
                                       : std::min<std::int64_t>(std::int64_t{1} << over, _options.maxWaitSeconds);
  return std::max<std::int64_t>(0, count.lastFailure + wait - now);
}

std::int64_t LoginThrottle::WaitBefore(const std::string& login, const std::string& address) {
  const std::int64_t now = _db.Now();
  return std::max(Wait(_loginScope, Key(login), _options.freeFailuresPerLogin, now),
                  address.empty() ? 0 : Wait(_addressScope, address, _options.freeFailuresPerAddress, now));
}

void LoginThrottle::Failed(const std::string& login, const std::string& address) {
  const std::int64_t now = _db.Now();
  _db.AddFailure(_loginScope, Key(login), now, _options.forgetAfterSeconds, _options.maxKeys);
  if (!address.empty()) _db.AddFailure(_addressScope, Key(address), now, _options.forgetAfterSeconds, _options.maxKeys);
}

void LoginThrottle::Succeeded(const std::string& login) { _db.ClearFailures(_loginScope, Key(login)); }

} // namespace MbServer
