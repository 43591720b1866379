/*
 * Builds engine web requests for named methods, sends them and returns the answer as text or
 * parsed. Both SendWebMessageText overloads make the address and the body, then hand the request
 * to SendWebRequest, which suspends on an EngineWebRequestAwaiter until the engine has finished
 * it. SendWebRequest reports a failure as an empty optional, which the text overloads turn into an
 * empty string. The SendWebMessage overloads await that text and pass it to
 * KWebBase::ParseWebResponse, so a failed request reaches the parser as empty text.
 */
#include "framework/net/k_engine_web_request.h"

#include <random>
#include <stdexcept>

#include "framework/core/k_logger.h"

namespace Kavo {

EngineWebRequestAwaiter::EngineWebRequestAwaiter(Engine::WebRequest operation) : asyncOp(std::move(operation)) {}

void EngineWebRequestAwaiter::OnCompleted(std::function<void()> c) { continuation = std::move(c); }

void EngineWebRequestAwaiter::await_suspend(std::coroutine_handle<> h) {
  // The engine request resumes its awaiter from the frame loop on the main thread.
  OnCompleted([h] { h.resume(); });
  Engine::WebRequest::Awaiter inner = asyncOp.operator co_await();
  inner.await_suspend(h);
}

Engine::Task<std::optional<std::string>> KEngineWebRequest::SendWebRequest(Engine::WebRequest req) {
  // An invalid request ends here, unsent and without a log entry.
  if (!req.Valid()) co_return std::nullopt;
  req.Send();
  // The awaiter gets a copy because req is still read for its result, error and text after the
  // wait. Its await_ready asks IsDone, so a request that has already finished continues without
  // suspending.
  EngineWebRequestAwaiter done(req);
  co_await done;
  const Engine::WebResult result = req.Result();
  if (result == Engine::WebResult::ConnectionError || result == Engine::WebResult::DataProcessingError) {
    KLogger::WriteError(req.Error());
    co_return std::nullopt;
  }
  co_return req.Text();
}

// Parameters go into the address for both methods; a post also sends the first one as its body.
Engine::Task<std::string> KEngineWebRequest::SendWebMessageText(eWebRequestMethod method_type, std::string method_name,
                                                                std::vector<std::string> parameters) {
  const std::string url = KWebBase::MakeUrl(KWebBase::BaseUrl(), method_name, parameters);
  Engine::WebRequest req;
  if (method_type == eWebRequestMethod::Get) {
    req = Engine::WebRequest::Get(url);
  } else if (method_type == eWebRequestMethod::Post) {
    // The text is sent exactly as given, so the caller must pass it already form-encoded. Without
    // parameters the body is empty.
    req = Engine::WebRequest::Post(url, parameters.empty() ? std::string() : parameters[0],
                                   "application/x-www-form-urlencoded");
  } else {
    // Methods other than get and post send nothing and look like an empty answer to the caller.
    co_return std::string();
  }
  // The task and its awaiter are named locals, so they stay in the coroutine frame until the
  // answer is there.
  Engine::Task<std::optional<std::string>> send = SendWebRequest(req);
  auto awaiter = send.operator co_await();
  auto text = co_await awaiter;
  co_return text ? std::move(*text) : std::string();
}

namespace {
// Writes each section as a delimiter line, its headers, an empty line and the value. With boundary
// B, the field a=1 becomes "--B", the disposition line, an empty line and "1", and "--B--" closes
// the body.
std::string MultipartBody(const std::vector<KEngineWebRequest::Section>& sections, const std::string& boundary) {
  std::string body;
  for (const auto& s : sections) {
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + s.name + "\"";
    if (s.isFile) body += "; filename=\"" + s.fileName + "\"";
    body += "\r\n";
    // A file without a type is declared as plain bytes, while an ordinary field without one gets
    // no Content-Type line.
    if (s.isFile || !s.mimeType.empty())
      body += "Content-Type: " + (s.mimeType.empty() ? std::string("application/octet-stream") : s.mimeType) + "\r\n";
    // The first line break ends the headers; the one after the value belongs to the next delimiter
    // and not to the value.
    body += "\r\n" + s.value + "\r\n";
  }
  body += "--" + boundary + "--\r\n";
  return body;
}
// Forty letters and digits stay within the limit of 70 and contain none of the characters that the
// caller's boundary check rejects.
std::string MakeBoundary() {
  static const char* chars = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::random_device rd;
  std::string b;
  // The 62 must match the length of chars: 10 digits and two alphabets of 26.
  for (int i = 0; i < 40; ++i) b += chars[rd() % 62];
  return b;
}
}  // namespace

// The alternative held by data1 picks the body format. data2 matters only for multipart posts,
// where its bytes are the boundary; elsewhere it is ignored.
Engine::Task<std::string> KEngineWebRequest::SendWebMessageText(eWebRequestMethod method_type, std::string method_name,
                                                                Data data1, std::optional<std::vector<std::uint8_t>> data2) {
  const std::string url = KWebBase::MakeUrl(KWebBase::BaseUrl(), method_name);
  Engine::WebRequest req;
  switch (method_type) {
    case eWebRequestMethod::Get: req = Engine::WebRequest::Get(url); break;
    case eWebRequestMethod::Post:
      if (auto* form = std::get_if<std::map<std::string, std::string>>(&data1)) {
        Engine::WebForm f;
        for (const auto& [k, v] : *form) f.AddField(k, v);
        req = Engine::WebRequest::Post(url, f.UrlEncoded(), "application/x-www-form-urlencoded");
      } else if (auto* sections = std::get_if<std::vector<Section>>(&data1)) {
        const std::string boundary = data2 ? std::string(data2->begin(), data2->end()) : MakeBoundary();
        // The boundary is repeated in the Content-Type header and in the delimiter lines, so a
        // line break or quote would corrupt them; 70 characters is the multipart standard's
        // maximum. Throwing here means that nothing has been sent yet.
        if (boundary.empty() || boundary.size() > 70 || boundary.find_first_of("\r\n\"") != std::string::npos)
          throw std::invalid_argument("KEngineWebRequest: the multipart boundary is not usable.");
        req = Engine::WebRequest::Post(url, MultipartBody(*sections, boundary),
                                       "multipart/form-data; boundary=" + boundary);
      } else {
        throw std::invalid_argument("KEngineWebRequest: a post needs form pairs or multipart sections.");
      }
      break;
    case eWebRequestMethod::Put:
      if (auto* text = std::get_if<std::string>(&data1)) {
        req = Engine::WebRequest::Put(url, *text, "text/plain; charset=utf-8");
      } else if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&data1)) {
        // Building the string from the iterator range keeps zero bytes in the data.
        req = Engine::WebRequest::Put(url, std::string(bytes->begin(), bytes->end()));
      } else {
        throw std::invalid_argument("KEngineWebRequest: a put needs a text or bytes.");
      }
      break;
    // An unsupported method gives an empty text, whereas a supported one with the wrong kind of
    // data throws.
    default: co_return std::string();
  }
  Engine::Task<std::optional<std::string>> send = SendWebRequest(req);
  auto awaiter = send.operator co_await();
  auto text = co_await awaiter;
  co_return text ? std::move(*text) : std::string();
}

// The name and parameters are moved on, since only the answer text is needed afterwards.
Engine::Task<std::optional<std::string>> KEngineWebRequest::SendWebMessage(eWebRequestMethod method_type,
                                                                           std::string method_name,
                                                                           std::vector<std::string> parameters) {
  Engine::Task<std::string> send = SendWebMessageText(method_type, std::move(method_name), std::move(parameters));
  auto awaiter = send.operator co_await();
  std::string text = co_await awaiter;
  co_return KWebBase::ParseWebResponse(text);
}

Engine::Task<std::optional<std::string>> KEngineWebRequest::SendWebMessage(eWebRequestMethod method_type,
                                                                           std::string method_name, Data data1,
                                                                           std::optional<std::vector<std::uint8_t>> data2) {
  Engine::Task<std::string> send =
      SendWebMessageText(method_type, std::move(method_name), std::move(data1), std::move(data2));
  auto awaiter = send.operator co_await();
  std::string text = co_await awaiter;
  co_return KWebBase::ParseWebResponse(text);
}

}  // namespace Kavo
