/*
 * Serves the teachers' pages under /teacher/, from sign-in to the class table. Register ties the
 * routes to Impl's handlers, mostly through Guard, which turns an exception into an error page.
 * The pages with class data first call SignedIn, which makes a teacher and a form token out of the
 * session cookie, and redirect to the sign-in page without one. Posted forms are parsed and
 * checked by FromOurPage before anything is changed. The routes hold a raw pointer to Impl, so the
 * TeacherSite must outlive the server's use of them.
 */
#include "server/teacher_site.h"

#include <sodium.h>

#include <charconv>

#include <httplib.h>

#include "server/form.h"
#include "server/login_throttle.h"
#include "server/school_db.h"
#include "server/secrets.h"
#include "server/teacher_pages.h"
#include "server/teacher_store.h"

namespace MbServer {

namespace {

// Korean texts of the pages.
constexpr const char* kBadSignIn = "아이디 또는 비밀번호가 맞지 않아요.";
// Replace0 puts the seconds to wait in place of {0}.
constexpr const char* kHeldBack = "로그인에 여러 번 실패해서 잠시 막아 두었어요. {0}초 뒤에 다시 해 주세요.";
constexpr const char* kStaleForm = "이 양식은 더 이상 쓸 수 없어요. 페이지를 다시 열어 주세요.";
constexpr const char* kNotFound = "찾는 페이지가 없어요.";
constexpr const char* kNoStudent = "이 학생을 찾을 수 없어요.";
constexpr const char* kBadTime = "시간은 08:30처럼 시와 분을 두 자리씩 적어 주세요.";
constexpr const char* kClosingSaved = "종료 시간을 바꿨어요.";
constexpr const char* kClosingCleared = "종료 시간을 없앴어요.";
constexpr const char* kBroken = "서버에 문제가 생겼어요. 잠시 뒤에 다시 해 주세요.";

// A login id or address as it may appear in the log: bounded, with no control characters that
// could forge log lines.
std::string Printable(const std::string& text) {
  std::string out = text.substr(0, 64);
  for (char& c : out) {
    // The cast matters where char is signed: the bytes of Hangul in UTF-8 would be negative there
    // and would all become question marks.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

// Replaces the first {0} only; a text without one comes back unchanged.
std::string Replace0(std::string text, const std::string& value) {
  if (size_t at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, value);
  return text;
}

void SecurityHeaders(httplib::Response& res) {
  // The pages use no script, no frames and no outside resource; the stylesheet and the forms
  // are this server's own.
  res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'self'; img-src 'self'; "
                                            "form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
  res.set_header("X-Content-Type-Options", "nosniff");
  // Nothing of these pages' addresses leaves for another site; "no-referrer" would also make the
  // browser send "Origin: null" with the pages' own forms, which the origin check refuses.
  res.set_header("Referrer-Policy", "same-origin");
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("Cross-Origin-Opener-Policy", "same-origin");
  // The pages show children's names and play times, so neither the browser nor a proxy may keep a
  // copy.
  res.set_header("Cache-Control", "no-store");
}

void Html(httplib::Response& res, int status, const std::string& body) {
  SecurityHeaders(res);
  res.status = status;
  res.set_content(body, "text/html; charset=utf-8");
}

void Redirect(httplib::Response& res, const std::string& to) {
  SecurityHeaders(res);
  // 303 makes the browser fetch the target with GET, so reloading after a form does not post it
  // again.
  res.status = 303;
  res.set_header("Location", to);
}

// Walks the parts between semicolons and returns the first cookie of that name. The character
// after the name must be "=", or looking for "sid" would also match "sid2=x". A missing cookie and
// an empty one both give an empty string.
std::string CookieValue(const httplib::Request& req, const std::string& name) {
  std::string header = req.get_header_value("Cookie");
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string part = header.substr(pos, end - pos);
    size_t first = part.find_first_not_of(' ');
    if (first != std::string::npos) part = part.substr(first);
    if (part.size() > name.size() && part.compare(0, name.size(), name) == 0 && part[name.size()] == '=') {
      return part.substr(name.size() + 1);
    }
    pos = end + 1;
  }
  return {};
}

// sodium_memcmp takes the same time wherever the bytes differ, but it reads a.size() bytes from
// both, so the lengths must be equal first. Two empty strings do not match, so a missing form
// field cannot pass for a token.
bool SameToken(const std::string& a, const std::string& b) {
  return a.size() == b.size() && !a.empty() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The reference points into the form, or to a shared empty string when the field is missing, so
// the form must outlive it.
const std::string& Field(const Form& form, const char* name) {
  static const std::string empty;
  auto it = form.find(name);
  return it == form.end() ? empty : it->second;
}

} // namespace

struct TeacherSite::Impl {
  // Building Impl also parses the templates, so a broken one throws here, before any route exists.
  // db and store are kept as references and must live longer than this object.
  Impl(SchoolDb& db, TeacherStore& store, Options options)
      : db(db), store(store), options(std::move(options)), throttle(db, "teacher", kSignInLimits) {}

  SchoolDb& db;
  TeacherStore& store;
  Options options;
  TeacherPages pages;
  LoginThrottle throttle;

  void Log(const std::string& line) const {
    if (options.log) options.log(line);
  }

  struct Signed {
    Teacher teacher;
    std::string csrf;
  };
  // The form token is computed from the cookie's token on each request, so it changes with the
  // session and needs no lookup of its own.
  std::optional<Signed> SignedIn(const httplib::Request& req) {
    std::string token = CookieValue(req, kCookie);
    if (token.empty()) return std::nullopt;
    std::optional<Teacher> teacher = store.SessionTeacher(token);
    if (!teacher) return std::nullopt;
    return Signed{*teacher, Secrets::FormTokenOf(token)};
  }

  // A changing request must come from these pages: the session's form token, and no sign of
  // another site in the browser's own headers.
  bool FromOurPage(const httplib::Request& req, const Form& form, const Signed* session) const {
    if (req.get_header_value("Sec-Fetch-Site") == "cross-site") return false;
    // Some clients send neither header, so a missing one is not refused. When Origin is there, it
    // must be exactly the scheme plus the Host header; options.tls therefore has to match the
    // scheme the browser uses.
    if (req.has_header("Origin")) {
      std::string origin = req.get_header_value("Origin");
      std::string host = req.get_header_value("Host");
      std::string expected = std::string(options.tls ? "https://" : "http://") + host;
      if (host.empty() || origin != expected) return false;
    }
    // Without a session, as at sign-in, there is no token to compare and the headers alone decide.
    return !session || SameToken(Field(form, "csrf"), session->csrf);
  }

  // The frame keeps a pointer into s, so s must stay alive until the page has been expanded.
  PageFrame Frame(const std::string& title, const Signed* s) const {
    PageFrame frame;
    frame.title = title;
    if (s) {
      frame.teacher = &s->teacher;
      frame.csrf = s->csrf;
    }
    return frame;
  }

  // Serves for setting and for deleting: an empty value with Max-Age 0 removes the cookie, which
  // works only while the name and path stay the same. Secure is added only under TLS, because
  // browsers do not send such a cookie over plain HTTP.
  std::string SessionCookie(const std::string& value, std::int64_t maxAge) const {
    std::string cookie = std::string(kCookie) + "=" + value + "; Path=/teacher/; Max-Age=" + std::to_string(maxAge) +
                         "; HttpOnly; SameSite=Strict";
    if (options.tls) cookie += "; Secure";
    return cookie;
  }

  void SignInPage(const httplib::Request& req, httplib::Response& res) {
    if (SignedIn(req)) return Redirect(res, "/teacher/");
    Html(res, 200, pages.SignIn(Frame("로그인", nullptr), "", ""));
  }

  void SignIn(const httplib::Request& req, httplib::Response& res) {
    std::optional<Form> form = ParseForm(req.body);
    if (!form || !FromOurPage(req, *form, nullptr)) {
      return Html(res, 403, pages.SignIn(Frame("로그인", nullptr), "", kStaleForm));
    }
    // Cut before its first use, so that the throttle, the password check and the page all work
    // with the same text.
    std::string login = Field(*form, "login").substr(0, 64);
    const std::string& password = Field(*form, "password");
    std::string address = req.remote_addr;
    // Asked before the password is looked at, so an attempt that is held back gets no answer about
    // the password, not even a right one.
    if (std::int64_t wait = throttle.WaitBefore(login, address); wait > 0) {
      Log("teacher sign-in for \"" + Printable(login) + "\" from " + Printable(address) + " held back");
      res.set_header("Retry-After", std::to_string(wait));
      return Html(res, 429, pages.SignIn(Frame("로그인", nullptr), login, Replace0(kHeldBack, std::to_string(wait))));
    }
    std::optional<Teacher> teacher = store.CheckPassword(login, password);
    if (!teacher) {
      // The failure is recorded under both the login and the address. The page says the same
      // whether the login or the password was wrong.
      throttle.Failed(login, address);
      Log("teacher sign-in refused for \"" + Printable(login) + "\" from " + Printable(address));
      return Html(res, 401, pages.SignIn(Frame("로그인", nullptr), login, kBadSignIn));
    }
    throttle.Succeeded(login);
    // A session identifier the browser brought along is never taken over: a new one is made.
    std::string token = store.OpenSession(teacher->id);
    Log("teacher sign-in of \"" + Printable(login) + "\" from " + Printable(address));
    res.set_header("Set-Cookie", SessionCookie(token, TeacherStore::kSessionSeconds));
    Redirect(res, "/teacher/");
  }

  void SignOut(const httplib::Request& req, httplib::Response& res) {
    std::optional<Signed> s = SignedIn(req);
    std::optional<Form> form = ParseForm(req.body);
    // A live session can be ended only by a form with its token, so another site cannot sign the
    // teacher out. Without a session there is nothing to protect, and the cookie is simply removed
    // below.
    if (s && (!form || !FromOurPage(req, *form, &*s))) return Html(res, 403, pages.Message(Frame("로그아웃", &*s), kStaleForm));
    if (s) {
      store.CloseSession(CookieValue(req, kCookie));
      Log("teacher sign-out of \"" + Printable(s->teacher.login) + "\"");
    }
    res.set_header("Set-Cookie", SessionCookie("", 0));
    Redirect(res, "/teacher/login");
  }

  void Overview(const httplib::Request& req, httplib::Response& res) {
    std::optional<Signed> s = SignedIn(req);
    if (!s) return Redirect(res, "/teacher/login");
    std::string notice;
    // Closing redirects here with this parameter. It only picks one of two fixed texts, so an
    // unknown value shows nothing and text from the address never reaches the page.
    std::string saved = req.get_param_value("saved");
    if (saved == "closing") notice = kClosingSaved;
    if (saved == "cleared") notice = kClosingCleared;
    Html(res, 200, pages.Overview(Frame("우리 반", &*s), store.Overview(s->teacher), notice, ""));
  }

  void Student(const httplib::Request& req, httplib::Response& res) {
    std::optional<Signed> s = SignedIn(req);
    if (!s) return Redirect(res, "/teacher/login");
    std::string text = req.matches[1].str();
    std::int64_t id = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    std::optional<StudentDetail> detail;
    // The whole text must be a number. A failed parse leaves detail empty and ends in the same 404
    // as an unknown student.
    if (ec == std::errc() && end == text.data() + text.size()) detail = store.Student(s->teacher, id);
    // Another school's student reads exactly like one that does not exist.
    if (!detail) return Html(res, 404, pages.Message(Frame(kNoStudent, &*s), kNoStudent));
    Html(res, 200, pages.Student(Frame(detail->student.name, &*s), *detail));
  }

  void Closing(const httplib::Request& req, httplib::Response& res) {
    std::optional<Signed> s = SignedIn(req);
    if (!s) return Redirect(res, "/teacher/login");
    std::optional<Form> form = ParseForm(req.body);
    if (!form || !FromOurPage(req, *form, &*s)) {
      Log("teacher \"" + Printable(s->teacher.login) + "\": a closing-period change without its form token refused");
      return Html(res, 403, pages.Message(Frame("종료 시간", &*s), kStaleForm));
    }
    // Clearing comes first, so the time fields are not checked when it is asked for.
    if (Field(*form, "clear") == "1") {
      db.ClearClosing(s->teacher.school);
      Log("teacher \"" + Printable(s->teacher.login) + "\" cleared the closing period");
      return Redirect(res, "/teacher/?saved=cleared");
    }
    const std::string& start = Field(*form, "start");
    const std::string& end = Field(*form, "end");
    // Both times must be valid before either is stored; otherwise the overview is shown again with
    // the error and the old period stays.
    if (!SchoolDb::IsValidTime(start) || !SchoolDb::IsValidTime(end)) {
      return Html(res, 400, pages.Overview(Frame("우리 반", &*s), store.Overview(s->teacher), "", kBadTime));
    }
    db.SetClosing(s->teacher.school, start, end);
    Log("teacher \"" + Printable(s->teacher.login) + "\" set the closing period to " + start + "-" + end);
    Redirect(res, "/teacher/?saved=closing");
  }

  void Csv(const httplib::Request& req, httplib::Response& res) {
    std::optional<Signed> s = SignedIn(req);
    if (!s) return Redirect(res, "/teacher/login");
    // Html is not used for this answer, so the headers are set here. The attachment header makes
    // the browser save the table as a file.
    SecurityHeaders(res);
    res.set_header("Content-Disposition", "attachment; filename=\"class.csv\"");
    res.set_content(TeacherPages::Csv(store.Overview(s->teacher)), "text/csv; charset=utf-8");
  }

  // Every handler answers a failure of its own with a page, never with the game's JSON.
  httplib::Server::Handler Guard(void (Impl::*handler)(const httplib::Request&, httplib::Response&)) {
    return [this, handler](const httplib::Request& req, httplib::Response& res) {
      try {
        (this->*handler)(req, res);
      } catch (const std::exception& e) {
        Log(std::string("teacher pages: ") + e.what());
        // Starting afresh drops whatever the handler had already set, such as a cookie or the
        // CSV's attachment header. The details go to the log only, and the page is framed as
        // signed out so that it needs no session lookup, which may be what failed.
        res = httplib::Response();
        Html(res, 500, pages.Message(Frame("문제", nullptr), kBroken));
      }
    };
  }
};

TeacherSite::TeacherSite(SchoolDb& db, TeacherStore& store, Options options)
    : _impl(std::make_unique<Impl>(db, store, std::move(options))) {}

TeacherSite::~TeacherSite() = default;

void TeacherSite::Register(httplib::Server& http) {
  Impl* impl = _impl.get();
  // The session cookie's path is /teacher/, so a browser would not send it with /teacher itself.
  http.Get("/teacher", [](const httplib::Request&, httplib::Response& res) { Redirect(res, "/teacher/"); });
  http.Get("/teacher/", impl->Guard(&Impl::Overview));
  http.Get("/teacher/login", impl->Guard(&Impl::SignInPage));
  http.Post("/teacher/login", impl->Guard(&Impl::SignIn));
  http.Post("/teacher/logout", impl->Guard(&Impl::SignOut));
  // At most 18 digits, which fit a 64-bit integer. A longer number falls through to the not-found
  // page.
  http.Get(R"(/teacher/student/(\d{1,18}))", impl->Guard(&Impl::Student));
  http.Post("/teacher/closing", impl->Guard(&Impl::Closing));
  http.Get("/teacher/class.csv", impl->Guard(&Impl::Csv));
  http.Get("/teacher/style.css", [impl](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Content-Type-Options", "nosniff");
    // The same for everyone and without class data, so it needs no session and may be cached; a
    // changed stylesheet can take an hour to reach a browser.
    res.set_header("Cache-Control", "max-age=3600");
    res.set_content(impl->pages.Stylesheet(), "text/css; charset=utf-8");
  });
  // httplib tries the routes in the order they were added, so this one must stay behind the other
  // GET routes or it would answer for them.
  http.Get(R"(/teacher/.*)", [impl](const httplib::Request&, httplib::Response& res) {
    Html(res, 404, impl->pages.Message(impl->Frame(kNotFound, nullptr), kNotFound));
  });
}

} // namespace MbServer
