// Finding the problems of a record file and planning its repair.
#include "sysop/file_check.h"

#include <algorithm>
#include <limits>
#include <map>

#include "records/league_rankings_view.h"
#include "records/league_standings.h"
#include "sysop/command_args.h"
#include "terminal/cp437.h"

namespace kerblo::sysop {
namespace {

// The index counts from 0 and the printed number from 1: index 2 gives "record 3 (offset 162)",
// two records of 81 bytes in.
std::string Where(std::size_t index) {
  return "record " + std::to_string(index + 1) + " (offset " + std::to_string(index * kRecordSize) +
         ")";
}

// Looks at the raw length byte, because NameOf already goes through the corrected length and would
// hide the problem.
bool BadLength(const RecordImage& image) { return image[0] == 0 || image[0] > kMaxUserName; }

std::string BadLengthLine(std::size_t index, const RecordImage& image) {
  return Where(index) + ": name length " + std::to_string(image[0]) + ", not 1 to 30";
}

template <typename Int>
Int Saturated(long long sum) {
  // The sum arrives as a long long, so it cannot wrap before it is held: 65000 + 1000 is 66000 and
  // becomes 65535 for a std::uint16_t.
  return static_cast<Int>(
      std::clamp<long long>(sum, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max()));
}

}  // namespace

// Leaves the name of into alone. FindProblems has no use for this; PlanRepair calls it on decoded
// records and encodes the result again.
void AddResults(PlayerRecord& into, const PlayerRecord& from) {
  into.Experience =
      Saturated<std::uint16_t>(static_cast<long long>(into.Experience) + from.Experience);
  for (int level = 1; level <= 4; ++level) {
    LevelStats& a = into.Stats[static_cast<std::size_t>(level)];
    const LevelStats& b = from.Stats[static_cast<std::size_t>(level)];
    a.Games = Saturated<std::uint16_t>(static_cast<long long>(a.Games) + b.Games);
    a.Wins = Saturated<std::int32_t>(static_cast<long long>(a.Wins) + b.Wins);
    a.Score = Saturated<std::int32_t>(static_cast<long long>(a.Score) + b.Score);
    a.HighScore = std::max(a.HighScore, b.HighScore);
  }
}

std::vector<std::string> FindProblems(const PlayerFileContents& contents) {
  std::vector<std::string> problems;
  std::map<std::string, std::size_t> first_of;
  std::map<RecordImage, std::size_t> copy_of;
  for (std::size_t i = 0; i < contents.records.size(); ++i) {
    const RecordImage& image = contents.records[i];
    if (BadLength(image)) problems.push_back(BadLengthLine(i, image));
    // emplace does not overwrite, so at and same keep the index of the first record seen, and
    // every later one is reported against that.
    const auto [at, added] = first_of.emplace(NameOf(image), i);
    const auto [same, first_copy] = copy_of.emplace(image, i);
    // A copy has the same name too, so both insertions fail for it. Testing for the copy first
    // gives it one line instead of two. For records A, A with other numbers, A: record 2 is
    // "again, first in record 1" and record 3 "a copy of record 1".
    if (!first_copy) {
      problems.push_back(Where(i) + ": " + Quoted(at->first) + " again, a copy of record " +
                         std::to_string(same->second + 1));
    } else if (!added) {
      problems.push_back(Where(i) + ": " + Quoted(at->first) + " again, first in record " +
                         std::to_string(at->second + 1));
    }
  }
  if (!contents.tail.empty()) {
    // The cut record would be the next one, so its index is the number of whole records.
    const std::size_t index = contents.records.size();
    problems.push_back(Where(index) + ": cut short, " + std::to_string(contents.tail.size()) +
                       " of 81 bytes");
  }
  return problems;
}

RepairPlan PlanRepair(const PlayerFileContents& contents) {
  RepairPlan plan;
  struct Kept {
    // The two part ways as soon as a record is dropped. With A, A, B and a differing B in the
    // file, the first B has place 1 and original 2, so the last line reads "merged record 4 ...
    // into record 3".
    std::size_t place;     // in plan.records
    std::size_t original;  // in the file
  };
  std::map<std::string, Kept> kept_at;
  // Every record as it was read: a later one with the same bytes is the same
  // record stored again, which counts once; only records that differ merge.
  std::map<RecordImage, std::size_t> copy_of;
  for (std::size_t i = 0; i < contents.records.size(); ++i) {
    const RecordImage& image = contents.records[i];
    const std::string name = NameOf(image);
    // Compared with the records as read, not with merged results. In A, A2, A2 the second record
    // is merged and the third removed, so the results of A2 are added once.
    if (const auto [same, first_copy] = copy_of.emplace(image, i); !first_copy) {
      plan.done.push_back("removed " + Where(i) + ", a copy of record " +
                          std::to_string(same->second + 1) + ", " + Quoted(name));
      continue;
    }
    const auto found = kept_at.find(name);
    if (found == kept_at.end()) {
      // Only a record that is kept gets this line. A later one of the same name is merged away,
      // and its bad length goes with it.
      if (BadLength(image)) plan.left.push_back(BadLengthLine(i, image));
      kept_at.emplace(name, Kept{plan.records.size(), i});
      plan.records.push_back(image);
      continue;
    }
    // A reference into the vector, good only until the next push_back; nothing is pushed to
    // plan.records in the rest of this pass.
    RecordImage& first = plan.records[found->second.place];
    PlayerRecord merged = DecodeImage(first);
    AddResults(merged, DecodeImage(image));
    // The first record keeps its own bytes for the name; only the numbers change.
    const RecordImage numbers = EncodeImage(merged);
    // Everything before the experience, the length byte included, stays as the first record had
    // it, whatever EncodeImage made of the name.
    std::copy(numbers.begin() + record_layout::kExperienceOffset, numbers.end(),
              first.begin() + record_layout::kExperienceOffset);
    plan.done.push_back("merged " + Where(i) + " into record " +
                        std::to_string(found->second.original + 1) + ", " + Quoted(name));
  }
  if (!contents.tail.empty()) {
    // The plan has no place for the tail, so the cut takes effect when the records are written
    // without it.
    plan.done.push_back("cut the " + std::to_string(contents.tail.size()) +
                        " bytes of the record cut short at offset " +
                        std::to_string(contents.records.size() * kRecordSize));
  }
  return plan;
}

std::vector<std::string> FindLeagueProblems(const std::optional<std::string>& config,
                                            const std::optional<std::string>& standings) {
  std::vector<std::string> problems;
  const std::string conf_name(kLeagueConfigName);
  if (config) {
    bool board = false;
    std::string_view rest = *config;
    // Counted in the loop header, so blank lines and comments skipped by continue still count and
    // the number is the one an editor shows.
    for (int line_number = 1; !rest.empty(); ++line_number) {
      const std::size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      // A last line without a newline takes all that is left, which also ends the loop.
      rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
      if (line.empty() || line.front() == '#') continue;
      if (line.find('=') == std::string_view::npos) {
        problems.push_back(conf_name + ", line " + std::to_string(line_number) + ": not a setting");
      } else if (line.starts_with("role") && line.find("board") != std::string_view::npos) {
        board = true;
      }
    }
    // At this point problems can hold only unreadable lines. One of those may be the reason for
    // the missing tag, so the tag is reported only when every line could be read.
    if (board && problems.empty() && !LeagueTagOfConfig(*config)) {
      problems.push_back(conf_name +
                         ": a board's settings without a tag of 1 to 8 letters and digits");
    }
  }
  // Checked apart from the settings: standings that do not parse and have no settings beside them
  // get both this line and the next one.
  if (standings && !ParseLeagueStandings(*standings)) {
    problems.push_back(std::string(kLeagueStandingsPath) +
                       ": not standings; the door shows no league rankings until the next toss");
  }
  if (standings && !config) {
    problems.push_back(std::string(kLeagueStandingsPath) + " without " + conf_name +
                       ": the door shows no league rankings");
  }
  return problems;
}

}  // namespace kerblo::sysop
