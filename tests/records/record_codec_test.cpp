// The 81-byte record layout against hand-written bytes, and decoding of damaged
// records.
#include "records/record_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

namespace kerblo {
namespace {

using Bytes = std::array<std::uint8_t, kRecordSize>;

Bytes FromHex(const std::string& hex) {
  Bytes out{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ' || hex[i] == '\n') {
      ++i;
      continue;
    }
    EXPECT_LT(n, out.size());
    out[n++] = static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16));
    i += 2;
  }
  EXPECT_EQ(n, kRecordSize);
  return out;
}

// "Zed Q", Experience 4660, and every field of the four levels set, with the
// extremes of each type somewhere among them.
const char* const kFixtureHex =
    "05 5A 65 64 20 51 00 00 00 00 00 00 00 00 00 00"  // 0: length, name, padding
    " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"    // 16..30: padding
    " 34 12"                                           // 31: Experience
    " 02 01 64 00 00 00 F1 FF FF FF 90 01"             // 33: Insane
    " 07 00 03 00 00 00 04 03 02 01 FE FF"             // 45: Championship
    " FF FF FF FF FF 7F 00 00 00 80 FF 7F"             // 57: Intermediate
    " 01 00 FF FF FF FF E8 03 00 00 00 80";            // 69: Novice

PlayerRecord FixtureRecord() {
  PlayerRecord r;
  r.UserName = "Zed Q";
  r.Experience = 4660;
  r.Stats[1] = {258, 100, -15, 400};
  r.Stats[2] = {7, 3, 0x01020304, -2};
  r.Stats[3] = {65535, 2147483647, -2147483647 - 1, 32767};
  r.Stats[4] = {1, -1, 1000, -32768};
  return r;
}

void ExpectSameRecord(const PlayerRecord& a, const PlayerRecord& b) {
  EXPECT_EQ(a.UserName, b.UserName);
  EXPECT_EQ(a.Experience, b.Experience);
  for (int level = 1; level <= 4; ++level) {
    EXPECT_EQ(a.Stats[level].Games, b.Stats[level].Games) << level;
    EXPECT_EQ(a.Stats[level].Wins, b.Stats[level].Wins) << level;
    EXPECT_EQ(a.Stats[level].Score, b.Stats[level].Score) << level;
    EXPECT_EQ(a.Stats[level].HighScore, b.Stats[level].HighScore) << level;
  }
}

TEST(RecordCodec, DecodesAndEncodesTheFixtureByteForByte) {
  const Bytes fixture = FromHex(kFixtureHex);
  PlayerRecord decoded;
  DecodePlayerRecord(fixture, decoded);
  ExpectSameRecord(decoded, FixtureRecord());

  Bytes encoded{};
  EncodePlayerRecord(FixtureRecord(), encoded);
  EXPECT_EQ(encoded, fixture);
}

TEST(RecordCodec, NameLengthAboveThirtyAndPaddingAreNotTrusted) {
  Bytes bytes = FromHex(kFixtureHex);
  bytes[0] = 40;
  for (std::size_t i = 1; i <= 30; ++i) bytes[i] = static_cast<std::uint8_t>('A' + i % 26);
  PlayerRecord decoded;
  DecodePlayerRecord(bytes, decoded);
  EXPECT_EQ(decoded.UserName.size(), 30u);
  EXPECT_EQ(decoded.Experience, 4660);  // the name never spills into the numbers

  // Bytes after a name's length are not part of it.
  bytes = FromHex(kFixtureHex);
  bytes[6] = 'X';
  DecodePlayerRecord(bytes, decoded);
  EXPECT_EQ(decoded.UserName, "Zed Q");
  EXPECT_TRUE(RecordNameIs(bytes, "Zed Q"));
}

TEST(RecordCodec, LongNamesAreStoredAsTheirFirstThirty) {
  PlayerRecord r;
  r.UserName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234";  // 31 characters
  Bytes bytes{};
  EncodePlayerRecord(r, bytes);
  EXPECT_EQ(bytes[0], 30);
  EXPECT_EQ(bytes[30], '3');
  EXPECT_EQ(bytes[31], 0);  // Experience, untouched by the 31st character
  EXPECT_EQ(StoredName(r.UserName), "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
}

TEST(RecordCodec, NamesCompareByteForByte) {
  PlayerRecord r;
  r.UserName = "John Smith";
  Bytes bytes{};
  EncodePlayerRecord(r, bytes);
  const struct {
    const char* name;
    bool same;
  } cases[] = {{"John Smith", true},   {"JOHN SMITH", false}, {"John Smith ", false},
               {" John Smith", false}, {"John Smit", false},  {"", false}};
  for (const auto& c : cases) EXPECT_EQ(RecordNameIs(bytes, c.name), c.same) << c.name;

  // High CP437 bytes compare as the bytes they are.
  r.UserName = "\x8e\x99";
  EncodePlayerRecord(r, bytes);
  EXPECT_TRUE(RecordNameIs(bytes, "\x8e\x99"));
  EXPECT_FALSE(RecordNameIs(bytes, "\x8e\x9a"));
}

// Any 81 bytes decode to a record whose encoding decodes to the same record.
TEST(RecordCodec, ArbitraryBytesDecodeToAStableRecord) {
  std::mt19937 random(1992);
  for (int round = 0; round < 2000; ++round) {
    Bytes bytes{};
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    PlayerRecord first;
    DecodePlayerRecord(bytes, first);
    ASSERT_LE(first.UserName.size(), kMaxUserName);
    Bytes again{};
    EncodePlayerRecord(first, again);
    PlayerRecord second;
    DecodePlayerRecord(again, second);
    ExpectSameRecord(first, second);
    EXPECT_TRUE(RecordNameIs(bytes, first.UserName));
  }
}

}  // namespace
}  // namespace kerblo
