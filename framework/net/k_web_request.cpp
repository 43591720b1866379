/*
 * Turns a method name plus URL parameters or a body into one client call and parses the text that
 * comes back. SendWebMessage checks the method, and the two private senders then rely on that
 * check.
 */
#include "framework/net/k_web_request.h"

namespace Kavo {

Engine::Task<std::string> KWebRequest::SendQuery(eWebRequestMethod method_type, std::string method_name,
                                                 Segments parameters) {
  std::string url = KWebBase::MakeUrl(KWebBase::BaseUrl(), method_name, parameters);
  // Anything but Get goes out as a delete here, so callers must let only Get and Delete through.
  Engine::Task<std::string> send =
      method_type == eWebRequestMethod::Get ? KWebClient::GetStringAsync(url) : KWebClient::DeleteStringAsync(url);
  auto awaiter = send.operator co_await();
  co_return co_await awaiter;
}

Engine::Task<std::string> KWebRequest::SendBody(eWebRequestMethod method_type, std::string method_name,
                                                KHttpContentPtr content) {
  std::string url = KWebBase::MakeUrl(KWebBase::BaseUrl(), method_name);
  // Whatever is neither Post nor Put is sent as Patch; IsBodyMethod has to be asked first.
  Engine::Task<std::string> send = method_type == eWebRequestMethod::Post  ? KWebClient::PostStringAsync(url, content)
                                   : method_type == eWebRequestMethod::Put ? KWebClient::PutStringAsync(url, content)
                                                                           : KWebClient::PatchStringAsync(url, content);
  auto awaiter = send.operator co_await();
  co_return co_await awaiter;
}

Engine::Task<std::optional<std::string>> KWebRequest::SendWebMessage(eWebRequestMethod method_type,
                                                                     std::string method_name, Segments parameters) {
  // A body method such as Post is answered with the text "WrongUse" in place of a server result,
  // and no request is made.
  if (method_type != eWebRequestMethod::Get && method_type != eWebRequestMethod::Delete)
    co_return std::string(WrongUse);
  Engine::Task<std::string> send = SendQuery(method_type, std::move(method_name), std::move(parameters));
  auto awaiter = send.operator co_await();
  std::string body = co_await awaiter;
  co_return KWebBase::ParseWebResponse(body);
}

}  // namespace Kavo
