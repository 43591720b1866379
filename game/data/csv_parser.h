#pragma once
// CsvParser: reads a tab-separated table resource (header line, then one record per line) into a
// dictionary of records. Every tab separates (no quoting), "\n" in a cell becomes a line break,
// a row with an empty first column is skipped, and the key is the first column converted to the
// dictionary's key type (or a running number). A key that does not convert, a repeated key or a
// row its record cannot bind stops the load with CsvParseError naming the table and line; the
// rows before it stay.
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/log.h"
#include "engine/resources/text_asset.h"
#include "game/data/csv_data_base.h"
#include "game/data/table_dictionary.h"
#include "game/data/table_text.h"

namespace Kavo::Mossbrick {

class CsvParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CsvParser {
 public:
  // The folder used when a caller names none.
  static const std::string s_data_path;

  // Dictionary form, the one the game uses. `path` is the folder ("03. Data/"); none means the
  // default folder, while an empty text is a folder of its own (the resources root). False when
  // the table is not among the resources; the dictionary is then untouched.
  template <class K, class T>
  static bool Load(TableDictionary<K, std::shared_ptr<T>>& res_datas, const std::string& fileName,
                   std::optional<std::string> path = std::nullopt, bool autoParse = false, bool generate_key = false) {
    return LoadRows<K, T>(res_datas, nullptr, 1, 1, fileName, path, autoParse, generate_key);
  }
  // As above; keys read from the key column (not generated, not enumerations) are also appended
  // to `res_mapper` as text, in row order.
  template <class K, class T>
  static bool Load(TableDictionary<K, std::shared_ptr<T>>& res_datas, std::vector<std::string>& res_mapper,
                   const std::string& fileName, std::optional<std::string> path = std::nullopt, bool autoParse = false,
                   bool generate_key = false) {
    return LoadRows<K, T>(res_datas, &res_mapper, 1, 1, fileName, path, autoParse, generate_key);
  }
  // The header is the line numbered `headline` (from 1); lines with a zero-based index below
  // `removeline` are not records.
  template <class K, class T>
  static bool Load(int headline, int removeline, TableDictionary<K, std::shared_ptr<T>>& res_datas,
                   const std::string& fileName, std::optional<std::string> path = std::nullopt, bool autoParse = false,
                   bool generate_key = false) {
    return LoadRows<K, T>(res_datas, nullptr, headline, removeline, fileName, path, autoParse, generate_key);
  }
  // One record from the second line; false also when the first line is empty.
  template <class T>
  static bool Load(std::shared_ptr<T>& res_data, const std::string& fileName,
                   std::optional<std::string> path = std::nullopt, bool autoParse = false, bool generate_key = false) {
    auto text = ReadTable(fileName, path);
    if (!text) return false;
    std::vector<std::string> lines;
    SplitLines(text->Text(), [&](std::string_view line, int) {
      lines.emplace_back(line);
      return lines.size() < 2;
    });
    if (lines.empty() || lines[0].empty()) return false;
    StoreHeader(fileName, SplitColumns(lines[0]));
    if (!res_data) res_data = std::make_shared<T>();
    if (lines.size() < 2) return true;
    std::vector<std::string> columns;
    SplitRowInto(lines[1], columns);
    BindRow(*res_data, std::move(columns), fileName, 2, autoParse);
    return true;
  }
  // One record under `key_name`, bound from every data row in turn.
  template <class K, class T>
  static bool LoadPerSheet(TableDictionary<K, std::shared_ptr<T>>& res_datas, const K& key_name,
                           const std::string& fileName, std::optional<std::string> path = std::nullopt,
                           bool autoParse = false, bool generate_key = false) {
    auto text = ReadTable(fileName, path);
    if (!text) return false;
    auto record = std::make_shared<T>();
    if (!res_datas.Add(key_name, record)) Fail(fileName, 0, "the key is already in the dictionary");
    std::vector<std::string> columns;
    ForEachLine(text->Text(), [&](std::string_view line, int number) {
      if (number == 1) {
        StoreHeader(fileName, SplitColumns(line));
        return true;
      }
      SplitRowInto(line, columns);
      if (!record->VarifyKey(columns[0])) return true;
      BindRow(*record, std::move(columns), fileName, number, autoParse);
      return true;
    });
    return true;
  }

  // Writes the header (`attribute`, or the stored header of `fileName`) and the records' values.
  // The default path is the default folder + file name + ".txt" under the resources root.
  template <class K, class T>
  static bool Save(const TableDictionary<K, std::shared_ptr<T>>& dict, const std::string& fileName,
                   const std::vector<std::string>& attribute = {}, const std::string& path = {}) {
    std::vector<const CsvData_base*> records;
    for (auto& [key, record] : dict) records.push_back(record.get());
    return SaveRecords(records, fileName, attribute, path);
  }

  // Replaces each text that starts with `starter` ("@Names/Title") by a value of a JSON resource
  // under `json_path`: the first piece names the resource and its top-level member, the further
  // pieces walk into it. A missing member gives an empty text; a missing resource stops and
  // answers false.
  static bool ParseJSON(std::vector<std::string>& string_list, const std::string& json_path, char starter,
                        std::string_view sep);

  // The header first stored for a table name (later loads keep it); empty when none.
  static std::vector<std::string> Header(const std::string& fileName);

  // The line and column rules, shared with tools and tests. `visit` answers false to stop.
  static void SplitLines(std::string_view text, const std::function<bool(std::string_view line, int number)>& visit) {
    ForEachLine(text, visit);
  }
  template <class Visit>
  static void ForEachLine(std::string_view text, Visit&& visit) {
    // A byte-order mark would otherwise become part of the first header name.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::size_t start = 0;
    int number = 0;
    // The next carriage return is looked up once and kept until a line passes it, so text with
    // line feeds only is searched for it once in all.
    std::size_t cr = text.find('\r');
    while (start < text.size()) {
      if (cr != std::string_view::npos && cr < start) cr = text.find('\r', start);
      // A lone carriage return also ends a line.
      const std::size_t lf = text.find('\n', start);
      const std::size_t limit = lf == std::string_view::npos ? text.size() : lf;
      const std::size_t end = cr < limit ? cr : limit;
      std::size_t next = end + 1;
      if (end < text.size() && text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
      if (!visit(text.substr(start, end - start), ++number)) return;
      start = next;
    }
  }
  static std::vector<std::string> SplitColumns(std::string_view line);
  static void ReplaceLineBreaks(std::vector<std::string>& columns);
  // Splits into `columns`, reusing the strings it holds.
  static void SplitColumnsInto(std::string_view line, std::vector<std::string>& columns);
  // The line's cells as views into it, backslash-n pairs untouched, written into `room` (which
  // only grows, so a list kept from row to row soon stops allocating). Every tab separates, so a
  // line of n tabs has n + 1 cells.
  static std::span<const std::string_view> SplitCells(std::string_view line, std::vector<std::string_view>& room);
  // SplitColumnsInto and ReplaceLineBreaks in one pass over the line.
  static void SplitRowInto(std::string_view line, std::vector<std::string>& columns);
  // The table's text resource, or null (with a log line) when it does not exist.
  static std::shared_ptr<const Engine::TextAsset> ReadTable(const std::string& fileName,
                                                           const std::optional<std::string>& path);
  // The table's bytes for records to keep views into, or null as above. The resource's text is
  // taken over when nothing else holds the resource, else copied.
  static std::shared_ptr<TableText> ReadTableText(const std::string& fileName, const std::optional<std::string>& path);

  static void Reset();

 private:
  static void StoreHeader(const std::string& fileName, std::vector<std::string> header);
  [[noreturn]] static void Fail(const std::string& fileName, int line, const std::string& what);
  static void WarnWidth(const std::string& fileName, int line, std::size_t columns);
  static bool SaveRecords(const std::vector<const CsvData_base*>& records, const std::string& fileName,
                          const std::vector<std::string>& attribute, const std::string& path);

  static void BindRow(CsvData_base& record, std::vector<std::string>&& columns, const std::string& fileName, int line,
                      bool autoParse);
  static void BindCells(CsvData_base& record, std::span<const std::string_view> cells,
                        const std::shared_ptr<TableText>& table, const std::string& fileName, int line);

  // The key's own text, for text keys; other key types never reach here at run time.
  template <class K>
  static const std::string& KeyText(const K& key) {
    if constexpr (std::is_same_v<K, std::string>) {
      return key;
    } else {
      static const std::string s_none;
      return s_none;
    }
  }

  template <class K>
  static std::optional<K> ConvertKey(const std::string& text) {
    if constexpr (std::is_same_v<K, std::string>) {
      return text;
    } else if constexpr (std::is_enum_v<K>) {
      return CsvData_base::TryParseEnum<K>(text);
    } else if constexpr (std::is_integral_v<K>) {
      auto v = CsvData_base::TryParseLong(text);
      if (!v || *v < static_cast<long long>(std::numeric_limits<K>::min()) ||
          (std::is_signed_v<K> && *v > static_cast<long long>(std::numeric_limits<K>::max())))
        return std::nullopt;
      return static_cast<K>(*v);
    } else if constexpr (std::is_floating_point_v<K>) {
      auto v = CsvData_base::TryParseDouble(text);
      if (!v) return std::nullopt;
      return static_cast<K>(*v);
    } else {
      static_assert(sizeof(K) == 0, "unsupported table key type");
    }
  }

  // A table's records are made side by side in blocks, each record's pointer sharing the hold
  // on its block: the rows of a table take a few allocations rather than one each. A block lives
  // while any of its records is held.
  template <class T>
  class RecordBlocks {
   public:
    explicit RecordBlocks(std::size_t rows) : _rows(rows < 16 ? 16 : rows) {}
    T& Next() {
      if (!_block || _block->size() == _block->capacity()) {
        // Room is never regrown, so the records made so far stay where they are.
        _block = std::make_shared<std::vector<T>>();
        _block->reserve(_rows);
      }
      return _block->emplace_back();
    }
    void DropLast() { _block->pop_back(); }
    std::shared_ptr<T> ShareLast() const { return std::shared_ptr<T>(_block, &_block->back()); }

   private:
    std::size_t _rows;
    std::shared_ptr<std::vector<T>> _block;
  };

  template <class K, class T>
  static bool LoadRows(TableDictionary<K, std::shared_ptr<T>>& res_datas, std::vector<std::string>* res_mapper,
                       int headline, int removeline, const std::string& fileName,
                       const std::optional<std::string>& path, bool autoParse, bool generate_key) {
    auto table = ReadTableText(fileName, path);
    if (!table) return false;
    long long nextKey = 1;
    std::size_t width = 0;
    // Binding by position reads the cells where they stand in the table's bytes; binding by
    // field goes through one column list for all rows (records take the texts over, the list
    // keeps its room).
    std::vector<std::string> columns;
    std::vector<std::string_view> cellRoom;
    std::span<const std::string_view> cells;
    if (autoParse) columns.reserve(12);
    else cellRoom.resize(16);
    // The lines are found first, so the rows' room is known before the first record is made
    // (a line's bytes change only inside its own line).
    std::vector<std::string_view> lines;
    lines.reserve(64);
    ForEachLine(table->Bytes(), [&](std::string_view line, int) {
      lines.push_back(line);
      return true;
    });
    res_datas.Reserve(lines.size());
    RecordBlocks<T> records(lines.size());
    const auto row = [&](std::string_view line, int number) {
      if (number == headline) {
        SplitColumnsInto(line, columns);
        width = columns.size();
        StoreHeader(fileName, columns);
      }
      if (number - 1 < removeline) return true;
      std::string first;
      std::size_t count;
      if (autoParse) {
        SplitRowInto(line, columns);
        first = columns[0];
        count = columns.size();
      } else {
        // The row's line breaks are written in place once, before its cells are taken.
        cells = SplitCells(table->LineBreaks(line), cellRoom);
        first = cells[0];
        count = cells.size();
      }
      T& record = records.Next();
      if (!record.VarifyKey(first)) {
        records.DropLast();
        return true;
      }
      if (width && count > width) WarnWidth(fileName, number, count);
      // The key's text is kept only where it is needed afterwards (text keys, the mapper, an
      // error message).
      constexpr bool kTextKey = std::is_same_v<K, std::string>;
      std::optional<K> key;
      std::string keyText;
      if (generate_key) keyText = std::move(first);
      else {
        key = ConvertKey<K>(first);
        if (!kTextKey && (!key || (res_mapper && !std::is_enum_v<K>))) keyText = std::move(first);
      }
      if (autoParse) BindRow(record, std::move(columns), fileName, number, true);
      else BindCells(record, cells, table, fileName, number);
      if (generate_key) {
        if constexpr (kTextKey) key = std::to_string(nextKey);
        else key = ConvertKey<K>(std::to_string(nextKey));
        if (!key) Fail(fileName, number, "the generated key " + std::to_string(nextKey) + " does not fit the key type");
        ++nextKey;
      } else if (!key) {
        Fail(fileName, number, "the key \"" + keyText + "\" does not convert to the key type");
      }
      const std::string& shownKey = (kTextKey && !generate_key) ? KeyText(*key) : keyText;
      // Number keys keep no text of their own; the cell's text names them in the message.
      if (!res_datas.Add(*key, records.ShareLast()))
        Fail(fileName, number, "the key \"" + (shownKey.empty() ? first : shownKey) + "\" appears twice");
      if (res_mapper && !generate_key && !std::is_enum_v<K>) res_mapper->push_back(shownKey);
      return true;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) row(lines[i], static_cast<int>(i) + 1);
    return true;
  }
};

}  // namespace Kavo::Mossbrick
