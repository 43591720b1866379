// The difference between two frames' command lists: the rectangles it gives cover every command
// that appeared, went or changed places among the others, and leave alone the commands that
// stayed where they were in the order, at the start, the end or the middle of the list.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/render/draw_list.h"

namespace Engine::Testing {
namespace {

const std::map<char, DeviceRect> kPlaces = {
    {'A', {0, 0, 10, 10}},  {'B', {20, 0, 10, 10}}, {'C', {40, 0, 10, 10}},
    {'D', {60, 0, 10, 10}}, {'E', {80, 0, 10, 10}}, {'X', {40, 40, 10, 10}},
};

// One fill per letter, at its place.
DrawList Fills(const std::string& letters) {
  DrawList list;
  for (char l : letters) {
    const DeviceRect r = kPlaces.at(l);
    DrawCommand c;
    c.kind = DrawCommand::Kind::Fill;
    c.x = static_cast<float>(r.x);
    c.y = static_cast<float>(r.y);
    c.w = static_cast<float>(r.w);
    c.h = static_cast<float>(r.h);
    c.color = Color32{static_cast<std::uint8_t>(l), 40, 90, 255};
    c.bounds = r;
    list.Add(c);
  }
  return list;
}

TEST(DrawListTest, DifferenceCoversWhatChangedAndOnlyThat) {
  struct Case {
    const char* what;
    std::string before, after;
    std::string covered;    // letters whose places must lie inside the rectangles
    std::string untouched;  // letters whose places no rectangle may reach
    std::string eitherOf;   // of two commands that swapped, one at least is covered
  };
  const Case cases[] = {
      {"nothing changed", "ABCDE", "ABCDE", "", "ABCDEX", ""},
      {"one in the middle moved", "ABCDE", "ABXDE", "CX", "ABDE", ""},
      {"two in the middle swapped", "ABCDE", "ACBDE", "", "ADEX", "BC"},
      {"the first swapped with the last", "ABCDE", "EBCDA", "", "BCDX", "AE"},
      {"the last went", "ABCDE", "ABCD", "E", "ABCDX", ""},
      {"one came at the start", "ABCDE", "XABCDE", "X", "ABCDE", ""},
      {"one of two equal ones went", "AAB", "AB", "A", "BX", ""},
      {"an equal one came between", "ABAB", "ABAAB", "A", "X", ""},
      {"everything new", "AB", "CD", "ABCD", "EX", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<DeviceRect> dirty;
    ASSERT_TRUE(DrawList::Difference(Fills(c.before), Fills(c.after), 100, 100, dirty));
    auto covered = [&](char l) {
      for (const DeviceRect& r : dirty)
        if (RectContains(r, kPlaces.at(l))) return true;
      return false;
    };
    for (char l : c.covered) EXPECT_TRUE(covered(l)) << l;
    for (char l : c.untouched)
      for (const DeviceRect& r : dirty) EXPECT_FALSE(RectsOverlap(r, kPlaces.at(l))) << l;
    if (!c.eitherOf.empty()) {
      EXPECT_TRUE(covered(c.eitherOf[0]) || covered(c.eitherOf[1]));
    }
  }
}

}  // namespace
}  // namespace Engine::Testing
