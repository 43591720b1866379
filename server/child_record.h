#pragma once
// The child's things as the school server keeps them between runs of the game: block counts,
// the pieces made, where the placed ones stand, the cumulative score and the stars. The game
// sends the record as one JSON text; ParseChildRecord checks every field before anything is
// stored, and ToJson writes the one canonical form that is stored and sent back.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace MbServer {

struct PlacedPiece {
  std::string name; // one of the record's pieces, e.g. "Chair_0"
  int x = 0;        // the piece's first floor cell, 0-11 each way
  int z = 0;
  int facing = 0;   // quarter turns, 0-3
  bool operator==(const PlacedPiece&) const = default;
};

struct ChildRecord {
  static constexpr int kMaxCount = 9999;
  static constexpr std::size_t kMaxPieces = 500;
  static constexpr std::size_t kMaxNameBytes = 64;
  static constexpr int kGridCells = 12;
  static constexpr std::int64_t kMaxScore = 100'000'000;

  std::array<int, 4> blocks{0, 0, 0, 0};
  std::vector<std::string> pieces;  // every piece the child owns, placed or not
  std::vector<PlacedPiece> placed;  // the owned pieces that stand in the house
  std::int64_t score = 0;
  // Best stars per grade 1-6, stage 1-6 and level 0-4, 0-3 each; the device's "starData" form.
  std::array<std::array<std::array<int, 5>, 6>, 6> stars{};

  bool operator==(const ChildRecord&) const = default;
  std::string ToJson() const;
};

// The record in `text`, or nothing with the reason in `why` (for the log; it names the field).
std::optional<ChildRecord> ParseChildRecord(std::string_view text, std::string* why = nullptr);

} // namespace MbServer
