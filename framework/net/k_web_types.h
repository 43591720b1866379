#pragma once
// The small vocabularies of the web layer: request methods, the result texts of a web-message
// answer, request bodies, responses and the cancellation token every request accepts.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/describe/enum.hpp>

namespace Kavo {

enum class eWebRequestMethod : std::int32_t { Get = 0, Head = 1, Post = 2, Put = 3, Delete = 4, Patch = 5, Merge = 6, Options = 7, Max = 8 };
BOOST_DESCRIBE_ENUM(eWebRequestMethod, Get, Head, Post, Put, Delete, Patch, Merge, Options, Max)

// The first element of a web-message answer; the empty text means success.
struct KApiReturnStatus {
  static constexpr const char* OK = "";
  static constexpr const char* NotSupported = "NotSupported";
  static constexpr const char* Error = "Error";
  static constexpr const char* Wrong = "Wrong";
  static constexpr const char* Invalid_ID = "Invalid_ID";
  static constexpr const char* Invalid_Password = "Invalid_Password";
  static constexpr const char* Invalid_2ndPassword = "Invalid_2ndPassword";
  static constexpr const char* Exists = "Exists";
  static constexpr const char* NotExists = "NotExists";
};

using KHeaderList = std::vector<std::pair<std::string, std::string>>;

// A request body with its own content headers ("Content-Type" and, for a part of a multipart
// form, "Content-Disposition").
class KHttpContent {
 public:
  std::string Body;
  KHeaderList Headers;

  static std::shared_ptr<KHttpContent> Text(std::string text, std::string mediaType = "text/plain");
  static std::shared_ptr<KHttpContent> Bytes(std::vector<std::uint8_t> bytes, std::string mediaType = "application/octet-stream");
  // Names the body as one field of a multipart form.
  KHttpContent& SetFormName(const std::string& name, const std::string& fileName = "");
  std::string Header(std::string_view name) const;
};
using KHttpContentPtr = std::shared_ptr<const KHttpContent>;

// A received answer. Header names keep the spelling the server sent; lookups ignore case.
class KHttpResponse {
 public:
  int StatusCode = 0;
  KHeaderList Headers;
  std::string Body;
  bool IsSuccessStatusCode() const { return StatusCode >= 200 && StatusCode <= 299; }
  std::string Header(std::string_view name) const;
};
using KHttpResponsePtr = std::shared_ptr<KHttpResponse>;

// Shared between the caller and the transfers it started: Cancel() ends them with a failure.
class KCancellationToken {
 public:
  KCancellationToken() : _flag(std::make_shared<std::atomic<bool>>(false)) {}
  void Cancel() const;
  bool IsCancellationRequested() const { return _flag->load(); }
  const std::shared_ptr<std::atomic<bool>>& Flag() const { return _flag; }

 private:
  std::shared_ptr<std::atomic<bool>> _flag;
};

// A failed transfer (connection refused, time-out, cancelled, answer too large).
class KHttpRequestException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace Kavo
