#pragma once
// The HTTP transport under the framework's web client: one I/O thread drives every transfer
// through libcurl's multi interface, so connections are reused, a long poll never ties up a
// worker, and a cancelled or oversized transfer is ended at once. Awaiting a transfer resumes on
// the I/O thread; callers that touch engine objects or do real work move off it first.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/core/task.h"
#include "framework/net/k_web_types.h"

namespace Kavo {

struct KHttpTransfer {
  // ---- request ------------------------------------------------------------------------------
  std::string method = "GET";
  std::string url;
  KHeaderList headers;
  std::string body;
  // When set, the body is streamed from here in chunks of `chunkBytes` instead of `body`.
  std::shared_ptr<const std::vector<std::uint8_t>> uploadData;
  std::size_t chunkBytes = 1 << 20;
  bool hasBody = false;
  long timeoutMs = 100000;  // 0: no limit
  long connectTimeoutMs = 30000;
  std::size_t maxResponseBytes = 64u << 20;
  KCancellationToken cancel;
  // Redirects are followed only when set, and then only to the same scheme, host and port.
  bool followRedirects = false;
  std::function<void(std::int64_t sent, std::int64_t total)> uploadProgress;

  // ---- result -------------------------------------------------------------------------------
  bool ok = false;  // the exchange completed (whatever the status)
  std::string error;
  KHttpResponse response;
  std::vector<std::size_t> chunksWritten;  // sizes of the upload chunks handed to the transport

  // Internal bookkeeping of the transport.
  std::size_t uploadOffset = 0;
  std::size_t chunkLeft = 0;
  std::size_t headerBytes = 0;
  int redirects = 0;
  bool tooLarge = false;
  std::function<void()> onDone;
};

class KHttpTransport {
 public:
  // Runs the transfer; the awaiting coroutine resumes on the I/O thread when it has ended.
  static Engine::Task<std::shared_ptr<KHttpTransfer>> Perform(std::shared_ptr<KHttpTransfer> transfer);
  // Starts a transfer and calls `done` on the I/O thread when it ends (keep `done` short).
  static void Submit(std::shared_ptr<KHttpTransfer> transfer);
  // Wakes the I/O thread so that it notices cancelled transfers at once.
  static void Wakeup();
  static int ActiveCount();
};

}  // namespace Kavo
