#pragma once
// CsvData_base: the base of every table record. It decides per row whether the row is taken
// (VarifyKey) and binds the row's columns to fields: by position in each record's own Parse, or
// automatically by field type or by header name. The class-wide Parse* functions are the cell
// conversions every record uses; a cell that does not convert gives the type's zero value.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>
#include <boost/mp11.hpp>

#include "engine/math/math.h"
#include "game/data/table_text.h"

namespace Kavo::Mossbrick {

// A row that a record cannot bind (too few columns, a vector that is not a vector). The loader
// adds the table and line to the message.
class CsvRowError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CsvData_base {
 public:
  virtual ~CsvData_base() = default;

  // Whether the row with this key text is taken: by default every row with a key.
  virtual bool VarifyKey(const std::string& KeyValue);
  // Binds the row (index 0 is the key column) by position. The base binds nothing.
  virtual void Parse(const std::vector<std::string>& inputData);
  // The loader's form: the record may take the texts over. By default it binds a view of them.
  virtual void Parse(std::vector<std::string>&& inputData) { Parse(static_cast<const std::vector<std::string>&>(inputData)); }
  // The loader's form for binding by position: the row's cells as views into `table`'s bytes,
  // their line breaks already written (each backslash-n pair a line feed). By default the cells
  // become texts for Parse; a record can read them directly instead, and keep views into the
  // table's bytes while it holds `table`.
  virtual void ParseCells(std::span<const std::string_view> cells, const std::shared_ptr<TableText>& table);
  // Binds by header name: the public field named like the header column takes that column.
  virtual void AutoParse(const std::vector<std::string>& attribute, const std::vector<std::string>& inputData);
  // Binds by the record's own field list (see CsvRecord).
  virtual void AutoParse(const std::vector<std::string>& inputData);

  virtual std::shared_ptr<CsvData_base> Clone() const = 0;
  virtual std::shared_ptr<CsvData_base> DeepClone() const = 0;
  // The record's field values as table text, in the order the loader's Save writes them (the
  // reverse of the listed order). Records without a field list give none.
  virtual std::vector<std::string> FieldTexts() const { return {}; }

  // A cell as it stands in the table text, with each backslash-n pair turned into a line feed.
  static std::string CellText(std::string_view cell);
  static void AssignCellText(std::string& out, std::string_view cell);

  // Cell conversions. Surrounding white space and a sign are allowed in numbers.
  static bool ParseBool(std::string_view str);
  static int ParseInt(std::string_view str) {
    long long value;
    // Up to nine digits always fit.
    if (str.size() <= 9 && ReadDigits(str, value)) return static_cast<int>(value);
    return ParseIntText(str);
  }
  static std::int32_t ParseInt32(std::string_view str) { return ParseInt(str); }
  static long long ParseLong(std::string_view str);
  static std::int64_t ParseInt64(std::string_view str) { return ParseLong(str); }
  static float ParseFloat(std::string_view str);
  static double ParseDouble(std::string_view str);
  static std::optional<long long> TryParseLong(std::string_view str) {
    long long value;
    if (ReadDigits(str, value)) return value;
    return TryParseLongText(str);
  }
  static std::optional<double> TryParseDouble(std::string_view str);
  static std::optional<bool> TryParseBool(std::string_view str);
  // "x,y,z"; fewer than three pieces gives the zero vector, a piece that is not a number throws
  // CsvRowError.
  static Engine::Vec3 ParseVector3(std::string_view str_in);

  static std::vector<std::string> ParseStringArray(std::string_view str_line, std::string_view separator);
  static std::vector<int> ParseIntArray(std::string_view str_line, std::string_view separator);
  static std::vector<long long> ParseLongArray(std::string_view str_line, std::string_view separator);
  static std::vector<float> ParseFloatArray(std::string_view str_line, std::string_view separator);
  // Lists keep only the pieces that convert (text lists: the non-empty ones).
  static std::vector<int> ParseIntList(std::string_view str_line, std::string_view separator);
  static std::vector<long long> ParseLongList(std::string_view str_line, std::string_view separator);
  static std::vector<float> ParseFloatList(std::string_view str_line, std::string_view separator);
  static std::vector<std::string> ParseStringList(std::string_view str_line, std::string_view separator);

  // Member by exact name; none when no member has that name.
  template <class E>
  static std::optional<E> TryParseEnum(std::string_view str_enum) {
    std::optional<E> found;
    boost::mp11::mp_for_each<boost::describe::describe_enumerators<E>>([&](auto D) {
      if (!found && str_enum == D.name) found = D.value;
    });
    return found;
  }
  // The generic form: the zero member when no member has that name.
  template <class E>
  static E ParseEnum(std::string_view str_enum) {
    return TryParseEnum<E>(str_enum).value_or(static_cast<E>(0));
  }
  template <class E>
  static std::vector<E> ParseEnumArray(std::string_view str_line, std::string_view separator) {
    std::vector<E> out;
    for (auto& piece : ParseStringArray(str_line, separator)) out.push_back(ParseEnum<E>(piece));
    return out;
  }
  template <class E>
  static std::vector<E> ParseEnumList(std::string_view str_line, std::string_view separator) {
    std::vector<E> out;
    for (auto& piece : ParseStringArray(str_line, separator))
      if (auto e = TryParseEnum<E>(piece)) out.push_back(*e);
    return out;
  }
  // Pieces split by "#", their values or-ed together.
  template <class E>
  static E ParseEnumMask(std::string_view str_enum_array) {
    std::int64_t mask = 0;
    for (auto& piece : ParseStringArray(str_enum_array, "#"))
      if (auto e = TryParseEnum<E>(piece)) mask |= static_cast<std::int64_t>(*e);
    return static_cast<E>(mask);
  }
  // "k,v#k,v": a pair that does not split into exactly two pieces is skipped.
  template <class K, class V>
  static void ParseDictionary(std::map<K, V>& out, std::string_view str_line, std::string_view sep1,
                              std::string_view sep2) {
    for (auto& pair : ParseStringArray(str_line, sep1)) {
      auto kv = ParseStringArray(pair, sep2);
      if (kv.size() != 2) continue;
      out[ConvertCell<K>(kv[0])] = ConvertCell<V>(kv[1]);
    }
  }
  template <class K, class V>
  static std::map<K, V> ParseDictionary(std::string_view str_line, std::string_view sep1, std::string_view sep2) {
    std::map<K, V> out;
    ParseDictionary(out, str_line, sep1, sep2);
    return out;
  }

  // One cell converted to a scalar type by the rules above.
  template <class T>
  static T ConvertCell(std::string_view cell) {
    if constexpr (std::is_same_v<T, bool>) return ParseBool(cell);
    else if constexpr (std::is_enum_v<T>) return ParseEnum<T>(cell);
    else if constexpr (std::is_integral_v<T>) return static_cast<T>(ParseLong(cell));
    else if constexpr (std::is_floating_point_v<T>) return static_cast<T>(ParseDouble(cell));
    else if constexpr (std::is_same_v<T, std::string>) return std::string(cell);
    else return T{};
  }

 protected:
  CsvData_base() = default;
  CsvData_base(const CsvData_base&) = default;
  CsvData_base& operator=(const CsvData_base&) = default;

  // Throws CsvRowError when the row has fewer than `count` columns.
  static void RequireColumns(const std::vector<std::string>& inputData, std::size_t count, const char* recordName) {
    RequireColumns(inputData.size(), count, recordName);
  }
  static void RequireColumns(std::size_t columns, std::size_t count, const char* recordName);

 private:
  // Most number cells are a few bare digits, read here without a call; true when `str` is one to
  // eighteen digits (which cannot overflow) and nothing else.
  static bool ReadDigits(std::string_view str, long long& value) {
    if (str.empty() || str.size() > 18) return false;
    long long v = 0;
    for (const char c : str) {
      const unsigned digit = static_cast<unsigned char>(c) - static_cast<unsigned>('0');
      if (digit > 9) return false;
      v = v * 10 + digit;
    }
    value = v;
    return true;
  }
  // The general forms: white space, a sign, long numbers.
  static std::optional<long long> TryParseLongText(std::string_view str);
  static int ParseIntText(std::string_view str);
};

}  // namespace Kavo::Mossbrick
