// The soundness of KERBLO.DAT: what check finds (a record cut short at the end,
// names of a bad length, a name stored twice, a record stored twice) and what --repair makes of it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "records/player_record.h"
#include "sysop/player_file.h"

namespace kerblo::sysop {

// One line per problem, in file order, each naming the record (counted from 1)
// and its byte offset.
std::vector<std::string> FindProblems(const PlayerFileContents& contents);

// A record's results added to another's: Experience, Games, Wins and Score
// summed (held at their largest value rather than wrapping), HighScore the
// larger of the two.
void AddResults(PlayerRecord& into, const PlayerRecord& from);

struct RepairPlan {
  std::vector<RecordImage> records;  // what the file is to hold
  std::vector<std::string> done;     // a line for each change
  std::vector<std::string> left;     // problems a repair does not mend
};
// Cuts the bytes after the last whole record, removes every record that is a
// byte-for-byte copy of an earlier one, and merges every other later record of
// a name into the first one of it. Names of a bad length are left as they are.
RepairPlan PlanRepair(const PlayerFileContents& contents);

// The league's files of the game directory, when there: kerblo-league.conf
// reads as settings (a board's with its tag) and league/standings.klt is
// standings. nullopt: the file is not there. One line per problem.
std::vector<std::string> FindLeagueProblems(const std::optional<std::string>& config,
                                            const std::optional<std::string>& standings);

}  // namespace kerblo::sysop
