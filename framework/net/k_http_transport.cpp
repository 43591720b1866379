#include "framework/net/k_http_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "engine/core/main_thread.h"
#include "engine/net/redirects.h"

namespace Kavo {
namespace {

class Transport {
 public:
  static Transport& Get() {
    static Transport s_transport;
    return s_transport;
  }

  void Submit(std::shared_ptr<KHttpTransfer> t) {
    {
      std::lock_guard lock(_mutex);
      _queue.push_back(std::move(t));
      _queued.store(static_cast<int>(_queue.size()), std::memory_order_relaxed);
      EnsureThread();
    }
    curl_multi_wakeup(_multi);
  }
  void Wakeup() {
    if (_multi) curl_multi_wakeup(_multi);
  }
  int ActiveTransfers() {
    std::lock_guard lock(_mutex);
    return static_cast<int>(_active.size() + _queue.size());
  }

 private:
  Transport() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    _multi = curl_multi_init();
    curl_multi_setopt(_multi, CURLMOPT_MAX_HOST_CONNECTIONS, 30L);
  }
  ~Transport() {
    {
      std::lock_guard lock(_mutex);
      _stop = true;
    }
    curl_multi_wakeup(_multi);
    if (_thread.joinable()) _thread.join();
    for (CURL* e : _idle) curl_easy_cleanup(e);
    curl_multi_cleanup(_multi);
  }

  void EnsureThread() {
    if (!_thread.joinable()) _thread = std::thread([this] { Loop(); });
  }

  static size_t OnWrite(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<KHttpTransfer*>(user);
    const size_t bytes = size * n;
    if (t->response.Body.size() + bytes > t->maxResponseBytes) {
      t->tooLarge = true;
      return 0;  // ends the transfer with a write error
    }
    t->response.Body.append(data, bytes);
    return bytes;
  }
  static size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<KHttpTransfer*>(user);
    const size_t bytes = size * n;
    t->headerBytes += bytes;
    if (t->headerBytes > 256 * 1024) {
      t->tooLarge = true;
      return 0;
    }
    std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
      t->response.Headers.clear();  // a new answer (after a redirect or 100 Continue)
      return bytes;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return bytes;
    auto trim = [](std::string_view s) {
      while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
      while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.remove_suffix(1);
      return std::string(s);
    };
    t->response.Headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    return bytes;
  }
  static size_t OnRead(char* buffer, size_t size, size_t n, void* user) {
    auto* t = static_cast<KHttpTransfer*>(user);
    const auto& data = *t->uploadData;
    const size_t left = data.size() - t->uploadOffset;
    if (left == 0) return 0;
    if (t->chunkLeft == 0) {
      t->chunkLeft = std::min(t->chunkBytes, left);
      t->chunksWritten.push_back(t->chunkLeft);
    }
    const size_t take = std::min({size * n, t->chunkLeft, left});
    std::memcpy(buffer, data.data() + t->uploadOffset, take);
    t->uploadOffset += take;
    t->chunkLeft -= take;
    return take;
  }
  static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
    auto* t = static_cast<KHttpTransfer*>(user);
    if (t->cancel.IsCancellationRequested()) return 1;
    if (t->uploadProgress && ultotal > 0) t->uploadProgress(ulnow, ultotal);
    return 0;
  }

  CURL* MakeEasy(KHttpTransfer* t, curl_slist*& headers) {
    CURL* e = nullptr;
    if (!_idle.empty()) {
      e = _idle.back();
      _idle.pop_back();
      curl_easy_reset(e);
    } else {
      e = curl_easy_init();
    }
    curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are never followed by the library; Finish follows the ones the rules allow.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // Certificates are always checked; there is deliberately no switch to turn this off.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_DNS_CACHE_TIMEOUT, 600L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, t->timeoutMs);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, t->connectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t->maxResponseBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transport::OnWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transport::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t);
    // Cancellation wakes the loop, which ends the transfer itself; the progress callback is only
    // needed for upload reports.
    if (t->uploadProgress) {
      curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Transport::OnProgress);
      curl_easy_setopt(e, CURLOPT_XFERINFODATA, t);
    }

    if (t->method == "HEAD") {
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (t->method != "GET") {
      if (t->method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t->method.c_str());
      if (t->hasBody || t->method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        if (t->uploadData) {
          curl_easy_setopt(e, CURLOPT_READFUNCTION, &Transport::OnRead);
          curl_easy_setopt(e, CURLOPT_READDATA, t);
          curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->uploadData->size()));
          curl_easy_setopt(e, CURLOPT_UPLOAD_BUFFERSIZE, 1L << 20);
        } else {
          curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
          curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.data());
        }
      }
    }
    headers = nullptr;
    for (const auto& [name, value] : t->headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
    // No "Expect: 100-continue" round trip before large bodies.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    return e;
  }

  struct Running {
    std::shared_ptr<KHttpTransfer> transfer;
    curl_slist* headers = nullptr;
  };

  // Ends a transfer; returns its completion callback, which the caller runs outside the lock (it
  // may start further transfers).
  std::function<void()> Finish(CURL* e, CURLcode code) {
    auto it = _active.find(e);
    if (it == _active.end()) return {};
    Running a = std::move(it->second);
    _active.erase(it);
    curl_multi_remove_handle(_multi, e);
    KHttpTransfer& t = *a.transfer;
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    if (code == CURLE_OK && t.followRedirects && Engine::IsRedirectStatus(status) && Follow(e, a, status)) return {};
    t.response.StatusCode = static_cast<int>(status);
    if (code == CURLE_OK) {
      t.ok = true;
    } else if (t.cancel.IsCancellationRequested()) {
      t.error = "The request was cancelled.";
    } else if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
      t.error = "The answer is larger than the limit of " + std::to_string(t.maxResponseBytes) + " bytes.";
    } else {
      t.error = std::string(curl_easy_strerror(code)) + " (" + t.url + ")";
    }
    // Handles are kept for reuse; a reset handle is cheaper than a new one.
    if (_idle.size() < 16) {
      _idle.push_back(e);
    } else {
      curl_easy_cleanup(e);
    }
    curl_slist_free_all(a.headers);
    return std::move(t.onDone);
  }

  // Sends the transfer again to its redirect's location when the rules allow it; the old handle
  // is reused for it.
  bool Follow(CURL* e, Running& a, long status) {
    KHttpTransfer& t = *a.transfer;
    char* target = nullptr;
    curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &target);
    if (!target || t.redirects >= Engine::kMaxRedirects || !Engine::IsSameOrigin(t.url, target)) return false;
    t.url = target;
    ++t.redirects;
    // As browsers do: a 303, and a 301 or 302 answering a post, fetch the new location.
    if (status == 303 || ((status == 301 || status == 302) && t.method == "POST")) {
      t.method = "GET";
      t.hasBody = false;
      t.body.clear();
      t.uploadData.reset();
    }
    t.response = KHttpResponse{};
    t.headerBytes = 0;
    t.uploadOffset = 0;
    t.chunkLeft = 0;
    curl_slist_free_all(a.headers);
    _idle.push_back(e);
    Running next{a.transfer, nullptr};
    CURL* again = MakeEasy(&t, next.headers);
    _active.emplace(again, std::move(next));
    curl_multi_add_handle(_multi, again);
    return true;
  }

  void Loop() {
    for (;;) {
      std::deque<std::shared_ptr<KHttpTransfer>> incoming;
      {
        std::lock_guard lock(_mutex);
        if (_stop) break;
        incoming.swap(_queue);
        _queued.store(0, std::memory_order_relaxed);
      }
      for (auto& t : incoming) {
        Running a{t, nullptr};
        CURL* e = MakeEasy(t.get(), a.headers);
        {
          std::lock_guard lock(_mutex);
          _active.emplace(e, std::move(a));
        }
        curl_multi_add_handle(_multi, e);
      }
      int running = 0;
      curl_multi_perform(_multi, &running);
      std::vector<std::function<void()>> completed;
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(_multi, &left)) {
        if (msg->msg == CURLMSG_DONE) {
          std::lock_guard lock(_mutex);
          completed.push_back(Finish(msg->easy_handle, msg->data.result));
        }
      }
      // Cancelled transfers end now rather than at their next progress report.
      {
        std::lock_guard lock(_mutex);
        std::vector<CURL*> cancelled;
        for (auto& [e, a] : _active)
          if (a.transfer->cancel.IsCancellationRequested()) cancelled.push_back(e);
        for (CURL* e : cancelled) completed.push_back(Finish(e, CURLE_ABORTED_BY_CALLBACK));
      }
      for (auto& done : completed)
        if (done) done();
      if (!completed.empty()) {
        // Callers often send the next request right after an answer: watch the queue for a
        // moment before sleeping, which saves a wake-up per request in such loops.
        auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        while (_queued.load(std::memory_order_relaxed) == 0 && std::chrono::steady_clock::now() < until)
          std::this_thread::yield();
        continue;
      }
      curl_multi_poll(_multi, nullptr, 0, 1000, nullptr);
    }
    std::vector<std::function<void()>> completed;
    {
      std::lock_guard lock(_mutex);
      std::vector<CURL*> all;
      for (auto& [e, a] : _active) all.push_back(e);
      for (CURL* e : all) completed.push_back(Finish(e, CURLE_ABORTED_BY_CALLBACK));
    }
    for (auto& done : completed)
      if (done) done();
  }

  CURLM* _multi = nullptr;
  std::mutex _mutex;
  std::deque<std::shared_ptr<KHttpTransfer>> _queue;
  std::unordered_map<CURL*, Running> _active;
  std::vector<CURL*> _idle;
  std::atomic<int> _queued{0};
  std::thread _thread;
  bool _stop = false;
};

// The transfer may end on the I/O thread before await_suspend has returned. The gate decides who
// resumes: when the transfer ends first, await_suspend continues inline; otherwise the I/O thread
// resumes the coroutine itself (one thread hop less per request; continuations that do real work
// move to a worker or to the main thread first). The awaiter holds only plain pointers, so nothing of it is
// destroyed on the suspending thread once another thread may run the coroutine.
struct TransferAwaiter {
  const std::shared_ptr<KHttpTransfer>* transfer;
  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> h) {
    auto gate = std::make_shared<std::atomic<int>>(0);  // 0 starting, 1 suspended, 2 ended early
    (*transfer)->onDone = [h, gate] {
      int expected = 0;
      if (gate->compare_exchange_strong(expected, 2)) return;
      h.resume();
    };
    Transport::Get().Submit(*transfer);
    int expected = 0;
    return gate->compare_exchange_strong(expected, 1);
  }
  void await_resume() const noexcept {}
};

}  // namespace

void KCancellationToken::Cancel() const {
  _flag->store(true);
  KHttpTransport::Wakeup();
}

Engine::Task<std::shared_ptr<KHttpTransfer>> KHttpTransport::Perform(std::shared_ptr<KHttpTransfer> transfer) {
  co_await TransferAwaiter{&transfer};
  co_return transfer;
}

void KHttpTransport::Submit(std::shared_ptr<KHttpTransfer> transfer) { Transport::Get().Submit(std::move(transfer)); }
void KHttpTransport::Wakeup() { Transport::Get().Wakeup(); }
int KHttpTransport::ActiveCount() { return Transport::Get().ActiveTransfers(); }

}  // namespace Kavo
