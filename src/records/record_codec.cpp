// Field-by-field encoding of the 81-byte player record.
#include "records/record_codec.h"

#include <algorithm>

namespace kerblo {
namespace {

using record_layout::Get16;
using record_layout::Get32;
using record_layout::kExperienceOffset;
using record_layout::kNameOffset;
using record_layout::kStatsOffset;
using record_layout::kStatsSize;

// Converts a player record to its fixed block of bytes and back. Numbers are stored low byte first
// by shifting, whatever the machine's own byte order: 0x1234 becomes 34 12. Encoding and decoding
// have to agree on every offset, since the block carries no field marks.
void Put16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v & 0xFF);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

}  // namespace

// The result points into the caller's characters, so it must not outlive them.
std::string_view StoredName(std::string_view name) { return name.substr(0, kMaxUserName); }

void EncodePlayerRecord(const PlayerRecord& record, RecordBytes bytes) {
  // Clears what the buffer held before, so the bytes after a short name are zero.
  std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
  const std::string_view name = StoredName(record.UserName);
  bytes[0] = static_cast<std::uint8_t>(name.size());
  std::copy(name.begin(), name.end(), bytes.begin() + kNameOffset);
  Put16(&bytes[kExperienceOffset], record.Experience);
  for (int level = 1; level <= 4; ++level) {
    const LevelStats& s = record.Stats[level];
    // Entry 0 of Stats is not stored, so level 1 sits at kStatsOffset and level 3 two kStatsSize
    // further on.
    std::uint8_t* at = &bytes[kStatsOffset + kStatsSize * (level - 1)];
    Put16(at, s.Games);
    // The cast keeps the sign bits: -1 is stored as four FF bytes.
    Put32(at + 2, static_cast<std::uint32_t>(s.Wins));
    Put32(at + 6, static_cast<std::uint32_t>(s.Score));
    Put16(at + 10, static_cast<std::uint16_t>(s.HighScore));
  }
}

void DecodeRecordNumbers(ConstRecordBytes bytes, PlayerRecord& record) {
  record.Experience = DecodeExperience(bytes);
  // Entry 0 has no bytes to read; resetting it keeps a reused record from carrying old numbers
  // there.
  record.Stats[0] = LevelStats{};
  for (int level = 1; level <= 4; ++level) record.Stats[level] = DecodeLevelStats(bytes, level);
}

void DecodePlayerRecord(ConstRecordBytes bytes, PlayerRecord& record) {
  const auto* name = reinterpret_cast<const char*>(&bytes[kNameOffset]);
  record.UserName.assign(name, record_layout::StoredLength(bytes));
  DecodeRecordNumbers(bytes, record);
}

}  // namespace kerblo
