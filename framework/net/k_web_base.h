#pragma once
// KWebBase: the server base URL of the web-message layer, request URLs and the decoding of its
// answers. An answer is a JSON array: element 0 the result text (KApiReturnStatus, empty for
// success), element 1, when present, the answer's data object.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/core/k_json.h"

namespace Kavo {

class KWebBase {
 public:
  template <class T>
  struct WebJsonResponse {
    std::optional<std::string> Result;
    std::optional<T> Data;
  };

  // The base every message URL starts with; a deployment setting.
  static const std::string& BaseUrl();
  static void SetBaseUrl(std::string url);
  static constexpr const char* kDefaultBaseUrl = "http://localhost/api";

  // base/method, then "?name=value&name=value" with names and values percent-encoded. An odd
  // number of segments is a programming fault (std::invalid_argument).
  static std::string MakeUrl(const std::string& base_url, const std::string& method_name,
                             const std::vector<std::string>& segments = {});
  static std::string EscapeQueryComponent(const std::string& text);

  // Element 0 when it is a JSON string, otherwise none; throws std::runtime_error when the body is
  // not a non-empty JSON array.
  static std::optional<std::string> ParseWebResponse(const std::string& body);

  // Never throws: any failure becomes the result text, with no data.
  template <class T>
  static WebJsonResponse<T> ParseWebResponse(const std::string& response) {
    WebJsonResponse<T> out;
    try {
      auto array = Json::parse(response);
      if (!array.is_array()) throw std::runtime_error("The answer is not a JSON array.");
      if (array.empty()) throw std::runtime_error("The answer is an empty JSON array.");
      if (array[0].is_string()) out.Result = array[0].template get<std::string>();
      if (array.size() > 1) {
        T data{};
        if (!KJson::FromJson(Json::parse(array[1].dump()), data))
          throw std::runtime_error("The answer's data does not fit the expected type.");
        out.Data = std::move(data);
      }
    } catch (const std::exception& e) {
      out.Result = e.what();
      out.Data.reset();
    }
    return out;
  }

  static void Reset();
};

}  // namespace Kavo
