#pragma once
// The child's record as the game keeps it (block counts, pieces, placed pieces, cumulative score,
// stars) in the JSON form the school server stores, and the merge of one device's changes into a
// record that another device saved in between.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Kavo::Mossbrick::Records {

// A record with nothing in it, in the stored form.
nlohmann::json EmptyRecord();
// Whether `record` has the stored form's members of the right kinds (the server checks the values).
bool IsRecord(const nlohmann::json& record);
// Whether a record in the stored form keeps to the limits the school server holds every save to:
// counts 0-9,999, at most 500 pieces with names of 1-64 bytes, no more placed than owned, each
// placement an object naming a piece. A record from a server beyond them is refused whole.
bool WithinLimits(const nlohmann::json& record);

struct MergeResult {
  nlohmann::json record;
  // What could not be carried over, for the child (Korean, one line each).
  std::vector<std::string> notApplied;
};

// Re-applies what changed from `base` to `mine` onto `theirs`: blocks earned and spent and score
// as differences, pieces made (and gone) as a difference of lists, placements that moved, were
// added or taken back, and the better of each star.
MergeResult Reapply(const nlohmann::json& base, const nlohmann::json& mine, const nlohmann::json& theirs);

}  // namespace Kavo::Mossbrick::Records
