// The 81-byte layout of a player record in KERBLO.DAT, encoded and decoded field
// by field (little-endian), and the name test the file searches use.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Single fields, for scans that look at one order only.
std::uint16_t DecodeExperience(ConstRecordBytes bytes);
LevelStats DecodeLevelStats(ConstRecordBytes bytes, int level);  // level 1 to 4

// True when the stored name equals name, byte for byte (name already cut to 30).
bool RecordNameIs(ConstRecordBytes bytes, std::string_view name);

// The caller's name as records hold it: its first 30 characters.
std::string_view StoredName(std::string_view name);

}  // namespace kerblo
