// The 81-byte layout of a player record in KERBLO.DAT, encoded and decoded field
// by field (little-endian), and the name test the file searches use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "records/player_record.h"

namespace kerblo {

inline constexpr std::size_t kRecordSize = 81;
inline constexpr std::size_t kMaxUserName = 30;
// Record numbers are 16-bit: the file never holds more records than this.
inline constexpr std::uint32_t kMaxRecords = 65535;

using RecordBytes = std::span<std::uint8_t, kRecordSize>;
using ConstRecordBytes = std::span<const std::uint8_t, kRecordSize>;

// Writes every field; the name bytes after its length are written as 0.
void EncodePlayerRecord(const PlayerRecord& record, RecordBytes bytes);
// Reads every field. A length byte above 30 is taken as 30, so a damaged record
// never yields a longer name.
void DecodePlayerRecord(ConstRecordBytes bytes, PlayerRecord& record);
// Only the numbers (Experience and Stats); the name is left as it was. Lets a scan
// rank a record before it spends anything on the name.
void DecodeRecordNumbers(ConstRecordBytes bytes, PlayerRecord& record);

// Where the fields lie in a record, and little-endian reads of them.
namespace record_layout {

inline constexpr std::size_t kNameOffset = 1;
inline constexpr std::size_t kExperienceOffset = 31;
inline constexpr std::size_t kStatsOffset = 33;
inline constexpr std::size_t kStatsSize = 12;
static_assert(kStatsOffset + 4 * kStatsSize == kRecordSize);
static_assert(kNameOffset + kMaxUserName == kExperienceOffset);

inline std::uint16_t Get16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}

inline std::uint32_t Get32(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
         (std::uint32_t{at[3]} << 24);
}

// The name's length, a length byte above 30 taken as 30.
inline std::size_t StoredLength(ConstRecordBytes bytes) {
  return bytes[0] < kMaxUserName ? bytes[0] : kMaxUserName;
}

}  // namespace record_layout

// Single fields, for scans that look at one order only. Inline, because a scan
// of the whole file decodes them for every record under every order.
inline std::uint16_t DecodeExperience(ConstRecordBytes bytes) {
  return record_layout::Get16(&bytes[record_layout::kExperienceOffset]);
}

// level 1 to 4
inline LevelStats DecodeLevelStats(ConstRecordBytes bytes, int level) {
  using namespace record_layout;
  const std::uint8_t* at = &bytes[kStatsOffset + kStatsSize * static_cast<std::size_t>(level - 1)];
  return LevelStats{Get16(at), static_cast<std::int32_t>(Get32(at + 2)),
                    static_cast<std::int32_t>(Get32(at + 6)),
                    static_cast<std::int16_t>(Get16(at + 10))};
}

// True when the stored name equals name, byte for byte (name already cut to 30).
// Inline, because the search for a caller tests every record of the file.
inline bool RecordNameIs(ConstRecordBytes bytes, std::string_view name) {
  return record_layout::StoredLength(bytes) == name.size() &&
         std::memcmp(name.data(), &bytes[record_layout::kNameOffset], name.size()) == 0;
}

// The caller's name as records hold it: its first 30 characters.
std::string_view StoredName(std::string_view name);

}  // namespace kerblo
