#pragma once
// KWebClient: the framework's static HTTP client. One shared client carries every ordinary
// request (with its default headers, connections reused); the calls return the response, or its
// body as text, stream or bytes; long polls get a client of their own; binary uploads are
// streamed in 1 MiB chunks and may be repeated. Failures of the ordinary calls are logged and
// reach the caller as null or the empty text, never as a fault.
#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/task.h"
#include "framework/core/k_util.h"
#include "framework/net/k_web_types.h"

namespace Kavo {

class KWebClient {
 public:
  // The header name this client uses for its content type (with an underscore, as the servers
  // of this framework expect it next to the standard header).
  static constexpr const char* CONTENT_TYPE = "Content_Type";

  // Limits of the shared client; callers may change them before sending.
  struct Settings {
    double TimeoutSeconds = 100;          // whole exchange of an ordinary request
    double ConnectTimeoutSeconds = 30;
    std::size_t MaxResponseBytes = 64u << 20;
    // Long polls wait as long as the server likes unless this is positive; they stay cancellable.
    double LongPollTimeoutSeconds = 0;
    std::size_t MaxLongPollBytes = 16u << 20;
  };
  static Settings& Config();

  using ProgressCallback = std::function<void(std::int64_t bytesSent, std::int64_t totalBytes, int percent)>;

  // ---- response level ------------------------------------------------------------------------
  static Engine::Task<KHttpResponsePtr> PostAsync(std::string url, KHttpContentPtr content, KCancellationToken cancel = {});
  static Engine::Task<KHttpResponsePtr> GetAsync(std::string url, KCancellationToken cancel = {});
  static Engine::Task<KHttpResponsePtr> PutAsync(std::string url, KHttpContentPtr content, KCancellationToken cancel = {});
  static Engine::Task<KHttpResponsePtr> DeleteAsync(std::string url, KCancellationToken cancel = {});
  // Sends nothing: completes with null after one frame.
  static Engine::Task<KHttpResponsePtr> PatchAsync(std::string url, KHttpContentPtr content, KCancellationToken cancel = {});

  // ---- body level (completing on the main thread) --------------------------------------------
  static Engine::Task<std::string> PostStringAsync(std::string url, KHttpContentPtr content, KCancellationToken cancel = {});
  static Engine::Task<std::shared_ptr<std::istream>> PostStreamAsync(std::string url, KHttpContentPtr content, KCancellationToken cancel = {});
  static Engine::Task<std::optional<std::vector<std::uint8_t>>> PostBinaryAsync(std::string url, KHttpContentPtr content, KCancellationToken cancel = {});
  static Engine::Task<std::string> GetStringAsync(std::string url, KCancellationToken cancel = {});
  static Engine::Task<std::shared_ptr<std::istream>> GetStreamAsync(std::string url, KCancellationToken cancel = {});
  static Engine::Task<std::optional<std::vector<std::uint8_t>>> GetByteArrayAsync(std::string url, KCancellationToken cancel = {});
  static Engine::Task<std::string> PutStringAsync(std::string url, KHttpContentPtr content, KCancellationToken cancel = {});
  static Engine::Task<std::shared_ptr<std::istream>> PutStreamAsync(std::string url, KHttpContentPtr content, KCancellationToken cancel = {});
  static Engine::Task<std::optional<std::vector<std::uint8_t>>> PutByteArrayAsync(std::string url, KHttpContentPtr content, KCancellationToken cancel = {});
  static Engine::Task<std::string> DeleteStringAsync(std::string url, KCancellationToken cancel = {});
  static Engine::Task<std::shared_ptr<std::istream>> DeleteStreamAsync(std::string url, KCancellationToken cancel = {});
  static Engine::Task<std::optional<std::vector<std::uint8_t>>> DeleteByteArrayAsync(std::string url, KCancellationToken cancel = {});
  static Engine::Task<std::string> PatchStringAsync(std::string url, KHttpContentPtr content, KCancellationToken cancel = {});
  static Engine::Task<std::shared_ptr<std::istream>> PatchStreamAsync(std::string url, KHttpContentPtr content, KCancellationToken cancel = {});
  static Engine::Task<std::optional<std::vector<std::uint8_t>>> PatchByteArrayAsync(std::string url, KHttpContentPtr content, KCancellationToken cancel = {});

  // ---- other ---------------------------------------------------------------------------------
  // The body of one GET that may take any time; every failure faults the task.
  static Engine::Task<std::string> LongPollingAsync(std::string url, KCancellationToken cancel = {});
  // True only when every byte was sent and the server answered 2xx.
  static Engine::Task<bool> BinaryUpload(std::string url, std::string content_type, std::vector<std::uint8_t> data,
                                         ProgressCallback fun_progress, KCancellationToken cancel = {});
  static Engine::Task<bool> BinaryUpload(std::string url, std::string content_type, std::vector<std::uint8_t> data,
                                         int retry_count, ProgressCallback fun_progress, KCancellationToken cancel = {});

  static void SetDefaultHeader(const std::string& name, const std::string& value);
  static void SetDefaultHeader(const std::string& name, const std::vector<std::string>& values);
  static void AddDefaultHeader(const std::string& name, const std::string& value);
  static void AddDefaultHeader(const std::string& name, const std::vector<std::string>& values);
  static void RemoveDefaultHeader(const std::string& name, const std::string& value);
  static KHeaderList DefaultHeaders();

  template <class T>
  static KHttpContentPtr MakeJsonContent(const T& data) {
    return KHttpContent::Text(KUtil::ToJson(data), "application/json");
  }
  static KHttpContentPtr MakeJsonContent(const std::map<std::string, std::string>& data);
  // No stream or byte bodies are made by this client (the web-message layer sends text).
  static KHttpContentPtr MakeStreamContent(const std::shared_ptr<std::istream>& data);
  static KHttpContentPtr MakeByteArrayContent(const std::vector<std::uint8_t>& data);
  static KHttpContentPtr MakeMultiformContent(const std::vector<KHttpContentPtr>& basic_contents);

  // The chunk sizes the last upload handed to the transport (diagnostics and tests).
  static std::vector<std::size_t> LastUploadChunks();
  // Back to the start: default headers, settings.
  static void Reset();

 private:
  static Engine::Task<KHttpResponsePtr> Send(const char* method, const char* opName, std::string url,
                                             KHttpContentPtr content, KCancellationToken cancel);
  static Engine::Task<bool> UploadOnce(std::string url, std::string content_type,
                                       std::shared_ptr<const std::vector<std::uint8_t>> data,
                                       ProgressCallback fun_progress, KCancellationToken cancel);
};

}  // namespace Kavo
