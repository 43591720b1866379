/*
 * Writes small tab-separated tables into a temporary folder and checks what CsvParser makes of
 * them: rows, keys, errors and the binding of cells to fields. WriteTable puts the text down, Load
 * hands the cells of a data row to a record, and the tests then look at the dictionary, the
 * remembered header or the captured log. RowRecord keeps raw cells for the layout checks, while
 * AutoRecord is bound through its described fields. Headers are remembered by table name across
 * loads, so a name used again with other columns needs CsvParser::Reset() first. The cell
 * converters, saving and JSON references are checked at the end.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "game/data/csv_parser.h"
#include "game/data/csv_record.h"
#include "table_fixture.h"

using namespace Kavo::Mossbrick;

namespace {

// Keeps the columns it was given, so the tests see exactly what a record receives.
class RowRecord : public CsvData_base {
 public:
  // The complete row with the key cell first: the line "1\ta" arrives as {"1", "a"}.
  std::vector<std::string> columns;
  void Parse(const std::vector<std::string>& inputData) override { columns = inputData; }
  std::shared_ptr<CsvData_base> Clone() const override { return std::make_shared<RowRecord>(*this); }
  // The one member is a vector of strings, which the copy constructor already duplicates, so both
  // kinds of clone are the same.
  std::shared_ptr<CsvData_base> DeepClone() const override { return Clone(); }
};

// The values matter to the tests: Red is 0, the result for unreadable names, and Green and Blue
// are separate bits that combine to 3 in a mask.
enum class eColour { Red = 0, Green = 1, Blue = 2 };
// Names are looked up through this list, so an enumerator missing from it could not be read from a
// cell.
BOOST_DESCRIBE_ENUM(eColour, Red, Green, Blue)

struct Inner {
  int a = 0;
  std::string b;
};
// The order counts: binding runs from the last member to the first, so b takes the earlier column
// and a the later one.
BOOST_DESCRIBE_STRUCT(Inner, (), (a, b))

// A record bound automatically: the row's first column reaches the last listed field.
class AutoRecord : public CsvRecord<AutoRecord> {
 public:
  // Elements are split at '#', and an unreadable one keeps its place as 0: "1#x#3" gives {1, 0,
  // 3}.
  std::vector<int> numbers;
  // '#' separates the pairs and ',' the key from its value; a piece without a value is dropped.
  std::map<std::string, int> pairs;
  Inner inner;
  eColour colour = eColour::Red;
  Engine::Vec3 position{0.0f};
  bool flag = false;
  float ratio = 0;
  std::string key;
  // This list is the table's column order reversed: key takes column 1, ratio column 2, numbers
  // the last. A field added in the wrong place shifts the cells of those listed before it. inner
  // uses up two columns, so these eight fields need nine.
  BOOST_DESCRIBE_CLASS(AutoRecord, (), (numbers, pairs, inner, colour, position, flag, ratio, key), (), ())
};

using Rows = TableDictionary<int, std::shared_ptr<RowRecord>>;

class TableLoaderTest : public MbTest::TableFixture {};

struct LayoutCase {
  const char* name;
  std::string text;
  // The rows in table order, each with its parsed key and its cells as text.
  std::vector<std::pair<int, std::vector<std::string>>> expected;
};

TEST_F(TableLoaderTest, LinesColumnsAndSkippedRows) {
  // Parsing a key does not change its cell: " +5 " gives key 5, yet the column keeps its spaces.
  // Quotes do not protect a tab, so "a\tb" in quotes becomes two cells, each with one quote mark.
  const std::vector<LayoutCase> cases = {
      {"header only", "ID\tA\n", {}},
      {"header without line end", "ID\tA", {}},
      {"LF, CR and CRLF endings; last line without one", "ID\tA\n1\ta\r2\tb\r\n3\tc",
       {{1, {"1", "a"}}, {2, {"2", "b"}}, {3, {"3", "c"}}}},
      {"empty key and blank lines are skipped", "ID\tA\n1\ta\n\tlost\n\n2\tb\n", {{1, {"1", "a"}}, {2, {"2", "b"}}}},
      {"backslash-n becomes a line break in every column", "ID\tA\tB\n1\tone\\ntwo\t\\n\n",
       {{1, {"1", "one\ntwo", "\n"}}}},
      {"every tab separates; quotes are plain", "ID\tA\tB\n1\t\"a\tb\"\t\n", {{1, {"1", "\"a", "b\"", ""}}}},
      {"empty columns kept", "ID\tA\tB\n7\t\t\n", {{7, {"7", "", ""}}}},
      {"keys allow a sign and surrounding space", "ID\tA\n +5 \tx\n-3\ty\n", {{5, {" +5 ", "x"}}, {-3, {"-3", "y"}}}},
      {"byte-order mark is not part of the header", "\xEF\xBB\xBFID\tA\n1\ta\n", {{1, {"1", "a"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Engine::Resources::Reset();
    // All cases share the name "Layout"; without this the first case's header would stay in force
    // for the others.
    CsvParser::Reset();
    WriteTable("T/Layout", c.text);
    Rows rows;
    ASSERT_TRUE(CsvParser::Load(rows, "Layout", std::string("T/")));
    // Stops the test on a mismatch, since the loop below indexes expected by the number of rows
    // loaded.
    ASSERT_EQ(rows.size(), c.expected.size());
    std::size_t i = 0;
    // Compared by position: the case with signs expects 5 before -3, so the dictionary has to keep
    // table order and not sort its keys.
    for (auto& [key, record] : rows) {
      EXPECT_EQ(key, c.expected[i].first);
      EXPECT_EQ(record->columns, c.expected[i].second);
      ++i;
    }
  }
}

// Rows much longer than one search step, with tabs and line breaks at every offset around the
// steps' edges: each row's cells are those of a plain split at every tab.
TEST_F(TableLoaderTest, LongRowsSplitAtEveryTab) {
  std::string text = "ID\tA\n";
  std::vector<std::vector<std::string>> expected;
  for (int row = 1; row <= 40; ++row) {
    std::vector<std::string> cells{std::to_string(row)};
    std::string line = cells[0];
    for (int cell = 0; cell < 6; ++cell) {
      // Lengths run from 0 to 22 and shift with the row, which moves the tabs along. Row 1 gets
      // cells of 1, 6, 11, 16, 21 and 3 characters.
      std::string raw(static_cast<std::size_t>((row + cell * 5) % 23), static_cast<char>('a' + cell));
      std::string shown = raw;
      // A backslash-n pair at a different place in each cell, some cells with a plain backslash.
      if (raw.size() > 3 && cell % 2 == 0) {
        const std::size_t at = static_cast<std::size_t>(row) % raw.size();
        // Two characters go into the file, backslash and n, but one line break is expected back,
        // so raw and shown differ in length from here on.
        raw.insert(at, "\\n");
        shown.insert(at, "\n");
      } else if (raw.size() > 3) {
        // Here the backslash is followed by a tab or a line end, not by n, so it has to come
        // through unchanged.
        raw += "\\";
        shown += "\\";
      }
      line += "\t" + raw;
      cells.push_back(shown);
    }
    // Every third row ends in CRLF, and its carriage return must not turn up in the last cell.
    text += line + (row % 3 == 0 ? "\r\n" : "\n");
    expected.push_back(cells);
  }
  WriteTable("T/Long", text);
  Rows rows;
  ASSERT_TRUE(CsvParser::Load(rows, "Long", std::string("T/")));
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(rows.at(static_cast<int>(i + 1))->columns, expected[i]) << "row " << i + 1;
}

TEST_F(TableLoaderTest, StrayTabWarnsWithTableAndLine) {
  WriteTable("T/Wide", "ID\tA\n1\ta\n2\tb\t\n");
  Engine::LogCapture log;
  Rows rows;
  ASSERT_TRUE(CsvParser::Load(rows, "Wide", std::string("T/")));
  ASSERT_EQ(rows.size(), 2u);
  // The header has two columns, but the tab at the end opens a third, empty cell. The row is kept
  // with all three; the surplus only causes a warning.
  EXPECT_EQ(rows.at(2)->columns.size(), 3u);
  EXPECT_TRUE(log.Contains(Engine::LogLevel::Warning, "\"Wide\", line 3"));
}

TEST_F(TableLoaderTest, GeneratedKeysCountTakenRowsOnly) {
  WriteTable("T/Gen", "ID\tA\nx\t1\n\t2\ny\t3\nz\t4\n");
  TableDictionary<std::string, std::shared_ptr<RowRecord>> rows;
  // The last two arguments are automatic binding, off, and generated keys, on.
  ASSERT_TRUE(CsvParser::Load(rows, "Gen", std::string("T/"), false, true));
  // The row with an empty first cell is skipped and uses up no number: x becomes 1, y becomes 2
  // and z becomes 3.
  EXPECT_EQ(rows.Keys(), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(rows.at("3")->columns[0], "z");
}

struct ErrorCase {
  const char* name;
  std::string text;
  // Rows read before the bad line stay in the dictionary, so whoever catches the error holds a
  // partly filled table.
  std::size_t keptRows;
  const char* message;
};

TEST_F(TableLoaderTest, BadKeysStopTheLoadAtTheirLine) {
  const std::vector<ErrorCase> cases = {
      {"letters for an int key", "ID\tA\n1\ta\nabc\tb\n3\tc\n", 1, "\"Bad\", line 3"},
      {"a repeated key", "ID\tA\n1\ta\n2\tb\n1\tc\n", 2, "\"Bad\", line 4: the key \"1\" appears twice"},
      {"a key past the int range", "ID\tA\n99999999999\ta\n", 0, "\"Bad\", line 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTable("T/Bad", c.text);
    Engine::LogCapture log;
    Rows rows;
    EXPECT_THROW(CsvParser::Load(rows, "Bad", std::string("T/")), CsvParseError);
    EXPECT_EQ(rows.size(), c.keptRows);
    EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, c.message));
  }
}

TEST_F(TableLoaderTest, MissingTableLeavesTheDictionaryAlone) {
  Rows rows;
  rows.Add(9, std::make_shared<RowRecord>());
  Engine::LogCapture log;
  // A missing table is reported by the return value, not by an exception, and row 9 has to survive
  // it.
  EXPECT_FALSE(CsvParser::Load(rows, "Nowhere", std::string("T/")));
  EXPECT_EQ(rows.size(), 1u);
  // No folder given: the default one.
  WriteTable("DataInfo/Default", "ID\n4\n");
  EXPECT_TRUE(CsvParser::Load(rows, "Default"));
  EXPECT_TRUE(rows.Contains(4));
}

TEST_F(TableLoaderTest, FirstHeaderOfANameIsKept) {
  WriteTable("A/Same", "ID\tFirst\n");
  WriteTable("B/Same", "ID\tSecond\tThird\n");
  Rows rows;
  ASSERT_TRUE(CsvParser::Load(rows, "Same", std::string("A/")));
  ASSERT_TRUE(CsvParser::Load(rows, "Same", std::string("B/")));
  // Headers are kept by name without the folder, so B/Same loads its rows but Header still answers
  // with the columns of A/Same.
  EXPECT_EQ(CsvParser::Header("Same"), (std::vector<std::string>{"ID", "First"}));
}

TEST_F(TableLoaderTest, OtherLoadForms) {
  WriteTable("T/Forms", "title line\nID\tA\n1\ta\n2\tb\n\t\n3\tc\n");
  // Header on line 2, the first two lines are not records.
  Rows rows;
  ASSERT_TRUE(CsvParser::Load(2, 2, rows, "Forms", std::string("T/")));
  // The line holding just a tab has an empty key and is skipped in this form too.
  EXPECT_EQ(rows.Keys(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(CsvParser::Header("Forms"), (std::vector<std::string>{"ID", "A"}));

  WriteTable("T/Mapped", "ID\tA\n10\ta\n20\tb\n");
  Rows mappedRows;
  std::vector<std::string> mapper;
  ASSERT_TRUE(CsvParser::Load(mappedRows, mapper, "Mapped", std::string("T/")));
  // The mapper receives the keys as text, in table order.
  EXPECT_EQ(mapper, (std::vector<std::string>{"10", "20"}));

  std::shared_ptr<RowRecord> single;
  // Given a single record instead of a dictionary, Load binds the first data row.
  ASSERT_TRUE(CsvParser::Load(single, "Mapped", std::string("T/")));
  EXPECT_EQ(single->columns, (std::vector<std::string>{"10", "a"}));
  WriteTable("T/NoHeader", "\nID\n");
  std::shared_ptr<RowRecord> none;
  // The first line, where the header belongs, is empty, so nothing is loaded.
  EXPECT_FALSE(CsvParser::Load(none, "NoHeader", std::string("T/")));

  TableDictionary<std::string, std::shared_ptr<RowRecord>> sheet;
  // The whole table goes into one record under the given key. RowRecord overwrites its columns for
  // each row; a record that needs them all has to gather them in Parse.
  ASSERT_TRUE(CsvParser::LoadPerSheet(sheet, std::string("all"), "Mapped", std::string("T/")));
  ASSERT_EQ(sheet.size(), 1u);
  EXPECT_EQ(sheet.at("all")->columns, (std::vector<std::string>{"20", "b"}));  // the last row bound last
}

TEST_F(TableLoaderTest, AutomaticBindingByFieldsAndByHeader) {
  WriteTable("T/Auto", "Key\tRatio\tFlag\tPos\tColour\tA\tB\tPairs\tNumbers\n"
                       "k1\t0.5\tTRUE\t1,2,3\tBlue\t7\tseven\tx,1#y,2#bad\t1#x#3\n"
                       "k2\tnope\tmaybe\t1,2\tPurple\tq\t\t\t\n");
  TableDictionary<std::string, std::shared_ptr<AutoRecord>> rows;
  ASSERT_TRUE(CsvParser::Load(rows, "Auto", std::string("T/"), true));
  const auto& k1 = *rows.at("k1");
  EXPECT_EQ(k1.key, "k1");
  EXPECT_FLOAT_EQ(k1.ratio, 0.5f);
  EXPECT_TRUE(k1.flag);
  EXPECT_EQ(k1.position, Engine::Vec3(1, 2, 3));
  EXPECT_EQ(k1.colour, eColour::Blue);
  // A nested type is read last field first as well.
  EXPECT_EQ(k1.inner.b, "7");
  // The second cell, "seven", went to a and is no number, so a is 0.
  EXPECT_EQ(k1.inner.a, 0);
  EXPECT_EQ(k1.pairs, (std::map<std::string, int>{{"x", 1}, {"y", 2}}));
  EXPECT_EQ(k1.numbers, (std::vector<int>{1, 0, 3}));
  // Unreadable cells do not stop this form: "nope" gives 0, "maybe" gives false, two numbers make
  // no vector and the unlisted "Purple" gives Red.
  const auto& k2 = *rows.at("k2");
  EXPECT_FLOAT_EQ(k2.ratio, 0.0f);
  EXPECT_FALSE(k2.flag);
  EXPECT_EQ(k2.position, Engine::Vec3(0.0f));
  EXPECT_EQ(k2.colour, eColour::Red);

  AutoRecord named;
  // With a header, cells are matched by name: the order is free, "unknown" is passed over and
  // fields without a column keep their values.
  named.AutoParse({"key", "ratio", "unknown", "numbers", "colour"}, {"n1", "2.5", "ignored", "4#5", "Green"});
  EXPECT_EQ(named.key, "n1");
  EXPECT_FLOAT_EQ(named.ratio, 2.5f);
  EXPECT_EQ(named.numbers, (std::vector<int>{4, 5}));
  EXPECT_EQ(named.colour, eColour::Green);
  // Stricter than binding by position, where the unreadable ratio "nope" became 0.
  EXPECT_THROW(named.AutoParse({"ratio"}, {"lots"}), CsvRowError);
}

TEST_F(TableLoaderTest, RecordErrorsNameTableAndLine) {
  WriteTable("T/Vec", "Key\tRatio\tFlag\tPos\n"
                      "k1\t1\tTrue\t1,2,3\n"
                      "k2\t1\tTrue\t1,zwei,3\n");
  TableDictionary<std::string, std::shared_ptr<AutoRecord>> rows;
  Engine::LogCapture log;
  // The row is shorter than the record's fields: reading past its end is an error.
  EXPECT_THROW(CsvParser::Load(rows, "Vec", std::string("T/"), true), CsvParseError);
  EXPECT_TRUE(log.Contains(Engine::LogLevel::Error, "\"Vec\", line 2"));
  // A record whose binding failed is not added.
  EXPECT_TRUE(rows.empty());
}

TEST(CellParsing, Conversions) {
  EXPECT_EQ(CsvData_base::ParseInt(" 12 "), 12);
  EXPECT_EQ(CsvData_base::ParseInt("-7"), -7);
  // The whole text has to be an integer: there is no cutting down to 1.
  EXPECT_EQ(CsvData_base::ParseInt("1.5"), 0);
  // Past the int range the result is 0, not a wrapped number; ParseLong is the one to use for such
  // values.
  EXPECT_EQ(CsvData_base::ParseInt("3000000000"), 0);
  EXPECT_EQ(CsvData_base::ParseLong("3000000000"), 3000000000LL);
  EXPECT_FLOAT_EQ(CsvData_base::ParseFloat("2.25"), 2.25f);
  EXPECT_FLOAT_EQ(CsvData_base::ParseFloat("abc"), 0.0f);
  EXPECT_TRUE(CsvData_base::ParseBool("tRuE"));
  EXPECT_FALSE(CsvData_base::ParseBool("1"));
  // The wrong number of components gives the zero vector, whereas a component that is no number
  // throws.
  EXPECT_EQ(CsvData_base::ParseVector3("1,2"), Engine::Vec3(0.0f));
  EXPECT_THROW(CsvData_base::ParseVector3("1,x,2"), CsvRowError);
  // The array form keeps positions by putting 0 for "x"; the list form below drops it, so later
  // elements move up.
  EXPECT_EQ(CsvData_base::ParseIntArray("1,x,3", ","), (std::vector<int>{1, 0, 3}));
  EXPECT_EQ(CsvData_base::ParseIntList("1,x,3", ","), (std::vector<int>{1, 3}));
  EXPECT_EQ(CsvData_base::ParseStringList("a,,b", ","), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(CsvData_base::ParseEnum<eColour>("blue"), eColour::Red);  // letter case counts
  // ParseEnum's Red cannot be told from a real "Red"; this form can report the failure.
  EXPECT_FALSE(CsvData_base::TryParseEnum<eColour>("blue").has_value());
  EXPECT_EQ(CsvData_base::ParseEnumList<eColour>("Blue#Nope#Green", "#"), (std::vector<eColour>{eColour::Blue, eColour::Green}));
  EXPECT_EQ(static_cast<int>(CsvData_base::ParseEnumMask<eColour>("Green#Blue")), 3);
  // An entry needs exactly two parts: "b" has one and "c:3:4" has three, so both are dropped.
  // "d:x" stays, with 0 for its unreadable value.
  auto dict = CsvData_base::ParseDictionary<std::string, int>("a:1;b;c:3:4;d:x", ";", ":");
  EXPECT_EQ(dict, (std::map<std::string, int>{{"a", 1}, {"d", 0}}));
}

TEST_F(TableLoaderTest, SaveWritesHeaderAndValuesBack) {
  TableDictionary<std::string, std::shared_ptr<AutoRecord>> rows;
  auto r = std::make_shared<AutoRecord>();
  r->key = "k";
  r->ratio = 1.5f;
  r->flag = true;
  rows.Add("k", r);
  const auto file = _root / "saved.txt";
  // The header line is the caller's list, written as given, so its order has to match the reversed
  // field list by hand.
  ASSERT_TRUE(CsvParser::Save(rows, "Saved", {"Key", "Ratio", "Flag"}, file.string()));
  std::ifstream in(file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Values in reverse of the field list, empty ones skipped.
  EXPECT_EQ(text.substr(0, 15), "Key\tRatio\tFlag\n");
  // A tab follows each value, the last one included, which is why one stands before the line
  // break.
  EXPECT_NE(text.find("k\t1.5\tTrue\t\n"), std::string::npos);
}

TEST_F(TableLoaderTest, ParseJsonReplacesReferences) {
  auto file = _root / "Resources" / "Json" / "Names.json";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << R"({"Names": {"title": "모스", "count": 3}})";
  std::vector<std::string> texts{"plain", "@Names/title", "@Names/count", "@Names/none"};
  // A text starting with '@' names a file and an entry in it. The number 3 comes back as text, and
  // an entry that is not there becomes an empty string without failing the call.
  ASSERT_TRUE(CsvParser::ParseJSON(texts, "Json", '@', "/"));
  EXPECT_EQ(texts, (std::vector<std::string>{"plain", "모스", "3", ""}));
  std::vector<std::string> missing{"@Other/x"};
  // A file that is not there, unlike a missing entry, makes the call return false.
  EXPECT_FALSE(CsvParser::ParseJSON(missing, "Json", '@', "/"));
}

}  // namespace
