// The web client, the web-message layers and the listener against real servers on 127.0.0.1.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include <boost/describe.hpp>

#include "framework/net/k_engine_web_request.h"
#include "framework/net/k_http_transport.h"
#include "framework/net/k_web_base.h"
#include "framework/net/k_web_client.h"
#include "framework/net/k_web_listener.h"
#include "framework/net/k_web_request.h"
#include "tests/framework/support/frame_helpers.h"

namespace Kavo::Test {

// The default of 0 lets a parsed 1 be told from a value that was never filled in.
struct Point {
  int x = 0;
};
BOOST_DESCRIBE_STRUCT(Point, (), (x))

// A loopback server with the answers the tests need; it records what it received.
class TestServer {
 public:
  // Registers all routes before listening, then binds, starts the server thread and waits until it
  // runs, so a test can send requests as soon as the constructor returns.
  TestServer() {
    _http.Get("/ok", [this](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      res.set_content("hello", "text/plain");
    });
    _http.Get("/missing", [this](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      res.status = 404;
      res.set_content("nope", "text/plain");
    });
    // Far above the 1000-byte limit that the size test sets.
    _http.Get("/big", [](const httplib::Request&, httplib::Response& res) { res.set_content(std::string(200000, 'x'), "text/plain"); });
    // Answers only once the server stops (or after a minute): a request to it ends early only
    // by its time-out or its cancellation.
    _http.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      for (int i = 0; i < 6000 && !_stopping; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      res.set_content("late", "text/plain");
    });
    // Answers with method and body, so a test can see both as they arrived. The same handler
    // serves four methods.
    auto echo = [this](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      res.set_content(req.method + ":" + req.body, "text/plain");
    };
    _http.Post("/echo", echo);
    _http.Put("/echo", echo);
    _http.Delete("/echo", echo);
    _http.Patch("/echo", echo);
    // Status 307 obliges a client that follows it to repeat the method and body. The target comes
    // from the request's "to" parameter. This route does not call Record, so redirects leave the
    // hit count alone.
    _http.Post("/moved", [](const httplib::Request& req, httplib::Response& res) {
      res.status = 307;
      res.set_header("Location", req.get_param_value("to"));
    });
    _http.Post("/upload", [this](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      res.set_content(std::to_string(req.body.size()), "text/plain");
    });
    _http.Post("/upload-fail", [this](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      res.status = 500;
    });
    // The web-message form is a JSON array with a result text first and the data after it. The
    // POST answer below has only the result text.
    _http.Get("/api/point", [this](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      res.set_content(R"(["", {"x": 1}])", "application/json");
    });
    _http.Post("/api/point", [this](const httplib::Request& req, httplib::Response& res) {
      Record(req);
      res.set_content(R"(["Exists"])", "application/json");
    });
    // Idle kept-alive connections would hold the server's stop for the whole default time-out.
    _http.set_keep_alive_timeout(1);
    // The system chooses a free port, known before the thread starts, so Url works from then on
    // and several servers can run side by side.
    _port = _http.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _http.listen_after_bind(); });
    while (!_http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TestServer() {
    // The flag comes first: it releases a waiting /slow handler, which would otherwise hold up the
    // shutdown. The join has to come before the members used by the handlers are destroyed.
    _stopping = true;
    _http.stop();
    _thread.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(_port) + path; }
  int Hits() const { return _hits; }
  // Returns a copy taken under the lock, because a handler thread may replace the stored request
  // at any time.
  httplib::Request Last() {
    std::lock_guard lock(_mutex);
    return _last;
  }

 private:
  // Handlers call this before they fill in the answer, so once a test has its response the hit
  // count and the last request are up to date.
  void Record(const httplib::Request& req) {
    std::lock_guard lock(_mutex);
    ++_hits;
    _last = req;
  }
  httplib::Server _http;
  std::thread _thread;
  int _port = 0;
  std::atomic<int> _hits{0};
  std::atomic<bool> _stopping{false};
  std::mutex _mutex;
  httplib::Request _last;
};

// A port on which nothing listens: bound once and released.
int ClosedPort() {
  // Port 0 in the zeroed address asks the kernel for a free port, and getsockname reads which one
  // it gave. The number is in network byte order, hence ntohs.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

// The members are built before SetUp runs, so each test has its own running server and a log that
// covers it from the start.
class NetTest : public FrameworkFixture {
 protected:
  TestServer server;
  Engine::LogCapture log;
};

TEST_F(NetTest, SharedClientAnswersAndFailures) {
  auto ok = AwaitTask(KWebClient::GetAsync(server.Url("/ok")));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->StatusCode, 200);
  EXPECT_EQ(ok->Body, "hello");
  // Every request of the shared client carries the default content-type header.
  EXPECT_EQ(server.Last().get_header_value("Content_Type"), "application/json");

  // A status other than success is treated as a failure: the response form gives null and the
  // string form gives "".
  EXPECT_EQ(AwaitTask(KWebClient::GetAsync(server.Url("/missing"))), nullptr);
  EXPECT_TRUE(log.Contains("GetAsync : Retry..?"));
  EXPECT_EQ(AwaitTask(KWebClient::GetStringAsync(server.Url("/missing"))), "");

  const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x";
  // The task is kept in a variable so that IsFaulted can be asked afterwards. A refused connection
  // ends as a logged null and does not fault the task.
  auto post = KWebClient::PostAsync(refused, KHttpContent::Text("a"));
  EXPECT_EQ(AwaitTask(post), nullptr);
  EXPECT_FALSE(post.IsFaulted());
  EXPECT_TRUE(log.Contains("PostAsync : Retry..?"));
  EXPECT_TRUE(log.Contains("KHttpRequestException"));
}

TEST_F(NetTest, RedirectsAreFollowedOnlyWhenAskedAndOnlyToTheSameOrigin) {
  // A second server on another port is another origin, although the host is the same.
  TestServer other;
  auto post = [&](const std::string& target, bool follow) {
    auto t = std::make_shared<KHttpTransfer>();
    t->method = "POST";
    // The target is a URL inside a query string and has to be encoded, or its own special
    // characters could be read as part of the outer URL.
    t->url = server.Url("/moved?to=" + httplib::detail::encode_query_param(target));
    t->body = "secret";
    t->hasBody = true;
    t->followRedirects = follow;
    return AwaitTask(KHttpTransport::Perform(t));
  };
  auto notAsked = post(server.Url("/echo"), false);
  // At transport level, ok means that an answer arrived, whatever its status, so an unfollowed 307
  // is still ok.
  ASSERT_TRUE(notAsked && notAsked->ok);
  EXPECT_EQ(notAsked->response.StatusCode, 307);
  // The second host can never resolve, since .invalid is a reserved name. Trying to follow it
  // would fail, so getting the 307 back shows that no attempt decided the outcome.
  for (const std::string& target : {other.Url("/echo"), std::string("http://nowhere.invalid/echo")}) {
    auto refused = post(target, true);
    ASSERT_TRUE(refused && refused->ok) << target;
    EXPECT_EQ(refused->response.StatusCode, 307) << target;
  }
  // /moved itself is not counted, so any hit here would mean that the body had been sent on to a
  // target.
  EXPECT_EQ(server.Hits(), 0);
  EXPECT_EQ(other.Hits(), 0);
  auto followed = post(server.Url("/echo"), true);
  ASSERT_TRUE(followed && followed->ok);
  EXPECT_EQ(followed->response.StatusCode, 200);
  // The method and the body both survive the followed redirect.
  EXPECT_EQ(followed->response.Body, "POST:secret");
}

TEST_F(NetTest, BodyFormsAndMethods) {
  EXPECT_EQ(AwaitTask(KWebClient::PostStringAsync(server.Url("/echo"), KHttpContent::Text("p"))), "POST:p");
  EXPECT_EQ(AwaitTask(KWebClient::PutStringAsync(server.Url("/echo"), KHttpContent::Text("u"))), "PUT:u");
  EXPECT_EQ(AwaitTask(KWebClient::DeleteStringAsync(server.Url("/echo"))), "DELETE:");
  auto bytes = AwaitTask(KWebClient::GetByteArrayAsync(server.Url("/ok")));
  ASSERT_TRUE(bytes);
  // The body is fetched as raw bytes here and as a stream below; a failed request gives a null
  // stream, not an empty one.
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "hello");
  auto stream = AwaitTask(KWebClient::GetStreamAsync(server.Url("/ok")));
  ASSERT_TRUE(stream);
  std::string word;
  *stream >> word;
  EXPECT_EQ(word, "hello");
  EXPECT_EQ(AwaitTask(KWebClient::GetStreamAsync(server.Url("/missing"))), nullptr);

  // PATCH sends nothing and answers empty after a frame.
  const int before = server.Hits();
  auto patch = KWebClient::PatchStringAsync(server.Url("/echo"), KHttpContent::Text("x"));
  EXPECT_FALSE(patch.IsDone());
  EXPECT_EQ(AwaitTask(patch), "");
  // The unchanged hit count proves that nothing went out, since /echo does accept PATCH.
  EXPECT_EQ(server.Hits(), before);

  auto first = KHttpContent::Text("v1");
  first->SetFormName("a");
  auto second = KHttpContent::Bytes({'v', '2'});
  // The second argument is the file name that the server sees for this part; the first part is
  // sent without one.
  second->SetFormName("b", "b.bin");
  AwaitTask(KWebClient::PostStringAsync(server.Url("/echo"), KWebClient::MakeMultiformContent({first, second})));
  EXPECT_EQ(server.Last().get_file_value("a").content, "v1");
  EXPECT_EQ(server.Last().get_file_value("b").content, "v2");
  EXPECT_EQ(server.Last().get_file_value("b").filename, "b.bin");
  EXPECT_NE(server.Last().get_header_value("Content-Type").find("multipart/form-data"), std::string::npos);
}

TEST_F(NetTest, DefaultHeadersCanBeReplacedAndRemoved) {
  KWebClient::SetDefaultHeader("X-Grade", "3");
  // Add puts a second value beside the first, so the header is sent twice.
  KWebClient::AddDefaultHeader("X-Grade", "4");
  AwaitTask(KWebClient::GetAsync(server.Url("/ok")));
  EXPECT_EQ(server.Last().get_header_value_count("X-Grade"), 2u);
  // Only the name counts in a removal: the given value matches neither "3" nor "4", yet both are
  // gone afterwards.
  KWebClient::RemoveDefaultHeader("X-Grade", "ignored");
  KWebClient::RemoveDefaultHeader(KWebClient::CONTENT_TYPE, "");
  AwaitTask(KWebClient::GetAsync(server.Url("/ok")));
  EXPECT_FALSE(server.Last().has_header("X-Grade"));
  EXPECT_FALSE(server.Last().has_header("Content_Type"));
}

TEST_F(NetTest, OversizedSlowAndCancelledAnswersEndAsFailures) {
  // The configuration is shared by all requests of the client, so each limit is raised again
  // before the next part. Otherwise the 0.3 second time-out could end the request that is meant to
  // end by cancellation.
  KWebClient::Config().MaxResponseBytes = 1000;
  EXPECT_EQ(AwaitTask(KWebClient::GetAsync(server.Url("/big"))), nullptr);
  EXPECT_TRUE(log.Contains("larger than the limit"));
  KWebClient::Config().MaxResponseBytes = 1u << 20;

  KWebClient::Config().TimeoutSeconds = 0.3;
  EXPECT_EQ(AwaitTask(KWebClient::GetAsync(server.Url("/slow")), 20000), nullptr);
  KWebClient::Config().TimeoutSeconds = 100;

  KCancellationToken cancel;
  auto slow = KWebClient::GetStringAsync(server.Url("/slow"), cancel);
  // A few frames let the request get under way, so that the cancel meets a running transfer.
  StepFrames(3);
  cancel.Cancel();
  EXPECT_EQ(AwaitTask(slow, 20000), "");
  EXPECT_TRUE(log.Contains("cancelled"));

  // A long poll waits as long as the server likes, passes failures on, and can be cancelled.
  EXPECT_EQ(AwaitTask(KWebClient::LongPollingAsync(server.Url("/ok"))), "hello");
  KCancellationToken stopPoll;
  auto poll = KWebClient::LongPollingAsync(server.Url("/slow"), stopPoll);
  StepFrames(3);
  stopPoll.Cancel();
  // Steps until the task is done without asking for its result, because Result throws the stored
  // failure.
  EXPECT_TRUE(StepUntil([&] { return poll.IsDone(); }, 20000));
  EXPECT_TRUE(poll.IsFaulted());
  EXPECT_THROW(poll.Result(), KHttpRequestException);
}

TEST_F(NetTest, UploadsStreamInChunksAndSucceedOnlyOn2xx) {
  std::vector<std::int64_t> progress;
  auto onProgress = [&](std::int64_t sent, std::int64_t total, int) { progress.push_back(sent); };
  // This is 2.5 times 1048576 bytes, so the upload is cut into two full chunks and a last one of
  // 524288.
  std::vector<std::uint8_t> data(2621440, 7);
  EXPECT_TRUE(AwaitTask(KWebClient::BinaryUpload(server.Url("/upload"), "application/octet-stream", data, onProgress)));
  EXPECT_EQ(KWebClient::LastUploadChunks(), (std::vector<std::size_t>{1048576, 1048576, 524288}));
  EXPECT_EQ(server.Last().body.size(), data.size());
  EXPECT_EQ(server.Last().get_header_value("Content_Type"), "application/octet-stream");
  EXPECT_TRUE(log.Contains("BinaryUpload Complate"));

  // An empty upload is still sent and succeeds, but records no chunks; the list of the earlier
  // upload must not remain.
  EXPECT_TRUE(AwaitTask(KWebClient::BinaryUpload(server.Url("/upload"), "application/octet-stream", {}, onProgress)));
  EXPECT_TRUE(KWebClient::LastUploadChunks().empty());

  const int before = server.Hits();
  log.Clear();
  // The 2 is the number of retries after the first attempt, which makes three requests, each with
  // its own failure line in the log.
  EXPECT_FALSE(AwaitTask(KWebClient::BinaryUpload(server.Url("/upload-fail"), "a/b", {1, 2, 3}, 2, onProgress)));
  EXPECT_EQ(server.Hits() - before, 3);
  int fails = 0;
  // The comparison adds 1 for each matching line and 0 for the others.
  for (const auto& l : log.Lines()) fails += l.text.find("BinaryUpload Fail : ") != std::string::npos;
  EXPECT_EQ(fails, 3);
}

// A server with a self-signed certificate: the client refuses it (certificates are always
// checked), and the failure is a logged null, not a fault.
TEST_F(NetTest, UnverifiableCertificateIsRefused) {
  const std::string dir = ::testing::TempDir();
  const std::string key = dir + "/kavo-self.key", cert = dir + "/kavo-self.crt";
  // Needs the openssl command on the machine. The -nodes option leaves the key without a
  // passphrase, so the server can load it unattended.
  const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 1 -keyout " + key +
                           " -out " + cert + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  httplib::SSLServer tls(cert.c_str(), key.c_str());
  tls.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
  const int port = tls.bind_to_any_port("127.0.0.1");
  std::thread t([&] { tls.listen_after_bind(); });
  while (!tls.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto answer = KWebClient::GetStringAsync("https://127.0.0.1:" + std::to_string(port) + "/ok");
  EXPECT_EQ(AwaitTask(answer), "");
  EXPECT_FALSE(answer.IsFaulted());
  EXPECT_TRUE(log.Contains("GetAsync : Retry..?"));
  // The stop makes listen_after_bind return; without it the join would wait forever.
  tls.stop();
  t.join();
}

TEST(WebBase, MakeUrlAndParseAnswers) {
  struct UrlCase {
    std::vector<std::string> segments;
    std::string url;
  };
  // Segments are taken as name and value pairs. Values are percent-encoded byte by byte in UTF-8,
  // and & and = become %26 and %3D, so a value cannot begin a parameter of its own.
  const UrlCase urls[] = {
      {{}, "B/m"},
      {{"k", "v"}, "B/m?k=v"},
      {{"a", "1", "b", "2"}, "B/m?a=1&b=2"},
      {{"name", "김 하늘&x=1"}, "B/m?name=%EA%B9%80%20%ED%95%98%EB%8A%98%26x%3D1"},
  };
  for (const auto& c : urls) EXPECT_EQ(KWebBase::MakeUrl("B", "m", c.segments), c.url);
  // An odd number of segments leaves a name without a value and throws.
  EXPECT_THROW(KWebBase::MakeUrl("B", "m", {"odd"}), std::invalid_argument);

  auto ok = KWebBase::ParseWebResponse<Point>(R"(["", {"x": 1}])");
  EXPECT_EQ(ok.Result, "");
  ASSERT_TRUE(ok.Data);
  EXPECT_EQ(ok.Data->x, 1);
  auto exists = KWebBase::ParseWebResponse<Point>(R"(["Exists"])");
  EXPECT_EQ(exists.Result, "Exists");
  EXPECT_FALSE(exists.Data);
  // Any malformed answer gives a non-empty error text and no data. In the last case the answer's
  // own result is "", the mark of success, but the data does not fit Point, so an error text takes
  // its place.
  for (const char* bad : {"", "{}", "[]", "not json", R"(["", {"x": "text"}])"}) {
    auto r = KWebBase::ParseWebResponse<Point>(bad);
    EXPECT_TRUE(r.Result && !r.Result->empty()) << bad;
    EXPECT_FALSE(r.Data) << bad;
  }
  // The untyped form tells two cases apart: a first element that is not a string gives no value,
  // while an empty array throws.
  EXPECT_EQ(KWebBase::ParseWebResponse(R"([5])"), std::nullopt);
  EXPECT_THROW(KWebBase::ParseWebResponse("[]"), std::runtime_error);
}

TEST_F(NetTest, WebMessagesThroughBothLayers) {
  KWebBase::SetBaseUrl(server.Url("/api"));
  // For Get the segments become the query string, which the server reads back below as a = 1.
  auto typed = AwaitTask(KWebRequest::SendWebMessage<Point>(eWebRequestMethod::Get, "point", {"a", "1"}));
  EXPECT_EQ(typed.Result, "");
  ASSERT_TRUE(typed.Data);
  EXPECT_EQ(typed.Data->x, 1);
  EXPECT_EQ(server.Last().get_param_value("a"), "1");
  // An object given with Post travels as a JSON body.
  EXPECT_EQ(AwaitTask(KWebRequest::SendWebMessage(eWebRequestMethod::Post, "point", Point{3})), "Exists");
  EXPECT_EQ(server.Last().body, R"({"x":3})");
  // Segments are not accepted with Post, and the caller learns this from the result text
  // "WrongUse", not from an exception.
  EXPECT_EQ(AwaitTask(KWebRequest::SendWebMessage(eWebRequestMethod::Post, "point", KWebRequest::Segments{"a", "1"})),
            "WrongUse");

  auto engineTyped = AwaitTask(KEngineWebRequest::SendWebMessage<Point>(eWebRequestMethod::Get, "point", std::vector<std::string>{}));
  ASSERT_TRUE(engineTyped.Data);
  EXPECT_EQ(engineTyped.Data->x, 1);
  // A map is sent as form fields, which the server reads as parameters and not as JSON.
  std::map<std::string, std::string> form{{"grade", "3"}};
  EXPECT_EQ(AwaitTask(KEngineWebRequest::SendWebMessage(eWebRequestMethod::Post, "point", KEngineWebRequest::Data(form))),
            "Exists");
  EXPECT_EQ(server.Last().get_param_value("grade"), "3");
  const int before = server.Hits();
  // Delete is not sent by this layer: the answer is empty and the hit count stays the same.
  EXPECT_EQ(AwaitTask(KEngineWebRequest::SendWebMessageText(eWebRequestMethod::Delete, "point", std::vector<std::string>{})), "");
  EXPECT_EQ(server.Hits(), before);

  KWebBase::SetBaseUrl("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/api");
  EXPECT_EQ(AwaitTask(KEngineWebRequest::SendWebMessageText(eWebRequestMethod::Get, "point", std::vector<std::string>{})), "");
  // The count covers the whole test, so the refused connection logs exactly one error and none of
  // the calls above may log any.
  EXPECT_EQ(log.Count(Engine::LogLevel::Error), 1);
}

// ---- listener -----------------------------------------------------------------------------

class NotFoundListener : public KWebListener {
 protected:
  // The handlers return the HTTP status, and the listener builds the answer from it. Get is a
  // plain function, while Post is a task and may therefore wait.
  int ReadDataGet(KListenerContext& ctx) override { return ctx.Request.Path == "/here" ? 200 : 404; }
  Engine::Task<int> ReadDataPost(KListenerContext& ctx) override { co_return ctx.Request.Body == "make" ? 201 : 400; }
};

// Runs curl through the shell, so arguments with spaces or special characters need quotes. It
// gives up after five seconds, and the result is whatever curl printed, or "" if it could not be
// started.
std::string Curl(const std::string& args) {
  std::string out;
  FILE* p = popen(("curl -s -m 5 " + args + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

TEST_F(NetTest, ListenerAnswersWithTheStatusName) {
  KWebListener base;
  // Port 0 lets the system choose a port, so the URL has to be built from Port() after the start.
  ASSERT_TRUE(base.StartHttpListener(0));
  const std::string url = "http://127.0.0.1:" + std::to_string(base.Port());
  // A real client first: status, body and length.
  EXPECT_EQ(Curl("-i " + url + "/any/path").find("HTTP/1.1 200 OK") != std::string::npos, true);
  EXPECT_EQ(Curl(url + "/any"), "OK");
  // The body is the status name "OK", two bytes long.
  EXPECT_NE(Curl("-i " + url + "/").find("Content-Length: 2"), std::string::npos);
  EXPECT_EQ(AwaitTask(KWebClient::PostStringAsync(url + "/p", KHttpContent::Text("x"))), "OK");

  NotFoundListener derived;
  ASSERT_TRUE(derived.StartHttpListener(0));
  const std::string durl = "http://127.0.0.1:" + std::to_string(derived.Port());
  // The -w option prints the status code after the body, so one string checks both.
  EXPECT_EQ(Curl("-w ' %{http_code}' " + durl + "/elsewhere"), "NotFound 404");
  EXPECT_EQ(Curl("-w ' %{http_code}' " + durl + "/here"), "OK 200");
  // With -d curl sends a POST, whose body "make" leads to 201.
  EXPECT_EQ(Curl("-w ' %{http_code}' -d make " + durl + "/x"), "Created 201");

  // Oversized bodies are refused before any handler runs.
  derived.Stop();
  // The limit is changed while the listener is stopped. The restart may get another port, so the
  // URL is built again.
  derived.Config.MaxBodyBytes = 100;
  ASSERT_TRUE(derived.StartHttpListener(0));
  const std::string small = "http://127.0.0.1:" + std::to_string(derived.Port());
  const std::string bigFile = ::testing::TempDir() + "/kavo-listener-body.bin";
  // The temporary stream closes at the end of this statement, so the file is complete before curl
  // reads it. Its 5000 bytes are well above the limit of 100.
  std::ofstream(bigFile) << std::string(5000, 'b');
  EXPECT_EQ(Curl("-o /dev/null -w '%{http_code}' --data-binary @" + bigFile + " " + small + "/x"), "413");

  // A port that is taken: three lines and false.
  KWebListener second;
  log.Clear();
  // The first listener still holds this port, so the second start has to fail.
  EXPECT_FALSE(second.StartHttpListener(base.Port()));
  EXPECT_TRUE(log.Contains("Server Start Fail."));
  EXPECT_TRUE(log.Contains("Please check administrator rights or port numbers."));

  base.Stop();
  EXPECT_FALSE(base.IsListening());
  // Curl prints 000 when it received no HTTP answer at all, which shows that the port is closed.
  EXPECT_EQ(Curl("-w '%{http_code}' " + url + "/any"), "000");
}

TEST(WebListener, BindsToLoopbackUnlessAskedOtherwise) {
  KWebListener l;
  // The {0} in the prefix stands for the port number.
  EXPECT_EQ(l.Config.Prefix, "http://127.0.0.1:{0}/");
  ASSERT_TRUE(l.StartHttpListener(0));
  // Asking for every address opens the same port on the wildcard address, which fails while the
  // loopback listener holds it only if it is the same address; a listener on "*" starts separately.
  KWebListener any;
  // The prefix has to be changed before the start, which is when the address is bound.
  any.Config.Prefix = "http://*:{0}/";
  ASSERT_TRUE(any.StartHttpListener(0));
  EXPECT_EQ(KWebListener::StatusName(404), "NotFound");
  // A code without a known name is given back as its number.
  EXPECT_EQ(KWebListener::StatusName(299), "299");
}

}  // namespace Kavo::Test
