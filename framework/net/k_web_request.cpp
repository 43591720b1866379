#include "framework/net/k_web_request.h"

namespace Kavo {

Engine::Task<std::string> KWebRequest::SendQuery(eWebRequestMethod method_type, std::string method_name,
                                                 Segments parameters) {
  std::string url = KWebBase::MakeUrl(KWebBase::BaseUrl(), method_name, parameters);
  if (method_type == eWebRequestMethod::Get) co_return co_await KWebClient::GetStringAsync(url);
  co_return co_await KWebClient::DeleteStringAsync(url);
}

Engine::Task<std::string> KWebRequest::SendBody(eWebRequestMethod method_type, std::string method_name,
                                                KHttpContentPtr content) {
  std::string url = KWebBase::MakeUrl(KWebBase::BaseUrl(), method_name);
  switch (method_type) {
    case eWebRequestMethod::Post: co_return co_await KWebClient::PostStringAsync(url, content);
    case eWebRequestMethod::Put: co_return co_await KWebClient::PutStringAsync(url, content);
    default: co_return co_await KWebClient::PatchStringAsync(url, content);
  }
}

Engine::Task<std::optional<std::string>> KWebRequest::SendWebMessage(eWebRequestMethod method_type,
                                                                     std::string method_name, Segments parameters) {
  if (method_type != eWebRequestMethod::Get && method_type != eWebRequestMethod::Delete)
    co_return std::string(WrongUse);
  std::string body = co_await SendQuery(method_type, std::move(method_name), std::move(parameters));
  co_return KWebBase::ParseWebResponse(body);
}

}  // namespace Kavo
