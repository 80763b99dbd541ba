// Record files for tests: helpers that write and read KERBLO.DAT through the
// record layout.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "records/player_record.h"
#include "records/record_file.h"
#include "sharedfile/shared_file.h"
#include "support/scratch_dir.h"

namespace kerblo::testing {

// A record with the name and experience given and nothing else.
PlayerRecord Player(const std::string& name, std::uint16_t experience = 0);
// A record with one level's results set.
PlayerRecord LevelPlayer(const std::string& name, int level, std::uint16_t games, std::int32_t wins,
                         std::int32_t score, std::int16_t high);

// Record files of every kind the rankings meet, as bytes with what each shows:
// empty, one player, fewer than fifteen with ties and levels never played, a
// record cut short at the end, and 16 to 2,001 players with many ties and a
// leader stored last.
std::vector<std::pair<std::string, std::string>> RankingCases();

std::string EncodeAll(const std::vector<PlayerRecord>& records);
void WriteRecordFile(const std::string& path, const std::vector<PlayerRecord>& records);
// The whole records of the file, decoded; bytes after the last whole one ignored.
std::vector<PlayerRecord> ReadRecordFile(const std::string& path);

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// The caller's bytes with every ANSI sequence taken out.
std::string WithoutSequences(const std::string& bytes);
std::vector<std::string> ListDir(const std::string& path);

}  // namespace kerblo::testing
