#include "game/records/record_merge.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace Kavo::Mossbrick::Records {

using nlohmann::json;

namespace {

constexpr int kMaxCount = 9999;
constexpr std::size_t kMaxPieces = 500;
constexpr std::size_t kMaxNameBytes = 64;
constexpr std::int64_t kMaxScore = 100'000'000;

int Int(const json& v, int fallback = 0) { return v.is_number_integer() ? v.get<int>() : fallback; }

// A record from the server or the device may hold anything where a count or a score belongs;
// each is brought into its range before the sums, so they cannot overflow.
std::int64_t InRange(const json& v, std::int64_t max) {
  return v.is_number_integer() ? std::clamp<std::int64_t>(v.get<std::int64_t>(), 0, max) : 0;
}

// The member of a placed piece, or null: a piece from outside may lack any of them, or not be an
// object at all.
const json& At(const json& piece, const char* name) {
  static const json none;
  if (!piece.is_object()) return none;
  const auto it = piece.find(name);
  return it == piece.end() ? none : *it;
}

std::string Name(const json& piece) {
  const json& name = At(piece, "name");
  return name.is_string() ? name.get<std::string>() : std::string();
}

std::map<std::string, int> Tally(const json& pieces) {
  std::map<std::string, int> n;
  if (pieces.is_array())
    for (const json& p : pieces)
      if (p.is_string()) ++n[p.get<std::string>()];
  return n;
}

bool SamePlacement(const json& a, const json& b) {
  return Name(a) == Name(b) && Int(At(a, "x")) == Int(At(b, "x")) && Int(At(a, "z")) == Int(At(b, "z")) &&
         Int(At(a, "facing")) == Int(At(b, "facing"));
}

bool Contains(const json& list, const json& placement) {
  for (const json& p : list)
    if (SamePlacement(p, placement)) return true;
  return false;
}

}  // namespace

json EmptyRecord() {
  return {{"blocks", {0, 0, 0, 0}}, {"pieces", json::array()}, {"placed", json::array()}, {"score", 0},
          {"stars", json::object()}};
}

bool IsRecord(const json& r) {
  return r.is_object() && r.contains("blocks") && r["blocks"].is_array() && r["blocks"].size() == 4 &&
         r.contains("pieces") && r["pieces"].is_array() && r.contains("placed") && r["placed"].is_array() &&
         r.contains("score") && r["score"].is_number_integer() && r.contains("stars") && r["stars"].is_object();
}

bool WithinLimits(const json& r) {
  if (!IsRecord(r)) return false;
  for (const json& b : r["blocks"])
    if (!b.is_number_integer() || b.get<std::int64_t>() < 0 || b.get<std::int64_t>() > kMaxCount) return false;
  const json& pieces = r["pieces"];
  if (pieces.size() > kMaxPieces || r["placed"].size() > pieces.size()) return false;
  for (const json& p : pieces)
    if (!p.is_string() || p.get_ref<const std::string&>().empty() || p.get_ref<const std::string&>().size() > kMaxNameBytes)
      return false;
  for (const json& p : r["placed"])
    if (!p.is_object() || !p.contains("name") || !p["name"].is_string()) return false;
  const std::int64_t score = r["score"].get<std::int64_t>();
  return score >= 0 && score <= kMaxScore;
}

MergeResult Reapply(const json& base, const json& mine, const json& theirs) {
  MergeResult out;
  json& r = out.record = IsRecord(theirs) ? theirs : EmptyRecord();
  const json b = IsRecord(base) ? base : EmptyRecord();
  const json m = IsRecord(mine) ? mine : EmptyRecord();

  bool blocksShort = false;
  for (int i = 0; i < 4; ++i) {
    auto v = static_cast<int>(InRange(r["blocks"][i], kMaxCount) + InRange(m["blocks"][i], kMaxCount) -
                              InRange(b["blocks"][i], kMaxCount));
    if (v < 0) {
      blocksShort = true;
      v = 0;
    }
    r["blocks"][i] = std::min(v, kMaxCount);
  }
  if (blocksShort) out.notApplied.push_back("다른 기기에서 쓴 블록이 있어서 블록 수를 맞췄어요.");
  r["score"] = std::clamp<std::int64_t>(
      InRange(r["score"], kMaxScore) + InRange(m["score"], kMaxScore) - InRange(b["score"], kMaxScore), 0, kMaxScore);

  // Pieces: what this device made is added, what it no longer has is taken away where it is there.
  auto mineTally = Tally(m["pieces"]), baseTally = Tally(b["pieces"]);
  for (const auto& [name, count] : mineTally)
    for (int k = baseTally[name]; k < count; ++k) r["pieces"].push_back(name);
  for (const auto& [name, count] : baseTally) {
    for (int k = mineTally[name]; k < count; ++k) {
      auto& list = r["pieces"];
      for (auto it = list.begin(); it != list.end(); ++it)
        if (*it == name) {
          list.erase(it);
          break;
        }
    }
  }

  // Placements: taken back here are taken back there; added or moved here are placed there when
  // the piece is owned there and its first cell is free.
  json placed = json::array();
  for (const json& p : r["placed"])
    if (!(Contains(b["placed"], p) && !Contains(m["placed"], p))) placed.push_back(p);
  auto owned = Tally(r["pieces"]);
  for (const json& p : m["placed"]) {
    if (Contains(b["placed"], p) || Contains(placed, p)) continue;
    // The same piece moved here: its old place there goes.
    for (auto it = placed.begin(); it != placed.end(); ++it) {
      if (Name(*it) == Name(p) && Contains(b["placed"], *it)) {
        placed.erase(it);
        break;
      }
    }
    const std::string name = Name(p);
    int standing = 0;
    bool taken = false;
    for (const json& q : placed) {
      if (Name(q) == name) ++standing;
      if (Int(At(q, "x")) == Int(At(p, "x")) && Int(At(q, "z")) == Int(At(p, "z"))) taken = true;
    }
    if (taken || standing >= owned[name]) {
      out.notApplied.push_back("가구 하나는 다른 기기에서 바뀐 자리와 겹쳐서 목록으로 돌아갔어요.");
      continue;
    }
    placed.push_back(p);
  }
  r["placed"] = std::move(placed);

  // Stars only ever get better.
  for (const auto& [grade, stages] : m["stars"].items()) {
    if (!stages.is_object()) continue;
    for (const auto& [stage, levels] : stages.items()) {
      if (!levels.is_array()) continue;
      json& stagesThere = r["stars"][grade];
      if (!stagesThere.is_object()) stagesThere = json::object();
      json& target = stagesThere[stage];
      if (!target.is_array()) target = json::array();
      for (std::size_t i = 0; i < levels.size() && i < 5; ++i) {
        while (target.size() <= i) target.push_back(0);
        target[i] = std::max(Int(target[i]), Int(levels[i]));
      }
    }
  }
  return out;
}

}  // namespace Kavo::Mossbrick::Records
