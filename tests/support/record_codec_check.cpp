/*
 * Runs one record's bytes through the whole-record decode, the partial decodes and the encoder,
 * and compares the results. The whole decode comes first and its result is the reference for what
 * follows. The first disagreement ends the run and is returned as text, so later checks can build
 * on earlier ones.
 */
#include "support/record_codec_check.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "records/record_codec.h"

namespace kerblo::testing {
namespace {

bool SameStats(const LevelStats& a, const LevelStats& b) {
  return a.Games == b.Games && a.Wins == b.Wins && a.Score == b.Score && a.HighScore == b.HighScore;
}

bool SameRecord(const PlayerRecord& a, const PlayerRecord& b) {
  if (a.UserName != b.UserName || a.Experience != b.Experience) return false;
  for (int level = 1; level <= 4; ++level) {
    if (!SameStats(a.Stats[level], b.Stats[level])) return false;
  }
  return true;
}

}  // namespace

std::string CheckRecordCodec(std::string_view bytes) {
  std::array<std::uint8_t, kRecordSize> raw{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), kRecordSize), raw.begin());
  const ConstRecordBytes input(raw);

  PlayerRecord record;
  // A name already present shows whether the decode replaces it or merely adds to it.
  record.UserName = "left over from an earlier record";
  DecodePlayerRecord(input, record);
  if (record.UserName.size() > kMaxUserName) return "name longer than 30 characters";
  if (!RecordNameIs(input, record.UserName)) return "the name test disagrees with the decoded name";
  if (record.UserName.size() < kMaxUserName && RecordNameIs(input, record.UserName + "x")) {
    return "the name test takes a longer name";
  }

  PlayerRecord numbers;
  numbers.UserName = "kept";
  DecodeRecordNumbers(input, numbers);
  if (numbers.UserName != "kept") return "the numbers-only decode touched the name";
  // With the name copied over, SameRecord can fail only on the numbers.
  numbers.UserName = record.UserName;
  if (!SameRecord(numbers, record)) return "the numbers-only decode disagrees";
  if (DecodeExperience(input) != record.Experience) return "DecodeExperience disagrees";
  for (int level = 1; level <= 4; ++level) {
    if (!SameStats(DecodeLevelStats(input, level), record.Stats[level])) {
      return "DecodeLevelStats disagrees at level " + std::to_string(level);
    }
  }

  std::array<std::uint8_t, kRecordSize> encoded{};
  // The filler exposes bytes the encoder leaves unwritten, which zeros could hide.
  encoded.fill(0xAA);
  EncodePlayerRecord(record, RecordBytes(encoded));
  PlayerRecord again;
  DecodePlayerRecord(ConstRecordBytes(encoded), again);
  if (!SameRecord(again, record)) return "encode then decode changed the record";
  const std::size_t name_end = 1 + record.UserName.size();
  if (encoded[0] != record.UserName.size()) return "the length byte is not the name's length";
  // Byte 0 is compared with the decoded length above, not with the input, whose length byte may
  // exceed 30. For a 5-character name, bytes 6 to 30 must be zero, while bytes 1 to 5 and 31 to 80
  // must match the input.
  for (std::size_t i = 1; i < kRecordSize; ++i) {
    const bool past_name = i >= name_end && i < 1 + kMaxUserName;
    if (past_name ? encoded[i] != 0 : encoded[i] != raw[i]) {
      return "encoded byte " + std::to_string(i) + " differs";
    }
  }
  return "";
}

}  // namespace kerblo::testing
