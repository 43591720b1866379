/*
 * Sorts web messages into two routes by the type of the last argument: Segments go into the URL,
 * any other type becomes a JSON body. Both routes refuse an unsuitable method first, then await a
 * private sender and pass the answer's text to the parser, with T when the caller wants data back.
 * Everything is static, so calls share no state in this class.
 */
#pragma once
// KWebRequest: sends web messages (a server method with parameters or a data object) through the
// shared web client and decodes the answer's result text and, for the typed forms, its data.
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/task.h"
#include "framework/net/k_web_base.h"
#include "framework/net/k_web_client.h"

namespace Kavo {

class KWebRequest {
 public:
  // Comes back where a server's result text would stand, so callers tell it apart by its value.
  static constexpr const char* WrongUse = "WrongUse";
  using Segments = std::vector<std::string>;

  // Get and Delete, with name/value parameters in the URL.
  static Engine::Task<std::optional<std::string>> SendWebMessage(eWebRequestMethod method_type, std::string method_name,
                                                                 Segments parameters);
  template <class T>
  static Engine::Task<KWebBase::WebJsonResponse<T>> SendWebMessage(eWebRequestMethod method_type, std::string method_name,
                                                                   Segments parameters) {
    // The refusal carries no data, only the text, and happens before a URL is built.
    if (method_type != eWebRequestMethod::Get && method_type != eWebRequestMethod::Delete)
      co_return KWebBase::WebJsonResponse<T>{WrongUse, std::nullopt};
    Engine::Task<std::string> send = SendQuery(method_type, std::move(method_name), std::move(parameters));
    auto awaiter = send.operator co_await();
    std::string body = co_await awaiter;
    co_return KWebBase::ParseWebResponse<T>(body);
  }

  // Post, Put and Patch, with `data` as a JSON body.
  template <class D>
    requires(!std::is_same_v<std::decay_t<D>, Segments>)
  static Engine::Task<std::optional<std::string>> SendWebMessage(eWebRequestMethod method_type, std::string method_name,
                                                                 const D& data) {
    if (!IsBodyMethod(method_type)) co_return std::string(WrongUse);
    // The coroutine keeps only a reference to `data`, so the object must live until its JSON
    // content has been made here.
    Engine::Task<std::string> send = SendBody(method_type, std::move(method_name), KWebClient::MakeJsonContent(data));
    auto awaiter = send.operator co_await();
    std::string body = co_await awaiter;
    co_return KWebBase::ParseWebResponse(body);
  }
  // The constraint keeps Segments out of this overload; parameters therefore reach the URL form
  // and are not serialized as a JSON body.
  template <class T, class D>
    requires(!std::is_same_v<std::decay_t<D>, Segments>)
  static Engine::Task<KWebBase::WebJsonResponse<T>> SendWebMessage(eWebRequestMethod method_type, std::string method_name,
                                                                   const D& data) {
    if (!IsBodyMethod(method_type)) co_return KWebBase::WebJsonResponse<T>{WrongUse, std::nullopt};
    Engine::Task<std::string> send = SendBody(method_type, std::move(method_name), KWebClient::MakeJsonContent(data));
    auto awaiter = send.operator co_await();
    std::string body = co_await awaiter;
    co_return KWebBase::ParseWebResponse<T>(body);
  }

 private:
  // Get and Delete belong to the Segments overloads. Head, Merge and Options pass neither check,
  // so both routes answer them with WrongUse.
  static bool IsBodyMethod(eWebRequestMethod m) {
    return m == eWebRequestMethod::Post || m == eWebRequestMethod::Put || m == eWebRequestMethod::Patch;
  }
  static Engine::Task<std::string> SendQuery(eWebRequestMethod method_type, std::string method_name, Segments parameters);
  static Engine::Task<std::string> SendBody(eWebRequestMethod method_type, std::string method_name, KHttpContentPtr content);
};

}  // namespace Kavo
