/*
 * Runs HTTP requests without blocking the frame. A factory fills a shared State, Send turns it
 * into a libcurl handle and lists it in the one Runner, and Drive advances all listed transfers
 * together. While data arrives, libcurl calls OnBody and OnHeader to fill the State; at the end
 * Finish settles the result, or has Redirect start the same State again on a new location. Waiters
 * run once the State is done, inside whichever call ended the request. Nothing here takes a lock,
 * so the calls belong on one thread.
 */
#include "engine/net/web_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <exception>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/net/redirects.h"

namespace Engine {

namespace {
constexpr long kDefaultTimeoutMs = 60000;
constexpr long kDefaultConnectTimeoutMs = 10000;
constexpr std::int64_t kDefaultMaxResponse = 16 * 1024 * 1024;
}  // namespace

// Everything about one request, shared by the handles, the Runner and libcurl. libcurl keeps raw
// pointers into it (the body, the error buffer, the State itself as callback data), so it must
// stay at one address and outlive the transfer; the Runner's shared_ptr sees to that when the
// caller drops its handles.
struct WebRequest::State {
  std::string url;
  std::string method = "GET";
  std::string body;
  std::string contentType;
  WebForm multipart;
  bool isMultipart = false;
  std::vector<std::pair<std::string, std::string>> requestHeaders;
  long timeoutMs = kDefaultTimeoutMs;
  long connectTimeoutMs = kDefaultConnectTimeoutMs;
  std::int64_t maxResponse = kDefaultMaxResponse;
  bool followRedirects = false;
  // Redirects followed so far, compared with kMaxRedirects in Finish.
  int redirects = 0;

  bool sent = false;
  bool done = false;
  WebResult result = WebResult::InProgress;
  long status = 0;
  std::string error;
  std::string response;
  std::map<std::string, std::string> responseHeaders;
  bool oversize = false;
  // Callbacks to run when the request ends, in the order they were added; a waiting coroutine is
  // resumed through one of these.
  std::vector<std::function<void()>> waiters;

  CURL* easy = nullptr;
  curl_mime* mime = nullptr;
  curl_slist* headerList = nullptr;
  // libcurl's detailed reason for a failure (which certificate check failed, and why).
  char curlError[CURL_ERROR_SIZE] = {};

  // Frees the libcurl objects and can be called repeatedly, since the pointers are nulled. The
  // easy handle goes first because it still refers to the mime data and the header list. A handle
  // that was added to the multi handle must be removed from it before this call.
  void Release() {
    if (easy) curl_easy_cleanup(easy);
    if (mime) curl_mime_free(mime);
    if (headerList) curl_slist_free_all(headerList);
    easy = nullptr;
    mime = nullptr;
    headerList = nullptr;
  }
  ~State() { Release(); }
};

namespace {

struct Runner {
  CURLM* multi = nullptr;
  std::vector<std::shared_ptr<WebRequest::State>> inFlight;
  std::string caFile;
};

Runner& R() {
  static Runner r;
  return r;
}

// Creates the multi handle on first use and again after Reset has destroyed it; the global set-up
// runs only once. Returns null when libcurl cannot start, which Send checks.
CURLM* Multi() {
  auto& r = R();
  if (!r.multi) {
    static bool globalInit = (curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK);
    (void)globalInit;
    r.multi = curl_multi_init();
  }
  return r.multi;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<WebRequest::State*>(user);
  const size_t n = size * count;
  // The check comes before the append, so the stored body never exceeds the cap: with a cap of 100
  // and 90 bytes held, a chunk of 10 fits and one of 11 does not.
  if (static_cast<std::int64_t>(s->response.size() + n) > s->maxResponse) {
    // Stop the transfer: an answer over the cap is an error, never a cut-off success.
    s->oversize = true;
    // Any count other than n makes libcurl end the transfer with a write error; Finish looks at
    // oversize first and so reports the real cause.
    return 0;
  }
  s->response.append(data, n);
  return n;
}

// libcurl calls this once per header line. "Content-Type:  text/html" followed by CR LF is stored
// as "content-type" with the value "text/html". Lines without a colon, such as the blank one that
// ends the headers, are skipped but still counted as consumed, as a smaller return value would
// abort the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* s = static_cast<WebRequest::State*>(user);
  const size_t n = size * count;
  std::string line(data, n);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  if (line.rfind("HTTP/", 0) == 0) {
    s->responseHeaders.clear();  // a new response (after a redirect or "100 Continue")
    return n;
  }
  const auto colon = line.find(':');
  if (colon == std::string::npos) return n;
  std::string name = line.substr(0, colon);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string value = line.substr(colon + 1);
  const auto first = value.find_first_not_of(" \t");
  value = first == std::string::npos ? "" : value.substr(first);
  s->responseHeaders[name] = value;
  return n;
}

bool Configure(WebRequest::State& s);

// Sends the request again to the redirect's location; false when the transfer could not start.
bool Redirect(WebRequest::State& s, const std::string& location) {
  // The old handle must leave the multi handle before Release destroys it. The State itself stays
  // in the Runner's list, so the next Drive carries the new transfer on.
  curl_multi_remove_handle(Multi(), s.easy);
  s.Release();
  // As browsers do: a 303, and a 301 or 302 answering a post, fetch the new location.
  if (s.status == 303 || ((s.status == 301 || s.status == 302) && s.method == "POST")) {
    // Configure chooses by isMultipart and method, so after these changes it sends neither body
    // nor form. A 307 or 308 skips this and repeats the method and body; so does a PUT answered by
    // 301 or 302.
    s.method = "GET";
    s.body.clear();
    s.isMultipart = false;
  }
  s.url = location;
  ++s.redirects;
  // Clears what the redirect answer left behind, so that its status, body and headers do not mix
  // with those of the next answer.
  s.status = 0;
  s.response.clear();
  s.responseHeaders.clear();
  s.easy = curl_easy_init();
  if (!s.easy) return false;
  Configure(s);
  return curl_multi_add_handle(Multi(), s.easy) == CURLM_OK;
}

// Ends a transfer that libcurl reports as complete. The causes are tested from the most specific
// to the least: refused redirect, oversize answer, transport error, error status. A followed
// redirect returns early, leaving the request in progress and its waiters untouched.
void Finish(const std::shared_ptr<WebRequest::State>& s, CURLcode code) {
  if (s->done) return;
  curl_easy_getinfo(s->easy, CURLINFO_RESPONSE_CODE, &s->status);
  std::string refusedRedirect;
  if (code == CURLE_OK && !s->oversize && IsRedirectStatus(s->status)) {
    char* target = nullptr;
    curl_easy_getinfo(s->easy, CURLINFO_REDIRECT_URL, &target);
    // The target string belongs to the easy handle, which Redirect destroys, so it is copied
    // first.
    const std::string location = target ? target : "";
    // The count is tested before it is raised, so redirects 1 to 5 are followed and a sixth is
    // refused. The origin is compared with the current URL, which is the previous location after
    // an earlier redirect.
    if (s->followRedirects && s->redirects < kMaxRedirects && !location.empty() && IsSameOrigin(s->url, location)) {
      if (Redirect(*s, location)) return;
      // The new transfer could not start; this code sends the request to the ConnectionError
      // branch below.
      code = CURLE_FAILED_INIT;
    } else {
      refusedRedirect = location.empty() ? "(no location)" : location;
    }
  }
  if (!refusedRedirect.empty()) {
    // An unfollowed redirect did not get the answer the request was for.
    s->result = WebResult::ProtocolError;
    s->error = "HTTP " + std::to_string(s->status) + ": a redirect to " + refusedRedirect.substr(0, 200) + " is not followed";
  } else if (s->oversize) {
    s->result = WebResult::DataProcessingError;
    s->error = "the answer is larger than " + std::to_string(s->maxResponse) + " bytes";
    s->response.clear();
  } else if (code != CURLE_OK) {
    s->result = WebResult::ConnectionError;
    // The error buffer may hold nothing for some failures; the general text for the code then
    // stands in.
    s->error = s->curlError[0] ? std::string(s->curlError) : std::string(curl_easy_strerror(code));
  } else if (s->status >= 400) {
    s->result = WebResult::ProtocolError;
    s->error = "HTTP " + std::to_string(s->status);
  } else {
    s->result = WebResult::Success;
  }
  s->done = true;
  if (s->easy) curl_multi_remove_handle(Multi(), s->easy);
  s->Release();
  // The list is moved out before anything runs, so a callback that touches this request does not
  // change the list being walked. State is already done and released here, so callbacks can read
  // the final result.
  auto waiters = std::move(s->waiters);
  s->waiters.clear();
  for (auto& w : waiters) {
    // One waiter's exception is logged and the remaining waiters still run.
    try {
      w();
    } catch (const std::exception& e) {
      Log::Error(std::string("Exception after a web request finished: ") + e.what());
    }
  }
}

// Ends a request as a ConnectionError without asking libcurl for a result. It does not remove the
// handle from the multi handle: Send calls it when the handle was never added, and Abort removes
// it beforehand.
void FailNow(const std::shared_ptr<WebRequest::State>& s, const std::string& why) {
  s->done = true;
  s->result = WebResult::ConnectionError;
  s->error = why;
  s->Release();
  auto waiters = std::move(s->waiters);
  for (auto& w : waiters) w();
}

// Sets up a fresh easy handle from the State, for the first send and again for each followed
// redirect. It expects mime and headerList to be null, as they are at the start and after Release.
bool Configure(WebRequest::State& s) {
  CURL* e = s.easy;
  curl_easy_setopt(e, CURLOPT_URL, s.url.c_str());
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // Only the web: a URL from outside input never reaches files or other protocols.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are never followed by the library: Finish follows the ones the rules allow.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  // Certificates are always checked, against the system's authorities (and an extra one, if set).
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 requires the certificate to name the host being contacted.
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!R().caFile.empty()) {
    // The school's own authority replaces the system's: a server that names it is trusted
    // for that authority alone.
    curl_easy_setopt(e, CURLOPT_CAINFO, R().caFile.c_str());
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
  }
  s.curlError[0] = '\0';
  // libcurl writes into this buffer during the transfer, hence the reset just above: a message
  // from an earlier hop must not be reported for this one.
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, s.curlError);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, s.timeoutMs);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, s.connectTimeoutMs);
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(s.maxResponse));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &s);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &s);
  curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(e, CURLOPT_USERAGENT, "Mossbrick");

  bool hasContentType = false;
  for (auto& [name, value] : s.requestHeaders) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "content-type") hasContentType = true;
    s.headerList = curl_slist_append(s.headerList, (name + ": " + value).c_str());
  }

  if (s.isMultipart) {
    s.mime = curl_mime_init(e);
    for (const auto& f : s.multipart.Fields()) {
      curl_mimepart* part = curl_mime_addpart(s.mime);
      curl_mime_name(part, f.name.c_str());
      curl_mime_data(part, f.value.data(), f.value.size());
      if (f.isFile) {
        curl_mime_filename(part, f.fileName.c_str());
        curl_mime_type(part, f.mimeType.c_str());
      }
    }
    curl_easy_setopt(e, CURLOPT_MIMEPOST, s.mime);
  } else if (s.method == "POST" || s.method == "PUT") {
    if (s.method == "PUT") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, "PUT");
    // The size is given explicitly, so a body with zero bytes in it is sent whole. POSTFIELDS does
    // not copy, so s.body must not change until the transfer is over.
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(s.body.size()));
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, s.body.data());
    // A Content-Type set by the caller through SetRequestHeader wins over the one from the
    // factory.
    if (!hasContentType && !s.contentType.empty())
      s.headerList = curl_slist_append(s.headerList, ("Content-Type: " + s.contentType).c_str());
    // No "Expect: 100-continue" round trip for small bodies.
    s.headerList = curl_slist_append(s.headerList, "Expect:");
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  }
  // Set last, once all lines are appended: the first append creates the list and so changes
  // headerList.
  if (s.headerList) curl_easy_setopt(e, CURLOPT_HTTPHEADER, s.headerList);
  return true;
}

// Advances all transfers, then settles those that have ended. Callbacks run from here and may send
// new requests, which calls Drive again from within.
void Drive() {
  auto& r = R();
  if (r.inFlight.empty() || !r.multi) return;
  int running = 0;
  curl_multi_perform(r.multi, &running);
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(r.multi, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    for (auto& s : r.inFlight) {
      if (s->easy == msg->easy_handle) {
        // A waiter run by Finish may call Send, which can reallocate inFlight and leave s
        // dangling. The copy keeps the State alive, and the break leaves the loop before the
        // changed vector is touched again.
        auto keep = s;
        Finish(keep, msg->data.result);
        break;
      }
    }
  }
  // Only finished requests leave the list; one that was just redirected is not done and stays.
  std::erase_if(r.inFlight, [](const std::shared_ptr<WebRequest::State>& s) { return s->done; });
}

class WebService : public EngineService {
 public:
  void OnPhase(FramePhase phase) override {
    if (phase == FramePhase::WebRequests) WebRequests::Update();
  }
  void Reset() override { WebRequests::Reset(); }
  void OnQuit() override { WebRequests::Reset(); }
};

// Its global instance registers the service with World during static initialization, so no other
// code has to.
struct ServiceInstaller {
  ServiceInstaller() {
    static WebService* service = new WebService();
    World::AddService(service);
  }
} s_installer;

std::shared_ptr<WebRequest::State> NewState(std::string url, std::string method) {
  auto s = std::make_shared<WebRequest::State>();
  s->url = std::move(url);
  s->method = std::move(method);
  return s;
}

}  // namespace

const char* WebResultName(WebResult r) {
  switch (r) {
    case WebResult::InProgress: return "InProgress";
    case WebResult::Success: return "Success";
    case WebResult::ConnectionError: return "ConnectionError";
    case WebResult::ProtocolError: return "ProtocolError";
    case WebResult::DataProcessingError: return "DataProcessingError";
  }
  // Reached only by a value that is none of the enumerators.
  return "?";
}

WebRequest WebRequest::Get(std::string url) { return WebRequest(NewState(std::move(url), "GET")); }

WebRequest WebRequest::Post(std::string url, const WebForm& form) {
  if (form.HasFiles()) return PostMultipart(std::move(url), form);
  auto s = NewState(std::move(url), "POST");
  s->body = form.UrlEncoded();
  s->contentType = "application/x-www-form-urlencoded";
  return WebRequest(s);
}

WebRequest WebRequest::PostMultipart(std::string url, const WebForm& form) {
  auto s = NewState(std::move(url), "POST");
  s->multipart = form;
  s->isMultipart = true;
  return WebRequest(s);
}

WebRequest WebRequest::Post(std::string url, std::string body, std::string contentType) {
  auto s = NewState(std::move(url), "POST");
  s->body = std::move(body);
  s->contentType = std::move(contentType);
  return WebRequest(s);
}

WebRequest WebRequest::Put(std::string url, std::string body, std::string contentType) {
  auto s = NewState(std::move(url), "PUT");
  s->body = std::move(body);
  s->contentType = std::move(contentType);
  return WebRequest(s);
}

// A refused header is logged and left out, and the request goes on without it. Repeated names are
// kept as separate lines.
WebRequest& WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
  // Header lines are built from these; a line break would let a value smuggle in another header.
  if (_state && name.find_first_of("\r\n:") == std::string::npos && value.find_first_of("\r\n") == std::string::npos)
    _state->requestHeaders.emplace_back(name, value);
  else if (_state)
    Log::Error("WebRequest: refused a request header with a line break or a colon in its name: " + name);
  return *this;
}

WebRequest& WebRequest::SetTimeout(float seconds) {
  // Seconds become whole milliseconds, so 2.5 gives 2500; zero or less restores the default.
  // Configure reads the value, so a change after Send has no effect on the transfer already
  // running.
  if (_state) _state->timeoutMs = seconds > 0 ? static_cast<long>(seconds * 1000) : kDefaultTimeoutMs;
  return *this;
}

WebRequest& WebRequest::SetConnectTimeout(float seconds) {
  if (_state) _state->connectTimeoutMs = seconds > 0 ? static_cast<long>(seconds * 1000) : kDefaultConnectTimeoutMs;
  return *this;
}

WebRequest& WebRequest::SetFollowRedirects(bool follow) {
  if (_state) _state->followRedirects = follow;
  return *this;
}

WebRequest& WebRequest::SetMaxResponseBytes(std::int64_t bytes) {
  if (_state) _state->maxResponse = bytes > 0 ? bytes : kDefaultMaxResponse;
  return *this;
}

// A second call, or one on an empty handle, does nothing. Failures to start are not thrown: the
// request is simply done with a ConnectionError when this returns.
WebRequest& WebRequest::Send() {
  if (!_state || _state->sent) return *this;
  _state->sent = true;
  CURLM* multi = Multi();
  _state->easy = multi ? curl_easy_init() : nullptr;
  if (!_state->easy) {
    FailNow(_state, "the HTTP client could not start");
    return *this;
  }
  Configure(*_state);
  if (curl_multi_add_handle(multi, _state->easy) != CURLM_OK) {
    FailNow(_state, "the HTTP client refused the request");
    return *this;
  }
  R().inFlight.push_back(_state);
  // Start at once (connect, send what can be sent) so the request is on its way when Send returns.
  Drive();
  return *this;
}

// Waiters are resumed inside this call and see a ConnectionError with the text "aborted". Does
// nothing once the request is done.
void WebRequest::Abort() {
  if (!_state || _state->done) return;
  if (_state->easy && _state->sent) curl_multi_remove_handle(Multi(), _state->easy);
  FailNow(_state, "aborted");
  std::erase_if(R().inFlight, [this](const std::shared_ptr<State>& s) { return s == _state; });
}

// An empty handle counts as done, so a loop waiting for the end of a request does not hang on it.
bool WebRequest::IsDone() const { return !_state || _state->done; }
WebResult WebRequest::Result() const { return _state ? _state->result : WebResult::ConnectionError; }
long WebRequest::ResponseCode() const { return _state ? _state->status : 0; }

const std::string& WebRequest::Error() const {
  static const std::string none = "no request";
  return _state ? _state->error : none;
}
const std::string& WebRequest::Text() const {
  static const std::string empty;
  // This refers to the State's own string, which grows while the body arrives and is emptied by a
  // followed redirect; it is complete only once the request is done.
  return _state ? _state->response : empty;
}
std::string WebRequest::GetResponseHeader(const std::string& name) const {
  if (!_state) return {};
  // OnHeader stores names in lower case, so "Content-Type" has to be looked up as "content-type".
  // A missing header and an empty one both give an empty string.
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  auto it = _state->responseHeaders.find(lower);
  return it == _state->responseHeaders.end() ? std::string() : it->second;
}
const std::map<std::string, std::string>& WebRequest::ResponseHeaders() const {
  static const std::map<std::string, std::string> none;
  return _state ? _state->responseHeaders : none;
}
const std::string& WebRequest::Url() const {
  static const std::string empty;
  return _state ? _state->url : empty;
}
const std::string& WebRequest::Method() const {
  static const std::string empty;
  return _state ? _state->method : empty;
}

bool WebRequest::Awaiter::await_ready() const noexcept { return !state || state->done; }
void WebRequest::Awaiter::await_suspend(std::coroutine_handle<> h) const {
  // state is not null here, as await_ready has already returned true for an empty handle and the
  // coroutine was not suspended.
  state->waiters.push_back([h] { h.resume(); });
}
WebResult WebRequest::Awaiter::await_resume() const noexcept {
  return state ? state->result : WebResult::ConnectionError;
}

void WebRequests::Update() { Drive(); }

void WebRequests::Poll(int milliseconds) {
  auto& r = R();
  // Returns early on network activity; with nothing in flight it does not wait at all.
  if (r.multi && !r.inFlight.empty()) curl_multi_poll(r.multi, nullptr, 0, milliseconds, nullptr);
  Drive();
}

int WebRequests::InFlight() { return static_cast<int>(R().inFlight.size()); }

// Configure reads the path for each new transfer, so requests already under way keep the setting
// they started with.
void WebRequests::SetCaFile(std::string path) { R().caFile = std::move(path); }

// Drops every request and returns the Runner to its first state. Unlike Abort it does not run the
// waiters. Handles that callers still hold see a finished request with the error "aborted". The
// easy handles are removed and freed before the multi handle is destroyed.
void WebRequests::Reset() {
  auto& r = R();
  auto inFlight = std::move(r.inFlight);
  r.inFlight.clear();
  for (auto& s : inFlight) {
    if (s->easy) curl_multi_remove_handle(Multi(), s->easy);
    s->waiters.clear();  // the routines and tasks that waited are gone with the world
    s->done = true;
    s->result = WebResult::ConnectionError;
    s->error = "aborted";
    s->Release();
  }
  r.caFile.clear();
  // Drops cached connections too, so nothing of one test's servers lingers into the next.
  if (r.multi) curl_multi_cleanup(r.multi);
  // Null makes Multi create a new handle for the next Send.
  r.multi = nullptr;
}

}  // namespace Engine
