/*
 * Sends HTTP requests through KHttpTransport and turns the outcome into a response, a body or a
 * bool. The verb calls except PATCH go through Send, which builds a transfer from the shared
 * defaults, awaits it and yields null on failure; the body-level calls wrap a verb call in
 * ReadBody, which converts the body and then moves to the main thread. Uploads and long polls
 * await their own transfers. Default headers, limits and the last upload's chunk sizes live in one
 * ClientState, whose mutex is never held across a co_await.
 */
#include "framework/net/k_web_client.h"

#include <algorithm>
#include <random>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/main_thread.h"
#include "framework/core/k_framework_state.h"
#include "framework/core/k_logger.h"
#include "framework/core/k_main_thread.h"
#include "framework/net/k_http_transport.h"

namespace Kavo {
namespace {

struct ClientState {
  std::mutex mutex;
  // A list rather than a map, so one header name can occur several times, as AddDefaultHeader
  // allows.
  KHeaderList defaults{{KWebClient::CONTENT_TYPE, "application/json"}};
  KWebClient::Settings settings;
  // Overwritten after each finished upload attempt, so after retries it describes the latest one.
  std::vector<std::size_t> lastChunks;
};

// The first use creates the state and registers KWebClient::Reset once; later calls only return
// the reference.
ClientState& State() {
  static ClientState s_state;
  static const bool s_registered = [] {
    KFrameworkState::AddReset([] { KWebClient::Reset(); });
    return true;
  }();
  (void)s_registered;
  return s_state;
}

// Converts seconds to whole milliseconds and cuts off the rest: 1.5 gives 1500. Zero and negative
// values both give 0, which is what the default LongPollTimeoutSeconds passes to the transfer.
long Millis(double seconds) { return seconds > 0 ? static_cast<long>(seconds * 1000.0) : 0L; }

// Resumes on the main thread in the next drain of its queue (about one frame later).
struct NextMainThreadDrain {
  // False forces a suspension even when the caller is already on the main thread, so the wait is
  // never skipped.
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const { Engine::MainThread::Post([h] { h.resume(); }); }
  void await_resume() const noexcept {}
};

// Builds a transfer with its own copies of headers and limits, so a later change of the defaults
// does not reach a request that is already built.
std::shared_ptr<KHttpTransfer> MakeTransfer(const char* method, std::string url, const KHttpContentPtr& content,
                                            const KCancellationToken& cancel) {
  auto t = std::make_shared<KHttpTransfer>();
  t->method = method;
  t->url = std::move(url);
  t->cancel = cancel;
  {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    t->headers = s.defaults;
    t->timeoutMs = Millis(s.settings.TimeoutSeconds);
    t->connectTimeoutMs = Millis(s.settings.ConnectTimeoutSeconds);
    t->maxResponseBytes = s.settings.MaxResponseBytes;
  }
  // Content headers are appended after the defaults, not merged with them, so a name present in
  // both is listed twice. Null content leaves the body fields untouched, as for GET and DELETE.
  if (content) {
    t->hasBody = true;
    t->body = content->Body;
    for (const auto& h : content->Headers) t->headers.push_back(h);
  }
  return t;
}

}  // namespace

KWebClient::Settings& KWebClient::Config() { return State().settings; }

// Also empties the chunk record. Transfers built earlier keep the values they copied.
void KWebClient::Reset() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  s.defaults = {{CONTENT_TYPE, "application/json"}};
  s.settings = Settings{};
  s.lastChunks.clear();
}

// Common path of POST, GET, PUT and DELETE. The url, content and token are taken by value because
// the coroutine may run on after its caller has returned; method and opName are bare pointers and
// must outlive the task, which the string literals passed below do.
Engine::Task<KHttpResponsePtr> KWebClient::Send(const char* method, const char* opName, std::string url,
                                                KHttpContentPtr content, KCancellationToken cancel) {
  std::shared_ptr<KHttpTransfer> t;
  // An exception here leaves t null, so the checks after the block fall through to the log line
  // and the null result.
  try {
    Engine::Task<std::shared_ptr<KHttpTransfer>> perform =
        KHttpTransport::Perform(MakeTransfer(method, std::move(url), content, cancel));
    auto awaiter = perform.operator co_await();
    t = co_await awaiter;
  } catch (const std::exception& e) {
    KLogger::Write(std::string("std::exception: ") + e.what());
  }
  // Only a 2xx response reaches the caller. A 404, for example, has ok set but still ends as null,
  // without the transport error line that a broken exchange adds.
  if (t && t->ok && t->response.IsSuccessStatusCode()) co_return std::make_shared<KHttpResponse>(std::move(t->response));
  if (t && !t->ok) KLogger::Write("KHttpRequestException: " + t->error);
  // Just a log text: nothing is sent again here.
  KLogger::Write(std::string(opName) + " : Retry..?");
  co_return nullptr;
}

Engine::Task<KHttpResponsePtr> KWebClient::PostAsync(std::string url, KHttpContentPtr content, KCancellationToken cancel) {
  return Send("POST", "PostAsync", std::move(url), std::move(content), std::move(cancel));
}
Engine::Task<KHttpResponsePtr> KWebClient::GetAsync(std::string url, KCancellationToken cancel) {
  return Send("GET", "GetAsync", std::move(url), nullptr, std::move(cancel));
}
Engine::Task<KHttpResponsePtr> KWebClient::PutAsync(std::string url, KHttpContentPtr content, KCancellationToken cancel) {
  return Send("PUT", "PutAsync", std::move(url), std::move(content), std::move(cancel));
}
Engine::Task<KHttpResponsePtr> KWebClient::DeleteAsync(std::string url, KCancellationToken cancel) {
  return Send("DELETE", "DeleteAsync", std::move(url), nullptr, std::move(cancel));
}
// The arguments are unnamed because none is used. Since the result is null, the Patch body calls
// below end with their failure value.
Engine::Task<KHttpResponsePtr> KWebClient::PatchAsync(std::string, KHttpContentPtr, KCancellationToken) {
  co_await NextMainThreadDrain{};
  co_return nullptr;
}

// ---- body level ------------------------------------------------------------------------------

namespace {
// Turns a response task into a body task. The task is taken by value so that this coroutine's
// frame keeps it alive during the wait. A null response yields none: an empty string, a null
// stream or no bytes. A text caller therefore cannot tell a failure from an empty body.
template <class Out, class Read>
Engine::Task<Out> ReadBody(Engine::Task<KHttpResponsePtr> response, Out none, Read read) {
  auto awaiter = response.operator co_await();
  KHttpResponsePtr r = co_await awaiter;
  if (!r) co_return none;
  // Converted before the switch, so that copying a large body is not left for the main thread.
  Out out = read(*r);
  WaitForMainThread toMain;
  KMainThreadAwaiter toMainAwaiter = toMain.operator co_await();
  co_await toMainAwaiter;
  co_return out;
}
// The readers take a non-const reference so that the body can be moved out instead of copied; a
// response can be read this way only once.
auto AsText = [](KHttpResponse& r) { return std::move(r.Body); };
auto AsStream = [](KHttpResponse& r) -> std::shared_ptr<std::istream> { return std::make_shared<std::istringstream>(std::move(r.Body)); };
// The bytes are copied, since a string cannot hand its storage to a vector. An empty body gives an
// optional holding an empty vector, which stays distinct from the nullopt of a failure.
auto AsBytes = [](KHttpResponse& r) -> std::optional<std::vector<std::uint8_t>> {
  return std::vector<std::uint8_t>(r.Body.begin(), r.Body.end());
};
using Bytes = std::optional<std::vector<std::uint8_t>>;
using Stream = std::shared_ptr<std::istream>;
}  // namespace

// Not a coroutine itself: it hands the request task to ReadBody and returns that coroutine's task.
// The calls below repeat the pattern with their own verb, failure value and reader.
Engine::Task<std::string> KWebClient::PostStringAsync(std::string url, KHttpContentPtr c, KCancellationToken k) {
  return ReadBody<std::string>(PostAsync(std::move(url), std::move(c), std::move(k)), std::string(), AsText);
}
Engine::Task<Stream> KWebClient::PostStreamAsync(std::string url, KHttpContentPtr c, KCancellationToken k) {
  return ReadBody<Stream>(PostAsync(std::move(url), std::move(c), std::move(k)), nullptr, AsStream);
}
Engine::Task<Bytes> KWebClient::PostBinaryAsync(std::string url, KHttpContentPtr c, KCancellationToken k) {
  return ReadBody<Bytes>(PostAsync(std::move(url), std::move(c), std::move(k)), std::nullopt, AsBytes);
}
Engine::Task<std::string> KWebClient::GetStringAsync(std::string url, KCancellationToken k) {
  return ReadBody<std::string>(GetAsync(std::move(url), std::move(k)), std::string(), AsText);
}
Engine::Task<Stream> KWebClient::GetStreamAsync(std::string url, KCancellationToken k) {
  return ReadBody<Stream>(GetAsync(std::move(url), std::move(k)), nullptr, AsStream);
}
Engine::Task<Bytes> KWebClient::GetByteArrayAsync(std::string url, KCancellationToken k) {
  return ReadBody<Bytes>(GetAsync(std::move(url), std::move(k)), std::nullopt, AsBytes);
}
Engine::Task<std::string> KWebClient::PutStringAsync(std::string url, KHttpContentPtr c, KCancellationToken k) {
  return ReadBody<std::string>(PutAsync(std::move(url), std::move(c), std::move(k)), std::string(), AsText);
}
Engine::Task<Stream> KWebClient::PutStreamAsync(std::string url, KHttpContentPtr c, KCancellationToken k) {
  return ReadBody<Stream>(PutAsync(std::move(url), std::move(c), std::move(k)), nullptr, AsStream);
}
Engine::Task<Bytes> KWebClient::PutByteArrayAsync(std::string url, KHttpContentPtr c, KCancellationToken k) {
  return ReadBody<Bytes>(PutAsync(std::move(url), std::move(c), std::move(k)), std::nullopt, AsBytes);
}
Engine::Task<std::string> KWebClient::DeleteStringAsync(std::string url, KCancellationToken k) {
  return ReadBody<std::string>(DeleteAsync(std::move(url), std::move(k)), std::string(), AsText);
}
Engine::Task<Stream> KWebClient::DeleteStreamAsync(std::string url, KCancellationToken k) {
  return ReadBody<Stream>(DeleteAsync(std::move(url), std::move(k)), nullptr, AsStream);
}
Engine::Task<Bytes> KWebClient::DeleteByteArrayAsync(std::string url, KCancellationToken k) {
  return ReadBody<Bytes>(DeleteAsync(std::move(url), std::move(k)), std::nullopt, AsBytes);
}
Engine::Task<std::string> KWebClient::PatchStringAsync(std::string url, KHttpContentPtr c, KCancellationToken k) {
  return ReadBody<std::string>(PatchAsync(std::move(url), std::move(c), std::move(k)), std::string(), AsText);
}
Engine::Task<Stream> KWebClient::PatchStreamAsync(std::string url, KHttpContentPtr c, KCancellationToken k) {
  return ReadBody<Stream>(PatchAsync(std::move(url), std::move(c), std::move(k)), nullptr, AsStream);
}
Engine::Task<Bytes> KWebClient::PatchByteArrayAsync(std::string url, KHttpContentPtr c, KCancellationToken k) {
  return ReadBody<Bytes>(PatchAsync(std::move(url), std::move(c), std::move(k)), std::nullopt, AsBytes);
}

// ---- long polling and uploads ----------------------------------------------------------------

Engine::Task<std::string> KWebClient::LongPollingAsync(std::string url, KCancellationToken cancel) {
  // Filled in directly rather than by MakeTransfer, so the shared default headers are not copied
  // in and the long-poll limits take the place of the ordinary ones.
  auto t = std::make_shared<KHttpTransfer>();
  t->url = std::move(url);
  t->cancel = cancel;
  {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    t->timeoutMs = Millis(s.settings.LongPollTimeoutSeconds);
    t->connectTimeoutMs = Millis(s.settings.ConnectTimeoutSeconds);
    t->maxResponseBytes = s.settings.MaxLongPollBytes;
  }
  Engine::Task<std::shared_ptr<KHttpTransfer>> perform = KHttpTransport::Perform(t);
  auto awaiter = perform.operator co_await();
  t = co_await awaiter;
  // Unlike Send, which logs and returns null, this throws, so the transport error reaches whoever
  // awaits the task.
  if (!t->ok) throw KHttpRequestException(t->error);
  co_return std::move(t->response.Body);
}

// One upload attempt. The data is shared and const, so repeated attempts can read the same buffer
// without copying it.
Engine::Task<bool> KWebClient::UploadOnce(std::string url, std::string content_type,
                                          std::shared_ptr<const std::vector<std::uint8_t>> data,
                                          ProgressCallback fun_progress, KCancellationToken cancel) {
  KLogger::Write("BinaryUpload Try");
  // Null content, because the bytes travel through uploadData and not through the transfer's body
  // string.
  auto t = MakeTransfer("POST", std::move(url), nullptr, cancel);
  // The upload sets its own content type in place of the shared client's default one.
  std::erase_if(t->headers, [](const auto& h) { return h.first == CONTENT_TYPE; });
  // The same value goes out under both names, the underscore one and the standard one.
  t->headers.emplace_back(CONTENT_TYPE, content_type);
  t->headers.emplace_back("Content-Type", content_type);
  t->hasBody = true;
  t->uploadData = std::move(data);
  // The handler lives for this upload only, so earlier callers never hear of later uploads.
  if (fun_progress)
    t->uploadProgress = [fun_progress](std::int64_t sent, std::int64_t total) {
      // Multiplying before dividing keeps the integer result useful: 1 MiB of 4 MiB gives 25,
      // while sent / total would stay 0 until the end. A total of 0 reports 0 percent instead of
      // dividing by zero.
      fun_progress(sent, total, total > 0 ? static_cast<int>(sent * 100 / total) : 0);
    };
  Engine::Task<std::shared_ptr<KHttpTransfer>> perform = KHttpTransport::Perform(t);
  auto awaiter = perform.operator co_await();
  t = co_await awaiter;
  {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Stored before the outcome is checked, so a failed attempt leaves its chunk sizes too.
    s.lastChunks = t->chunksWritten;
  }
  if (t->ok && t->response.IsSuccessStatusCode()) {
    KLogger::Write("BinaryUpload Complate");
    co_return true;
  }
  // ok separates the two failures: with it set, the exchange finished but the status was not 2xx;
  // without it, the transport's own error text is logged.
  const std::string why = t->ok ? "the server answered " + std::to_string(t->response.StatusCode) : t->error;
  KLogger::Write("BinaryUpload Fail : KHttpRequestException: " + why);
  co_return false;
}

Engine::Task<bool> KWebClient::BinaryUpload(std::string url, std::string content_type, std::vector<std::uint8_t> data,
                                            ProgressCallback fun_progress, KCancellationToken cancel) {
  return UploadOnce(std::move(url), std::move(content_type),
                    std::make_shared<const std::vector<std::uint8_t>>(std::move(data)), std::move(fun_progress),
                    std::move(cancel));
}

Engine::Task<bool> KWebClient::BinaryUpload(std::string url, std::string content_type, std::vector<std::uint8_t> data,
                                            int retry_count, ProgressCallback fun_progress, KCancellationToken cancel) {
  // The data is moved into shared storage once. Each attempt then copies the pointer, while url
  // and content_type are copied in full because the next attempt may need them again.
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(data));
  for (int attempt = 0;; ++attempt) {
    Engine::Task<bool> once = UploadOnce(url, content_type, shared, fun_progress, cancel);
    auto awaiter = once.operator co_await();
    if (co_await awaiter) co_return true;
    // retry_count counts repeats, not attempts: 2 allows up to three uploads, 0 or less exactly
    // one. The token is checked after a failure so that a cancelled upload is not started again.
    if (attempt >= retry_count || cancel.IsCancellationRequested()) co_return false;
  }
}

std::vector<std::size_t> KWebClient::LastUploadChunks() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  return s.lastChunks;
}

// ---- default headers and bodies --------------------------------------------------------------

void KWebClient::SetDefaultHeader(const std::string& name, const std::string& value) {
  SetDefaultHeader(name, std::vector<std::string>{value});
}
void KWebClient::SetDefaultHeader(const std::string& name, const std::vector<std::string>& values) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  // Every entry of this name goes first, compared without case, so setting "content_type" replaces
  // "Content_Type". An empty values list therefore just removes the header.
  std::erase_if(s.defaults, [&](const auto& h) { return EqualsIgnoreCase(h.first, name); });
  for (const auto& v : values) s.defaults.emplace_back(name, v);
}
void KWebClient::AddDefaultHeader(const std::string& name, const std::string& value) {
  AddDefaultHeader(name, std::vector<std::string>{value});
}
void KWebClient::AddDefaultHeader(const std::string& name, const std::vector<std::string>& values) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  // Nothing is removed, so adding a name that is already there produces a further entry.
  for (const auto& v : values) s.defaults.emplace_back(name, v);
}
// The value plays no part: all entries of the name are removed, whatever they hold.
void KWebClient::RemoveDefaultHeader(const std::string& name, const std::string&) {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  std::erase_if(s.defaults, [&](const auto& h) { return EqualsIgnoreCase(h.first, name); });
}
// Returns a copy taken under the lock; changing it does not affect the client.
KHeaderList KWebClient::DefaultHeaders() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  return s.defaults;
}

KHttpContentPtr KWebClient::MakeJsonContent(const std::map<std::string, std::string>& data) {
  nlohmann::json j = nlohmann::json::object();
  // Each value is written as a JSON string, so "1" stays "1" in quotes and never becomes a number.
  // An empty map gives "{}".
  for (const auto& [k, v] : data) j[k] = v;
  return KHttpContent::Text(j.dump(), "application/json");
}
KHttpContentPtr KWebClient::MakeStreamContent(const std::shared_ptr<std::istream>&) { return nullptr; }
KHttpContentPtr KWebClient::MakeByteArrayContent(const std::vector<std::uint8_t>&) { return nullptr; }

// Joins the parts into one multipart body. Each part is a delimiter line, its headers, a blank
// line and its body; for one part that reads --B, headers, blank line, body, --B--, with B as the
// boundary.
KHttpContentPtr KWebClient::MakeMultiformContent(const std::vector<KHttpContentPtr>& basic_contents) {
  std::random_device rd;
  std::string boundary = "----KavoFormBoundary";
  static const char* hex = "0123456789abcdef";
  // Sixteen random hex digits, 64 bits in all, make it very unlikely that the boundary also occurs
  // inside a part.
  for (int i = 0; i < 16; ++i) boundary += hex[rd() % 16];
  auto c = std::make_shared<KHttpContent>();
  for (const auto& part : basic_contents) {
    // Null parts are skipped, which covers the null results of MakeStreamContent and
    // MakeByteArrayContent.
    if (!part) continue;
    c->Body += "--" + boundary + "\r\n";
    bool hasDisposition = false;
    for (const auto& [n, v] : part->Headers) {
      if (EqualsIgnoreCase(n, "Content-Disposition")) hasDisposition = true;
      c->Body += n + ": " + v + "\r\n";
    }
    // Form parts need a disposition header, so a bare one is added when the part brings none.
    if (!hasDisposition) c->Body += "Content-Disposition: form-data\r\n";
    c->Body += "\r\n" + part->Body + "\r\n";
  }
  // The trailing "--" marks the end of the body. With no usable parts, this line is the whole
  // body.
  c->Body += "--" + boundary + "--\r\n";
  // The receiver finds the parts by this parameter, so it must be the same string as in the
  // delimiters, without their leading "--".
  c->Headers.emplace_back("Content-Type", "multipart/form-data; boundary=\"" + boundary + "\"");
  return c;
}

}  // namespace Kavo
