/*
 * Turns a child's saved record from JSON text into a checked structure and back. ParseChildRecord
 * reads the text under a depth limit, then Parse checks one field after another and throws a
 * Refusal at the first broken rule, which comes back to the caller as an empty result with a
 * reason. ToJson writes the same layout, so its output can be parsed again if the values keep to
 * the limits.
 */
#include "server/child_record.h"

#include <map>

#include <nlohmann/json.hpp>

namespace MbServer {

namespace {

using nlohmann::json;

// A record is small and flat; anything nested deeper is not one.
constexpr int kMaxDepth = 6;

// Thrown by the checks below and caught in ParseChildRecord, so it does not leave this unit.
struct Refusal {
  std::string why;
};

// The result refers into the given object, so it is valid only while the parsed document lives.
const json& Member(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) throw Refusal{std::string("\"") + name + "\" is missing"};
  return *it;
}

// A value such as 3.0 is refused, since JSON numbers with a fraction part are not integers here.
// An unsigned value too large for 64 signed bits turns negative in the conversion
// (18446744073709551615 becomes -1) and fails the range check.
int Count(const json& value, const std::string& what, int max) {
  if (!value.is_number_integer()) throw Refusal{what + " is not a whole number"};
  const std::int64_t n = value.get<std::int64_t>();
  if (n < 0 || n > max) throw Refusal{what + " is outside 0-" + std::to_string(max)};
  return static_cast<int>(n);
}

// The limit counts bytes, not characters, so a Hangul syllable in UTF-8 uses three. The bytes must
// be unsigned: as signed values, those from 0x80 up would be negative and be refused as control
// characters.
bool IsPieceName(const std::string& name) {
  if (name.empty() || name.size() > ChildRecord::kMaxNameBytes) return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

ChildRecord Parse(const json& root) {
  if (!root.is_object()) throw Refusal{"the record is not a JSON object"};
  ChildRecord record;

  const json& blocks = Member(root, "blocks");
  if (!blocks.is_array() || blocks.size() != 4) throw Refusal{"\"blocks\" is not a list of four counts"};
  for (int i = 0; i < 4; ++i) record.blocks[i] = Count(blocks[i], "block count " + std::to_string(i), ChildRecord::kMaxCount);

  const json& pieces = Member(root, "pieces");
  if (!pieces.is_array()) throw Refusal{"\"pieces\" is not a list"};
  if (pieces.size() > ChildRecord::kMaxPieces) throw Refusal{"more than 500 pieces"};
  // Counts how many of each name are owned; each placed piece takes one away. With two entries of
  // one name, a third placement reaches -1 and is refused, and a name never owned starts at 0 and
  // fails at once.
  std::map<std::string, int> owned;
  for (const json& p : pieces) {
    if (!p.is_string() || !IsPieceName(p.get<std::string>())) throw Refusal{"a piece name is empty, too long or not text"};
    record.pieces.push_back(p.get<std::string>());
    ++owned[record.pieces.back()];
  }

  const json& placed = Member(root, "placed");
  if (!placed.is_array()) throw Refusal{"\"placed\" is not a list"};
  if (placed.size() > record.pieces.size()) throw Refusal{"more pieces placed than owned"};
  for (const json& p : placed) {
    if (!p.is_object()) throw Refusal{"a placed piece is not an object"};
    PlacedPiece piece;
    const json& name = Member(p, "name");
    if (!name.is_string() || !IsPieceName(name.get<std::string>())) throw Refusal{"a placed piece has no valid name"};
    piece.name = name.get<std::string>();
    // Each placed piece is one of the owned ones: a name placed more often than owned is not.
    if (--owned[piece.name] < 0) throw Refusal{"\"" + piece.name + "\" is placed but not owned"};
    piece.x = Count(Member(p, "x"), "a placed piece's x", ChildRecord::kGridCells - 1);
    piece.z = Count(Member(p, "z"), "a placed piece's z", ChildRecord::kGridCells - 1);
    piece.facing = Count(Member(p, "facing"), "a placed piece's facing", 3);
    record.placed.push_back(std::move(piece));
  }

  // The score is checked here and not with Count, which narrows its result to int.
  const json& score = Member(root, "score");
  if (!score.is_number_integer()) throw Refusal{"\"score\" is not a whole number"};
  record.score = score.get<std::int64_t>();
  if (record.score < 0 || record.score > ChildRecord::kMaxScore) throw Refusal{"\"score\" is out of range"};

  // Stars in the device's form: {"grade4": {"stage2": [3, 0, 0, 0, 0]}}.
  const json& stars = Member(root, "stars");
  if (!stars.is_object()) throw Refusal{"\"stars\" is not an object"};
  for (const auto& [gradeKey, stages] : stars.items()) {
    int grade = 0;
    // The length is tested first, so index 5 exists when it is read and "grade10" is refused.
    // "grade4" gives index 3.
    if (gradeKey.size() != 6 || gradeKey.compare(0, 5, "grade") != 0 || gradeKey[5] < '1' || gradeKey[5] > '6')
      throw Refusal{"unknown star grade \"" + gradeKey.substr(0, 16) + "\""};
    grade = gradeKey[5] - '1';
    if (!stages.is_object()) throw Refusal{"the stars of " + gradeKey + " are not an object"};
    for (const auto& [stageKey, levels] : stages.items()) {
      if (stageKey.size() != 6 || stageKey.compare(0, 5, "stage") != 0 || stageKey[5] < '1' || stageKey[5] > '6')
        throw Refusal{"unknown star stage \"" + stageKey.substr(0, 16) + "\""};
      const int stage = stageKey[5] - '1';
      if (!levels.is_array() || levels.size() > 5) throw Refusal{"the stars of a stage are not a list of up to five"};
      // A shorter list is allowed: [3, 1] sets levels 0 and 1 and leaves the others at their
      // defaults.
      for (std::size_t level = 0; level < levels.size(); ++level)
        record.stars[grade][stage][level] = Count(levels[level], "a star count", 3);
    }
  }
  return record;
}

} // namespace

std::optional<ChildRecord> ParseChildRecord(std::string_view text, std::string* why) {
  int depth = 0;
  bool tooDeep = false;
  // The root arrives with d = 0 and counts as depth 1; a stage's star list is at depth 4, within
  // the limit of 6. Returning false only discards values and does not stop the parser, so tooDeep
  // has to be tested again after parsing.
  json::parser_callback_t limit = [&](int d, json::parse_event_t event, json&) {
    if (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) {
      depth = d + 1;
      if (depth > kMaxDepth) tooDeep = true;
    }
    return !tooDeep;
  };
  try {
    json root = json::parse(text.begin(), text.end(), limit, true, false);
    if (tooDeep) throw Refusal{"the record is nested too deeply"};
    return Parse(root);
  } catch (const Refusal& r) {
    // The reason is optional and is written only on failure; on success the caller's string keeps
    // its old content.
    if (why) *why = r.why;
  } catch (const json::exception&) {
    if (why) *why = tooDeep ? "the record is nested too deeply" : "the record is not readable JSON";
  }
  return std::nullopt;
}

std::string ChildRecord::ToJson() const {
  json out;
  out["blocks"] = blocks;
  out["pieces"] = pieces;
  // Created as an array so that a record with nothing placed writes [] and not null, which Parse
  // would refuse; starMap starts as an object for the same reason.
  json placedList = json::array();
  for (const PlacedPiece& p : placed) placedList.push_back({{"name", p.name}, {"x", p.x}, {"z", p.z}, {"facing", p.facing}});
  out["placed"] = std::move(placedList);
  out["score"] = score;
  json starMap = json::object();
  for (int g = 0; g < 6; ++g) {
    for (int s = 0; s < 6; ++s) {
      const auto& levels = stars[g][s];
      // Stages with no stars are left out. Three stars at stars[3][1][0] are written as {"grade4":
      // {"stage2": [3, 0, 0, 0, 0]}}.
      bool any = false;
      for (int v : levels) any = any || v != 0;
      if (any) starMap["grade" + std::to_string(g + 1)]["stage" + std::to_string(s + 1)] = levels;
    }
  }
  out["stars"] = std::move(starMap);
  // dump throws on text that is not valid UTF-8; names that came through the parser have already
  // passed that check.
  return out.dump();
}

} // namespace MbServer
