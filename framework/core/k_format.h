#pragma once
// The framework's composite formatter: numbered placeholders "{0}", alignment "{0,5}" / "{0,-5}",
// format strings "{1:0.0}", "{0:N0}", "{0:D2}", "{0:yyyy-MM-dd}", and doubled braces for literal
// ones. Numbers use the invariant culture (point for decimals, comma for groups) and round half
// away from zero. Built over fmt for the digit work.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include <boost/describe/enum_to_string.hpp>
#include <fmt/format.h>

#include "engine/math/math.h"
#include "framework/core/k_date_time.h"

namespace Kavo {

// Thrown by KFormat::Format for a pattern that is not valid or names a missing argument.
class KFormatError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// One argument of a composite format: a number, a text, a date or anything fmt can print.
// Arguments refer to the caller's values and live only for the call.
class KFormatArg {
 public:
  enum class Kind { Null, Bool, Int, UInt, Float, Double, Char, String, DateTime };

  KFormatArg() = default;
  KFormatArg(std::nullptr_t) {}
  KFormatArg(bool b) : _kind(Kind::Bool), _i(b ? 1 : 0) {}
  KFormatArg(char c) : _kind(Kind::Char), _i(static_cast<unsigned char>(c)) {}
  KFormatArg(char32_t c) : _kind(Kind::Char), _i(static_cast<std::int64_t>(c)) {}
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
             !std::is_same_v<T, char32_t>)
  KFormatArg(T v) : _bytes(sizeof(T)) {
    if constexpr (std::is_signed_v<T>) {
      _kind = Kind::Int;
      _i = static_cast<std::int64_t>(v);
    } else {
      _kind = Kind::UInt;
      _u = static_cast<std::uint64_t>(v);
    }
  }
  KFormatArg(float f) : _kind(Kind::Float), _d(f) {}
  KFormatArg(double d) : _kind(Kind::Double), _d(d) {}
  KFormatArg(const char* s) : _kind(s ? Kind::String : Kind::Null), _s(s ? s : "") {}
  KFormatArg(std::string_view s) : _kind(Kind::String), _s(s) {}
  KFormatArg(const std::string& s) : _kind(Kind::String), _s(s) {}
  KFormatArg(const KDateTime& d) : _kind(Kind::DateTime), _date(d) {}
  // Enumerations print their name when described (BOOST_DESCRIBE_ENUM), else their number.
  template <class E>
    requires std::is_enum_v<E>
  KFormatArg(E e) {
    if constexpr (boost::describe::has_describe_enumerators<E>::value) {
      if (const char* name = boost::describe::enum_to_string(e, nullptr)) {
        _kind = Kind::String;
        _s = name;
        return;
      }
    }
    _kind = Kind::Int;
    _bytes = sizeof(E);
    _i = static_cast<std::int64_t>(e);
  }
  // Vectors and rotations print as "(x, y, z)" with two decimals, as the engine shows them.
  KFormatArg(const Engine::Vec2& v);
  KFormatArg(const Engine::Vec3& v);
  KFormatArg(const Engine::Vec4& v);
  KFormatArg(const Engine::Quat& q);
  // Any other type that fmt can print is printed once, with fmt's default form.
  template <class T>
    requires(!std::is_arithmetic_v<std::decay_t<T>> && !std::is_enum_v<std::decay_t<T>> &&
             !std::is_convertible_v<const T&, std::string_view> && !std::is_same_v<std::decay_t<T>, KDateTime> &&
             fmt::is_formattable<T>::value)
  KFormatArg(const T& v) : _kind(Kind::String), _owned(fmt::format("{}", v)) {
    _s = _owned;
  }
  KFormatArg(const KFormatArg& o) { *this = o; }
  KFormatArg& operator=(const KFormatArg& o) {
    _kind = o._kind;
    _bytes = o._bytes;
    _i = o._i;
    _u = o._u;
    _d = o._d;
    _date = o._date;
    _owned = o._owned;
    _s = o._owned.empty() ? o._s : std::string_view(_owned);
    return *this;
  }

  Kind GetKind() const { return _kind; }
  // Formats this argument with a format string (the part after ':'); throws KFormatError for a
  // format string that does not apply to the value.
  std::string ToString(std::string_view format) const;

 private:
  Kind _kind = Kind::Null;
  int _bytes = 8;
  std::int64_t _i = 0;
  std::uint64_t _u = 0;
  double _d = 0;
  std::string_view _s;
  KDateTime _date;
  std::string _owned;
};

class KFormat {
 public:
  // Formats `pattern` with the arguments; throws KFormatError for an invalid pattern.
  static std::string Format(std::string_view pattern, std::span<const KFormatArg> args);
  template <class... A>
  static std::string Format(std::string_view pattern, const A&... args) {
    const KFormatArg list[] = {KFormatArg(args)..., KFormatArg()};
    return Format(pattern, std::span<const KFormatArg>(list, sizeof...(A)));
  }
  // As Format, but none instead of an error.
  static std::optional<std::string> TryFormat(std::string_view pattern, std::span<const KFormatArg> args) noexcept;
  template <class... A>
  static std::optional<std::string> TryFormat(std::string_view pattern, const A&... args) noexcept {
    const KFormatArg list[] = {KFormatArg(args)..., KFormatArg()};
    return TryFormat(pattern, std::span<const KFormatArg>(list, sizeof...(A)));
  }
  // Formats one number with a format string ("0.0", "N0", "D2", ...), as a placeholder would.
  static std::string FormatValue(const KFormatArg& value, std::string_view format) { return value.ToString(format); }
};

}  // namespace Kavo
