#pragma once
// The teachers' pages under "/teacher/": sign-in and sign-out, the class overview, one student's
// page, the school's closing period and the class table as CSV. A teacher sees their own school
// only; sessions live in an HttpOnly, SameSite=Strict cookie holding a random identifier that the
// database keeps as a digest, for at most eight hours; every form that changes something carries
// a token tied to the session; failed sign-ins slow down per login id and per address. Neither a
// password nor a cookie nor a token ever reaches the log.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "server/login_throttle.h"

namespace httplib {
class Server;
}

namespace MbServer {

class SchoolDb;
class TeacherStore;

class TeacherSite {
public:
  struct Options {
    bool tls = false; // cookies are marked Secure when the pages are served over HTTPS
    std::function<void(std::string_view)> log;
  };
  TeacherSite(SchoolDb& db, TeacherStore& store, Options options);
  ~TeacherSite();
  TeacherSite(const TeacherSite&) = delete;
  TeacherSite& operator=(const TeacherSite&) = delete;

  // Adds the pages' routes; call before the server listens.
  void Register(httplib::Server& http);

  static constexpr const char* kCookie = "mb_teacher";
  // A teacher's account opens a whole class, so guessing at it is held back sooner and longer
  // than at a child's: waits begin after three failures for a login id, or ten from one
  // address, and grow to a quarter of an hour.
  static constexpr LoginThrottleOptions kSignInLimits{3, 10, 15 * 60, 60 * 60, 20000};

private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

} // namespace MbServer
