// Record-file helpers for the tests.
#include "support/record_fixture.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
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

PlayerRecord LevelPlayer(const std::string& name, int level, std::uint16_t games, std::int32_t wins,
                         std::int32_t score, std::int16_t high) {
  PlayerRecord r = Player(name);
  r.Stats[level] = LevelStats{games, wins, score, high};
  return r;
}

std::string EncodeAll(const std::vector<PlayerRecord>& records) {
  std::string out;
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
  for (std::size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
    std::array<std::uint8_t, kRecordSize> one{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), kRecordSize, one.begin());
    out.emplace_back();
    DecodePlayerRecord(one, out.back());
  }
  return out;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

std::string WithoutSequences(const std::string& bytes) {
  return std::regex_replace(bytes, std::regex("\x1b\\[[0-9;]*[A-Za-z]"), "");
}

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kerblo::testing
