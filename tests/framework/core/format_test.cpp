/*
 * Pins down the exact text that patterns, dates and log calls turn into. The logger tests go one
 * step beyond the formatter and read back what reached the engine's log, through the capture that
 * the shared fixture sets up. A bad pattern shows up in three ways: Format throws, TryFormat
 * returns an empty result, and the logger writes the raw text instead.
 */
#include <random>

#include "fixture.h"
#include "framework/core/k_date_time.h"
#include "framework/core/k_format.h"
#include "framework/core/k_logger.h"
#include "framework/core/k_util.h"

using namespace Kavo;

namespace {
// Describing the enum gives the formatter the enumerator names, so eFruit::Pear comes out as
// "Pear" and not as 1.
enum class eFruit { Apple, Pear };
BOOST_DESCRIBE_ENUM(eFruit, Apple, Pear)
}  // namespace

TEST(KFormatTest, NumberPatternsAsTheSystemUsesThem) {
  struct Case {
    const char* pattern;
    KFormatArg arg;
    const char* expected;
  };
  // Halves round away from zero: 2.5 with F0 gives 3, where rounding to even would give 2. A
  // negative value that rounds to zero loses its sign, so -0.04 becomes "0.0". Hex shows a
  // negative int as 32-bit two's complement, hence eight F digits for -1.
  const Case cases[] = {
      {"{0:0.0}", 2.26f, "2.3"},
      {"{0:0.0}", -3.0f, "-3.0"},
      {"{0:0.0}", 2.25, "2.3"},  // half away from zero, not to even
      {"{0:0.0}", -0.04, "0.0"},
      {"{0:0} %", 0.456 * 100, "46 %"},
      {"{0:0}", 0.5, "1"},
      {"{0:N0}", 1234567, "1,234,567"},
      {"{0:N2}", 1234.5, "1,234.50"},
      {"{0:D2}", 7, "07"},
      {"{0:D3}", -7, "-007"},
      {"{0:F1}", 0.05, "0.1"},
      {"{0:F0}", 2.5, "3"},
      {"{0:X}", 255, "FF"},
      {"{0:x4}", 255, "00ff"},
      {"{0:X}", -1, "FFFFFFFF"},
      {"{0:P0}", 0.5, "50 %"},
      {"{0:#,##0}", 1000, "1,000"},
      {"{0:#.##}", 1.5, "1.5"},
      {"{0:#.##}", 1.0, "1"},
      {"{0:00.00}", 3.14159, "03.14"},
      {"{0:0.00}", 0.999, "1.00"},
      {"{0:0;(0)}", -5, "(5)"},
      {"{0}", 0.1, "0.1"},
      {"{0}", 1.0, "1"},
      {"{0}", 2.26f, "2.26"},
      {"{0}", true, "True"},
      {"{0}", 'x', "x"},
      {"X {0}", 20, "X 20"},
      {"{0}학년", 3, "3학년"},
      {"{0}", eFruit::Pear, "Pear"},
      {"{0,5}", 42, "   42"},
      {"{0,-5}|", 42, "42   |"},
      {"{0,3}", "학년", " 학년"},  // width counts characters
      {"{{{0}}}", 1, "{1}"},
  };
  for (const auto& c : cases) EXPECT_EQ(KFormat::Format(c.pattern, std::span<const KFormatArg>(&c.arg, 1)), c.expected) << c.pattern;
}

TEST(KFormatTest, SeveralArgumentsAndReuse) {
  EXPECT_EQ(KFormat::Format("{0}({1:0.0}, {2:0.0}, {3:0.0})", "Door", 1.0f, 2.26f, -3.0f), "Door(1.0, 2.3, -3.0)");
  EXPECT_EQ(KFormat::Format("{1}{0}{1}", "a", "b"), "bab");
  EXPECT_EQ(KFormat::Format("no placeholders"), "no placeholders");
}

TEST(KFormatTest, InvalidPatternsAreErrorsAndTryFormatGivesNone) {
  // One argument is passed, so 0 is the only valid index and {1} is as wrong as an unclosed brace.
  // The huge index and width must be refused as well.
  for (const char* bad : {"{", "}", "{0", "{x}", "{1}", "{0:0.0", "a } b", "{0,}", "{-1}", "{9999999}", "{0,999999999}"}) {
    EXPECT_THROW(KFormat::Format(bad, 1), KFormatError) << bad;
    EXPECT_FALSE(KFormat::TryFormat(bad, 1).has_value()) << bad;
  }
  EXPECT_THROW(KFormat::Format("{0:D2}", 1.5), KFormatError);
}

TEST(KFormatTest, DatesFormatAndParseExactly) {
  KDateTime d{2024, 3, 9, 14, 5, 7};
  EXPECT_EQ(KFormat::Format("{0:yyyy-MM-dd} {1}", d, "09:30"), "2024-03-09 09:30");
  EXPECT_EQ(KFormat::Format("{0:HH:mm}", d), "14:05");
  EXPECT_EQ(KFormat::Format("{0:h:mm tt}", d), "2:05 PM");

  auto parsed = KDateTime::ParseExact("2024-03-09 09:30", "yyyy-MM-dd HH:mm");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->Hour, 9);
  EXPECT_EQ(parsed->Minute, 30);
  EXPECT_EQ(parsed->Day, 9);
  // A match must use up the whole text and name a real moment, so a trailing x, 30 February and
  // hour 24 are each refused.
  for (const char* bad : {"2024-03-09 9:30x", "2024-02-30 09:30", "2024-03-09 24:00", "2024-03-09", "", "abcd-ef-gh ij:kl"})
    EXPECT_FALSE(KDateTime::ParseExact(bad, "yyyy-MM-dd HH:mm")) << bad;
  EXPECT_EQ((KDateTime{2024, 2, 28, 23, 59, 59}.AddSeconds(2)), (KDateTime{2024, 2, 29, 0, 0, 1}));
}

class KLoggerTest : public FrameworkTest {};

TEST_F(KLoggerTest, LevelsColoursAndFlags) {
  KLogger::Write("a {0} b", 5);
  KLogger::WriteWarning("[Warning] w");
  KLogger::WriteError("e={0:0.0}", 1.25);
  KLogger::ColorWrite(eLogColor::RED, "x={0}", 3);
  KLogger::ColorWrite(eLogColor::WHITE, "w");
  // A false first argument drops the line, which is why six calls leave five lines.
  KLogger::Write(false, "never {0}", 1);
  auto lines = log->Lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].level, Engine::LogLevel::Info);
  EXPECT_EQ(lines[0].text, "a 5 b");
  EXPECT_EQ(lines[1].level, Engine::LogLevel::Warning);
  EXPECT_EQ(lines[2].level, Engine::LogLevel::Error);
  EXPECT_EQ(lines[2].text, "e=1.3");
  EXPECT_EQ(lines[3].text, "<color=red>x=3</color>");
  EXPECT_EQ(lines[4].text, "<color=white>w</color>");
}

TEST_F(KLoggerTest, TextsThatAreNotPatternsAreWrittenAsTheyAre) {
  // The text is tried as a pattern even without arguments: braces that don't parse leave it as
  // written, while valid doubled braces still shrink to single ones.
  KLogger::WriteError("parse failed: {\"code\": 1}");
  KLogger::Write("missing {3}", 1);
  KLogger::Write("literal {{braces}}");
  auto lines = log->Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "parse failed: {\"code\": 1}");
  EXPECT_EQ(lines[1].text, "missing {3}");
  EXPECT_EQ(lines[2].text, "literal {braces}");
}

TEST(KUtilLogTest, PositionLineHasOneDecimal) {
  EXPECT_EQ(KUtil::LogLine("Door", Engine::Vec3(1, 2.26f, -3)), "Door(1.0, 2.3, -3.0)");
}

TEST(KFormatTest, ArbitraryTextNeverThrowsFromTryFormatOrParseExact) {
  std::mt19937 rng(11);
  // The last character takes three bytes in UTF-8 and the picks are by byte, so the random strings
  // also contain broken sequences. The fixed seed repeats the same strings on each run.
  const std::string alphabet = "{}0123,:-#.%;'\\yMdHhmsft Nn DXxPE9a한";
  for (int i = 0; i < 5000; ++i) {
    std::string p;
    const int len = static_cast<int>(rng() % 24);
    for (int k = 0; k < len; ++k) p.push_back(alphabet[rng() % alphabet.size()]);
    (void)KFormat::TryFormat(p, 1.5, -7, "t", KDateTime{2024, 1, 2, 3, 4, 5});
    (void)KDateTime::ParseExact(p, "yyyy-MM-dd HH:mm");
    (void)KDateTime::ParseExact("2024-01-02 03:04", p);
  }
}
