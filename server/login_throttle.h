#pragma once
// Slows down password guessing. After a few failed logins for one login id, and after many from
// one client address (a whole classroom shares one address behind its router), a further try
// must wait: the wait doubles with each failure up to a cap, and a try within it is refused
// without checking the password. A successful login clears its login id's count, and counts
// fade after a quiet spell, so a child is never locked out for good.

#include <cstddef>
#include <cstdint>
#include <string>

namespace MbServer {

struct LoginThrottleOptions {
  int freeFailuresPerLogin = 5;
  int freeFailuresPerAddress = 100;
  int maxWaitSeconds = 60;
  // A key with no failure for this long starts again from nothing.
  int forgetAfterSeconds = 15 * 60;
  // Keys kept at most; beyond it the ones with the oldest failures go first.
  std::size_t maxKeys = 20000;
};

class SchoolDb;

// The counts live in the database, so every server instance that shares it applies them.
class LoginThrottle {
public:
  // `scope` names whose sign-ins these are ("game", "teacher"); each has its own counts.
  LoginThrottle(SchoolDb& db, std::string scope, LoginThrottleOptions options = {});

  // Seconds left before this login id may be tried from this address; 0 when it may now.
  std::int64_t WaitBefore(const std::string& login, const std::string& address);
  void Failed(const std::string& login, const std::string& address);
  void Succeeded(const std::string& login);

private:
  std::int64_t Wait(const std::string& scope, const std::string& key, int free, std::int64_t now);

  SchoolDb& _db;
  std::string _loginScope;
  std::string _addressScope;
  LoginThrottleOptions _options;
};

} // namespace MbServer
