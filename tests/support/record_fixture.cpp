// Record-file helpers for the tests.
#include "support/record_fixture.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <stdexcept>

#include "records/record_codec.h"

namespace kerblo::testing {

PlayerRecord Player(const std::string& name, std::uint16_t experience) {
  PlayerRecord r;
  r.UserName = name;
  r.Experience = experience;
  return r;
}

// The level indexes Stats directly, so callers must pass 1 to 4; the other levels stay as Player
// leaves them.
PlayerRecord LevelPlayer(const std::string& name, int level, std::uint16_t games, std::int32_t wins,
                         std::int32_t score, std::int16_t high) {
  PlayerRecord r = Player(name);
  r.Stats[level] = LevelStats{games, wins, score, high};
  return r;
}

std::string EncodeAll(const std::vector<PlayerRecord>& records) {
  std::string out;
  // One buffer serves all records, which relies on the encoder writing every byte; otherwise one
  // record's bytes would leak into the next.
  std::array<std::uint8_t, kRecordSize> bytes{};
  for (const PlayerRecord& r : records) {
    EncodePlayerRecord(r, bytes);
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return out;
}

void WriteRecordFile(const std::string& path, const std::vector<PlayerRecord>& records) {
  WriteBytes(path, EncodeAll(records));
}

std::vector<PlayerRecord> ReadRecordFile(const std::string& path) {
  const std::string bytes = ReadBytes(path);
  std::vector<PlayerRecord> out;
  // The bound admits only whole records: a file of 212 bytes gives records at 0 and 81, and the 50
  // bytes from 162 on are dropped.
  for (std::size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
    std::array<std::uint8_t, kRecordSize> one{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), kRecordSize, one.begin());
    out.emplace_back();
    DecodePlayerRecord(one, out.back());
  }
  return out;
}

// A file that cannot be opened reads as empty, because the iterator over the failed stream is at
// its end at once.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also ends here, since the write leaves the stream in its failed state.
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

std::string WithoutSequences(const std::string& bytes) {
  // Matches an escape, a bracket, digits or semicolons and one closing letter, so "\x1b[1;31mHi"
  // becomes "Hi".
  return std::regex_replace(bytes, std::regex("\x1b\\[[0-9;]*[A-Za-z]"), "");
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order; sorting lets tests compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::pair<std::string, std::string>> RankingCases() {
  std::vector<std::pair<std::string, std::string>> cases;
  cases.push_back({"empty", ""});
  cases.push_back({"one player without games", EncodeAll({Player("Solo")})});
  std::vector<PlayerRecord> few = {LevelPlayer("won", 1, 9, 1, 40, 40),
                                   LevelPlayer("lost", 1, 4, 0, -80, 0),
                                   Player("never", 12),
                                   LevelPlayer("novice", 4, 2, 2, 60, 45),
                                   LevelPlayer("tie a", 2, 3, 1, 10, 5),
                                   LevelPlayer("tie b", 2, 3, 1, 10, 5),
                                   LevelPlayer("neg avg", 3, 2, 0, -15, 0)};
  cases.push_back({"fewer than fifteen, ties and empty levels", EncodeAll(few)});
  // Seven whole records and 50 bytes of an eighth: a reader must stop after the seventh and never
  // show "cut".
  cases.push_back({"a record cut short at the end",
                   EncodeAll(few) + EncodeAll({Player("cut", 900)}).substr(0, 50)});
  // The fixed seed and plain remainders, instead of library distributions, give the same records
  // on every run and platform.
  std::mt19937 random(23);
  for (const int count : {15, 16, 200, 2000}) {
    std::vector<PlayerRecord> records;
    for (int i = 0; i < count; ++i) {
      // A narrow spread: most records tie with others under some order.
      PlayerRecord r = Player("p" + std::to_string(i), static_cast<std::uint16_t>(random() % 5));
      for (int level = 1; level <= 4; ++level) {
        if (random() % 3 == 0) continue;  // never played this level
        const auto games = static_cast<std::uint16_t>(1 + random() % 4);
        // Wins stay within 0 to games. The cast comes before the subtraction because the
        // generator's values are unsigned: 0 - 3 would wrap around, whereas here scores run from
        // -3 to 3.
        r.Stats[level] = LevelStats{games, static_cast<std::int32_t>(random() % (games + 1)),
                                    static_cast<std::int32_t>(random() % 7) - 3,
                                    static_cast<std::int16_t>(random() % 3)};
      }
      records.push_back(r);
    }
    // A late record ahead of all under every order.
    PlayerRecord late = Player("late", 60000);
    for (int level = 1; level <= 4; ++level) late.Stats[level] = LevelStats{1, 1, 500, 500};
    records.push_back(late);
    cases.push_back({std::to_string(count) + " players and a late leader",
                     EncodeAll(records) + std::string(count % 2 ? 17 : 0, '\x7f')});
  }
  return cases;
}

}  // namespace kerblo::testing
