// What a visit of the game leaves on disk, checked as a whole: player records
// described field by field for readable comparisons, the record a first game
// gives, and both bulletins listing exactly the players on file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "records/player_record.h"
#include "support/scratch_dir.h"

namespace kerblo::testing {

// Every field of a record on one line.
std::string Describe(const PlayerRecord& record);
std::vector<std::string> Describe(const std::vector<PlayerRecord>& records);

// A record after games played at one level, given the score each showed;
// a positive score is a win.
PlayerRecord AfterGames(const std::string& name, int level,
                        const std::vector<std::int32_t>& scores);

// KERBLO.BBS and KERBLO.ANS in dir are both whole and every one of their tables
// lists exactly these players (in any order; the record tests check the ranks).
::testing::AssertionResult BulletinsList(const ScratchDir& dir,
                                         const std::vector<PlayerRecord>& players);
// The same for the bulletins in any directory.
::testing::AssertionResult BulletinsList(const std::filesystem::path& dir,
                                         const std::vector<PlayerRecord>& players);

}  // namespace kerblo::testing
