/*
 * Exercises WebRequest end to end against real HTTP and HTTPS servers on the loopback address, and
 * checks form encoding and the same-origin rule on their own. Each networked test builds a
 * LocalServer, whose routes echo what arrived or misbehave on purpose, then sends a request to it
 * and pumps frames through Await until the request is done. Only then are result, code, headers
 * and body compared. The server answers on its own threads while the engine is stepped on the
 * test's thread, so the two share nothing but the socket and a few atomics.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/core/task.h"
#include "engine/core/world.h"
#include "engine/net/redirects.h"
#include "engine/net/web_request.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

// A loopback server on a thread of its own, with the routes the tests ask for.
class LocalServer {
 public:
  // Passing the server in lets the TLS test supply an SSLServer and keep the same routes; by
  // default it is plain HTTP. When the constructor returns, the port is known and the server
  // accepts connections, so a test may send at once.
  explicit LocalServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
      : _server(std::move(server)) {
    auto& s = *_server;
    // One request per connection, so stopping the server never waits for an idle client.
    s.set_keep_alive_max_count(1);
    // Echoes the raw body, then the decoded name and grade and the content type, so a test can
    // tell a wrong encoding from a wrong header. The counter shows whether a redirected form was
    // really posted.
    s.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
      ++formPosts;
      res.set_content(req.body + "\n" + req.get_param_value("name") + "|" + req.get_param_value("grade") + "|" +
                          req.get_header_value("Content-Type"),
                      "text/plain");
    });
    // The status asked for is the number in the path, so /status/404 answers 404. A 204 carries no
    // body by definition, hence the exception.
    s.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::atoi(req.matches[1].str().c_str());
      if (res.status != 204) res.set_content("status body", "text/plain");
      res.set_header("X-Answer", "42");
    });
    // Answers with a redirect to the address in "to", with the status in "code".
    auto redirect = [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::atoi(req.get_param_value("code").c_str());
      res.set_header("Location", req.get_param_value("to"));
      res.set_content("moved", "text/plain");
    };
    s.Post("/redirect", redirect);
    s.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop", 302); });
    s.Get("/redirect", redirect);
    // Answers only once the server stops (or after a minute), so a request to it can end early
    // only by its own time-out.
    s.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      // 6000 waits of 10 ms make the minute; the flag is checked before each wait, so a stopping
      // server is held up by about 10 ms at most.
      for (int i = 0; i < 6000 && !_stopping; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      res.set_content("late", "text/plain");
    });
    // 300000 bytes sent with a Content-Length, so the size is announced before the body arrives.
    s.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(300000, 'x'), "text/plain");
    });
    // The same 300000 bytes, as 6 chunks of 50000, but with no length announced: a size limit can
    // only take effect while the body is being received.
    s.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
        std::string chunk(50000, 'y');
        for (int i = 0; i < 6; ++i) sink.write(chunk.data(), chunk.size());
        sink.done();
        return true;
      });
    });
    s.Post("/multipart", [](const httplib::Request& req, httplib::Response& res) {
      // httplib hands out plain text parts of a multipart body through get_file_value too, so the
      // title is read the same way as the picture.
      const auto file = req.get_file_value("picture");
      const auto text = req.get_file_value("title");
      res.set_content(text.content + "|" + file.filename + "|" + file.content_type + "|" +
                          std::to_string(file.content.size()),
                      "text/plain");
    });
    s.Put("/put", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.method + ":" + req.body, "text/plain");
    });
    // The system picks a free port, so several servers and parallel test runs do not collide.
    // Binding happens before the thread starts, which makes _port valid for Url without any
    // locking.
    _port = s.bind_to_any_port("127.0.0.1");
    // The wait after this matters for shutdown too: httplib's stop() does nothing on a server that
    // is not running yet, and the join in the destructor could then hang.
    _thread = std::thread([this] { _server->listen_after_bind(); });
    while (!_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LocalServer() {
    // Must come before the join: the listening thread ends only after its workers have finished,
    // and a worker inside /slow would otherwise hold it for up to a minute.
    _stopping = true;
    _server->stop();
    _thread.join();
  }
  std::string Url(const std::string& scheme, const std::string& path) const {
    return scheme + "://127.0.0.1:" + std::to_string(_port) + path;
  }
  std::string Url(const std::string& path) const { return Url("http", path); }
  // Raised on a server thread and read by the test, hence atomic.
  std::atomic<int> formPosts{0};

 private:
  std::unique_ptr<httplib::Server> _server;
  std::atomic<bool> _stopping{false};
  int _port = 0;
  std::thread _thread;
};

// Resets the world on both sides of each test, so objects and routines of one test do not run on
// in the next.
class WebRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { World::Reset(); }
  void TearDown() override { World::Reset(); }

  // Steps frames (bounded by real time, since the network runs in real time) until done.
  static bool Await(const WebRequest& r, double seconds = 10) {
    // A request that never finishes makes this return false instead of hanging the run; callers
    // assert on it before they look at the result. The limit is well above the 0.3 s time-out used
    // below.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!r.IsDone() && std::chrono::steady_clock::now() < deadline) {
      World::Step(0.016f);
      WebRequests::Poll(5);
    }
    return r.IsDone();
  }
};

// A Hangul syllable is three UTF-8 bytes, so 모 becomes %EB%AA%A8. A space turns into +, which is
// why a literal + has to become %2B, and ~ is escaped as well.
TEST(WebFormTest, KoreanTextIsPercentEncodedAsUtf8InFieldOrder) {
  WebForm form;
  form.AddField("gameNo", 13);
  form.AddField("loginId", "모스 브릭");
  form.AddField("pw", "a&b=c+d/e~");
  EXPECT_EQ(form.UrlEncoded(),
            "gameNo=13&loginId=%EB%AA%A8%EC%8A%A4+%EB%B8%8C%EB%A6%AD&pw=a%26b%3Dc%2Bd%2Fe%7E");
}

// The expected text holds the raw body and the decoded values, so both the bytes sent and their
// meaning are checked. The lower-case lookup at the end shows that header names match regardless
// of case.
TEST_F(WebRequestTest, FormPostReachesTheServerIntact) {
  LocalServer server;
  WebForm form;
  form.AddField("gameNo", 13);
  form.AddField("name", "김하늘 & 친구들");
  form.AddField("grade", "3학년");
  WebRequest r = WebRequest::Post(server.Url("/form"), form).Send();
  ASSERT_TRUE(Await(r));
  EXPECT_EQ(r.Result(), WebResult::Success) << r.Error();
  EXPECT_EQ(r.ResponseCode(), 200);
  EXPECT_EQ(r.Text(), form.UrlEncoded() + "\n김하늘 & 친구들|3학년|application/x-www-form-urlencoded");
  EXPECT_EQ(r.GetResponseHeader("content-type"), "text/plain");
}

// An answer with an error status is a ProtocolError, not a ConnectionError: the exchange itself
// worked, so code, headers and body all stay readable.
TEST_F(WebRequestTest, StatusCodesOutcomes) {
  LocalServer server;
  struct Case {
    int status;
    WebResult result;
  } cases[] = {{200, WebResult::Success},       {204, WebResult::Success},       {404, WebResult::ProtocolError},
               {500, WebResult::ProtocolError}, {503, WebResult::ProtocolError}};
  for (auto& c : cases) {
    WebRequest r = WebRequest::Get(server.Url("/status/" + std::to_string(c.status))).Send();
    ASSERT_TRUE(Await(r)) << c.status;
    EXPECT_EQ(r.Result(), c.result) << c.status;
    EXPECT_EQ(r.ResponseCode(), c.status);
    EXPECT_EQ(r.GetResponseHeader("X-Answer"), "42") << c.status;
    if (c.status != 204) {
      EXPECT_EQ(r.Text(), "status body") << "error bodies are kept for the caller";
    }
  }
}

// Whether libcurl was in the process before any test ran: nothing links it, the first request
// opens it.
const bool kCurlLoadedAtStart = dlopen(MB_CURL_SONAME, RTLD_NOW | RTLD_NOLOAD) != nullptr;

// RTLD_NOLOAD only yields a handle if the library is already in the process, so looking does not
// load it. The first look happens during static initialisation, which makes this test independent
// of the order the tests run in.
TEST_F(WebRequestTest, LibcurlIsOpenedByTheFirstRequest) {
  EXPECT_FALSE(kCurlLoadedAtStart);
  LocalServer server;
  WebRequest r = WebRequest::Get(server.Url("/status/200")).Send();
  ASSERT_TRUE(Await(r));
  EXPECT_EQ(r.Result(), WebResult::Success) << r.Error();
  void* curl = dlopen(MB_CURL_SONAME, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(curl, nullptr);
  // Even with RTLD_NOLOAD a successful dlopen takes a reference; this gives it back.
  if (curl) dlclose(curl);
}

TEST_F(WebRequestTest, FailuresAreErrorsNeverSuccesses) {
  LocalServer server;
  // A port nobody listens on.
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, which asks the system for a free one. getsockname then reads back the
  // number, and closing the socket leaves a port that refuses connections.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  socklen_t len = sizeof(addr);
  ::getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len);
  const int closedPort = ntohs(addr.sin_port);
  ::close(sock);

  // The requests are configured here but sent one by one in the loop, so time-out and size cap are
  // set before Send.
  struct Case {
    const char* name;
    WebRequest request;
    WebResult result;
  } cases[] = {
      {"refused", WebRequest::Get("http://127.0.0.1:" + std::to_string(closedPort) + "/"), WebResult::ConnectionError},
      {"time-out", WebRequest::Get(server.Url("/slow")).SetTimeout(0.3f), WebResult::ConnectionError},
      {"over the cap", WebRequest::Get(server.Url("/big")).SetMaxResponseBytes(100000), WebResult::DataProcessingError},
      {"over the cap, no length given", WebRequest::Get(server.Url("/big-chunked")).SetMaxResponseBytes(100000),
       WebResult::DataProcessingError},
      {"not a web address", WebRequest::Get("file:///etc/passwd"), WebResult::ConnectionError},
  };
  for (auto& c : cases) {
    c.request.Send();
    ASSERT_TRUE(Await(c.request)) << c.name;
    EXPECT_EQ(c.request.Result(), c.result) << c.name << ": " << c.request.Error();
    // A body cut off at the cap is dropped, not handed over in part: both 300000-byte answers
    // exceed 100000 and leave no text.
    EXPECT_TRUE(c.request.Text().empty()) << c.name;
    EXPECT_FALSE(c.request.Error().empty()) << c.name;
  }
  // Under the cap the same answer is whole.
  WebRequest ok = WebRequest::Get(server.Url("/big-chunked")).SetMaxResponseBytes(400000).Send();
  ASSERT_TRUE(Await(ok));
  EXPECT_EQ(ok.Result(), WebResult::Success);
  EXPECT_EQ(ok.Text().size(), 300000u);
}

TEST_F(WebRequestTest, MultipartAndPut) {
  LocalServer server;
  WebForm form;
  form.AddField("title", "그림 1");
  // The length is given because the data contains a zero byte; without it the string would end
  // after 4 bytes instead of 7. The server's echo of 7 shows the zero survived the upload.
  form.AddBinaryData("picture", std::string("\x89PNG\0\1\2", 7), "drawing.png", "image/png");
  WebRequest mp = WebRequest::Post(server.Url("/multipart"), form).Send();
  // Sent before the first one is awaited, so two requests are under way together.
  WebRequest put = WebRequest::Put(server.Url("/put"), "payload", "text/plain").Send();
  ASSERT_TRUE(Await(mp));
  ASSERT_TRUE(Await(put));
  EXPECT_EQ(mp.Text(), "그림 1|drawing.png|image/png|7");
  EXPECT_EQ(put.Text(), "PUT:payload");
}

// Records what co_await yields inside a routine. Starting at InProgress, the field also reveals a
// routine that was never resumed.
class Poster : public Behaviour {
 public:
  WebResult seen = WebResult::InProgress;
  Routine Run(WebRequest r) {
    seen = co_await r;
  }
};

// Takes the address by value so it lives in the coroutine's frame; a reference could outlive the
// temporary string the caller passes. The body is returned whatever the result was.
Task<std::string> FetchText(std::string url) {
  WebRequest r = WebRequest::Get(std::move(url)).Send();
  co_await r;
  co_return r.Text();
}

TEST_F(WebRequestTest, RoutinesAndTasksAwaitRequests) {
  LocalServer server;
  auto* poster = World::CreateObject("poster")->AddComponent<Poster>();
  WebRequest r = WebRequest::Get(server.Url("/status/500")).Send();
  poster->StartRoutine(poster->Run(r));
  Task<std::string> task = FetchText(server.Url("/status/200"));
  ASSERT_TRUE(Await(r));
  // The frames stepped for r also move the task along, but nothing says which ends first, so the
  // task gets a deadline of its own.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!task.IsDone() && std::chrono::steady_clock::now() < deadline) {
    World::Step(0.016f);
    WebRequests::Poll(5);
  }
  // Await polls after stepping, so r can become done with no frame left for the waiting routine;
  // this one lets it resume before its result is read.
  World::Step(0.016f);
  EXPECT_EQ(poster->seen, WebResult::ProtocolError);
  ASSERT_TRUE(task.IsDone());
  EXPECT_EQ(task.Result(), "status body");
}

TEST_F(WebRequestTest, SelfSignedCertificateIsRefused) {
  // The process id keeps parallel test runs from overwriting each other's key and certificate.
  const fs::path dir = fs::temp_directory_path() / ("mb_tls_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
  // The certificate names the address as a subjectAltName, so that once it is trusted the host
  // check passes as well. -nodes leaves the key without a passphrase, which the server could not
  // answer.
  const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
                          "-addext subjectAltName=IP:127.0.0.1 -keyout " + key + " -out " + cert + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  {
    // The inner scope stops the server before the directory with its files is removed.
    LocalServer server(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str()));
    WebRequest refused = WebRequest::Get(server.Url("https", "/status/200")).Send();
    ASSERT_TRUE(Await(refused));
    EXPECT_EQ(refused.Result(), WebResult::ConnectionError);
    EXPECT_TRUE(refused.Text().empty());

    // The same server is fine once its certificate is a trusted authority: the refusal above
    // came from the certificate check, not from a broken server.
    WebRequests::SetCaFile(cert);
    WebRequest trusted = WebRequest::Get(server.Url("https", "/status/200")).Send();
    ASSERT_TRUE(Await(trusted));
    EXPECT_EQ(trusted.Result(), WebResult::Success) << trusted.Error();
  }
  fs::remove_all(dir);
}

// Scheme and host compare without regard to case, and a missing port equals the scheme's default,
// so https with :443 is the same origin. Path and query play no part, and an unparsable target
// never matches.
TEST(RedirectRule, SameSchemeHostAndPortOnly) {
  struct Case {
    const char* from;
    const char* to;
    bool same;
  } cases[] = {
      {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/b?c=d", true},
      {"https://school.example/api/x", "HTTPS://School.Example:443/api/y", true},
      {"https://school.example/api/x", "http://school.example/api/x", false},  // never down to plain http
      {"http://127.0.0.1:8080/a", "https://127.0.0.1:8080/a", false},
      {"http://127.0.0.1:8080/a", "http://127.0.0.1:8081/a", false},
      {"http://127.0.0.1:8080/a", "http://127.0.0.2:8080/a", false},
      {"http://127.0.0.1:8080/a", "http://evil.invalid:8080/a", false},
      {"http://127.0.0.1:8080/a", "not a url", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSameOrigin(c.from, c.to), c.same) << c.from << " -> " << c.to;
}

// Two servers on one address differ only in port, which is enough to make them different origins.
// A redirect that is not followed is reported as the 307 itself with ProtocolError.
TEST_F(WebRequestTest, RedirectsAreFollowedOnlyWhenAskedAndOnlyToTheSameOrigin) {
  LocalServer server;
  LocalServer other;
  auto redirectTo = [&](const std::string& target, int code) {
    // The target travels inside another address's query, so it is encoded to keep its own special
    // characters from being read as part of the outer one.
    return server.Url("/redirect?code=" + std::to_string(code) + "&to=" + httplib::detail::encode_query_param(target));
  };
  WebForm form;
  form.AddField("name", "kid");
  form.AddField("grade", "pw");
  struct Case {
    const char* name;
    std::string target;
    bool follow;
    WebResult result;
  } cases[] = {
      {"same origin, not asked", server.Url("/form"), false, WebResult::ProtocolError},
      {"another port of the same host", other.Url("/form"), true, WebResult::ProtocolError},
      {"a host that resolves nowhere", "http://nowhere.invalid/form", true, WebResult::ProtocolError},
      {"no location at all", "", true, WebResult::ProtocolError},
  };
  for (auto& c : cases) {
    WebRequest r = WebRequest::Post(redirectTo(c.target, 307), form).SetFollowRedirects(c.follow).Send();
    ASSERT_TRUE(Await(r)) << c.name;
    EXPECT_EQ(r.Result(), c.result) << c.name << ": " << r.Error();
    EXPECT_EQ(r.ResponseCode(), 307) << c.name;
  }
  // Nothing was posted again anywhere.
  EXPECT_EQ(server.formPosts.load(), 0);
  EXPECT_EQ(other.formPosts.load(), 0);

  // Asked for, a redirect to the same origin posts the same form again (307) ...
  WebRequest same = WebRequest::Post(redirectTo(server.Url("/form"), 307), form).SetFollowRedirects(true).Send();
  ASSERT_TRUE(Await(same));
  EXPECT_EQ(same.Result(), WebResult::Success) << same.Error();
  EXPECT_EQ(same.Text(), form.UrlEncoded() + "\nkid|pw|application/x-www-form-urlencoded");
  // Exactly one: the first post went to /redirect, which does not count, and the repeat went to
  // /form.
  EXPECT_EQ(server.formPosts.load(), 1);
  // ... and a 303 fetches the new location instead.
  WebRequest seeOther = WebRequest::Post(redirectTo(server.Url("/status/200"), 303), form).SetFollowRedirects(true).Send();
  // /status is registered for GET only, so receiving its body proves the method changed from POST.
  ASSERT_TRUE(Await(seeOther));
  EXPECT_EQ(seeOther.Result(), WebResult::Success) << seeOther.Error();
  EXPECT_EQ(seeOther.Text(), "status body");
  // A loop of redirects ends after a bounded number of them.
  WebRequest looping = WebRequest::Get(server.Url("/loop")).SetFollowRedirects(true).Send();
  ASSERT_TRUE(Await(looping));
  // Only the outcome is fixed, not the number of hops; that Await returned true shows the chain
  // ended within its 10 seconds.
  EXPECT_NE(looping.Result(), WebResult::Success);
}

}  // namespace
