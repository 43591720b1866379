#pragma once
// The framework's logging front end: formats a message with the composite formatter and writes it
// to the engine's log at information, warning or error level; ColorWrite wraps it in a rich-text
// colour tag. A text that is not a valid pattern (failure texts often carry braces) is written as
// it is: the logger never throws.
#include <string>
#include <string_view>

#include <boost/describe/enum.hpp>

#include "framework/core/k_format.h"

namespace Kavo {

enum class eLogColor : int { BLACK = 0, RED = 1, YELLOW = 2, BLUE = 3, GRAY = 4, GREEN = 5, CYAN = 6, CLEAR = 7, WHITE = 8 };
BOOST_DESCRIBE_ENUM(eLogColor, BLACK, RED, YELLOW, BLUE, GRAY, GREEN, CYAN, CLEAR, WHITE)

class KLogger {
 public:
  template <class... A>
  static void Write(std::string_view log, const A&... args) {
    Info(Render(log, args...));
  }
  template <class... A>
  static void WriteFormat(std::string_view log, const A&... args) {
    Info(Render(log, args...));
  }
  template <class... A>
  static void WriteWarning(std::string_view log, const A&... args) {
    Warning(Render(log, args...));
  }
  template <class... A>
  static void WriteError(std::string_view log, const A&... args) {
    Error(Render(log, args...));
  }
  // The tags are added before formatting, as the message and its tags form one pattern.
  template <class... A>
  static void ColorWrite(eLogColor col, std::string_view log, const A&... args) {
    Info(Render(ColorOpenTag(col) + std::string(log) + "</color>", args...));
  }
  // Flagged forms: nothing is formatted or written when `flag` is false.
  template <class... A>
  static void Write(bool flag, std::string_view log, const A&... args) {
    if (flag) Write(log, args...);
  }
  template <class... A>
  static void WriteWarning(bool flag, std::string_view log, const A&... args) {
    if (flag) WriteWarning(log, args...);
  }
  template <class... A>
  static void WriteError(bool flag, std::string_view log, const A&... args) {
    if (flag) WriteError(log, args...);
  }

  // "<color=red>" and so on. WHITE has no tag of its own in the console's palette; it writes
  // "<color=white>", which the console shows as white text.
  static std::string ColorOpenTag(eLogColor col);

  // The formatted text, or `log` unchanged when it is not a valid pattern for these arguments.
  template <class... A>
  static std::string Render(std::string_view log, const A&... args) {
    auto formatted = KFormat::TryFormat(log, args...);
    return formatted ? std::move(*formatted) : std::string(log);
  }

 private:
  static void Info(const std::string& text);
  static void Warning(const std::string& text);
  static void Error(const std::string& text);
};

}  // namespace Kavo
