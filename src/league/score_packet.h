// The files boards and the hub send each other besides the standings: a
// board's score packet (kerblo-<zone>-<net>-<node>-<seq>.klp) and the hub's
// request for packets it missed (kerblo-resend-<zone>-<net>-<node>-<n>.klq).
// Text lines ending in LF, fields separated by one space, a name always the
// rest of its line, and last a "sig:" line: HMAC-SHA-256 under the board's key
// of every byte before it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "league/ftn_address.h"
#include "league/league_key.h"
#include "records/player_record.h"

namespace kerblo::league {

// One player's results as the board's file holds them: absolute values, never
// increments, and a version that grows whenever they change, so that a row
// applied twice or after a newer one changes nothing.
struct ScoreRow {
  std::uint32_t Version = 0;
  PlayerRecord Record;
};

struct ScorePacket {
  std::string League;
  std::uint32_t Season = 0;
  FtnAddress From;
  std::uint64_t Seq = 0;    // the board's packets are numbered 1, 2, ... for good
  std::uint64_t First = 0;  // the number of the board's first packet of this season
  std::int64_t Made = 0;    // the board's clock, for the sysops' eyes only
  std::vector<ScoreRow> Rows;
};

struct ResendRequest {
  std::string League;
  std::uint32_t Season = 0;
  FtnAddress To;
  std::uint64_t Number = 0;  // the hub's count of requests, which makes the name unique
  std::int64_t Made = 0;
  std::vector<std::uint64_t> Seqs;  // the packets asked for, ascending
};

std::string PacketFileName(const FtnAddress& from, std::uint64_t seq);
std::string ResendFileName(const FtnAddress& to, std::uint64_t number);

// The whole file, signed.
std::string FormatScorePacket(const ScorePacket& packet, const LeagueKey& key);
std::string FormatResendRequest(const ResendRequest& request, const LeagueKey& key);

// What a file holds when its every line is in the layout; the signature is
// checked apart (SignatureMatches on Signed.Body) once the sender is known.
struct ParsedPacket {
  ScorePacket Packet;
  SignedText Signed;
};
std::optional<ParsedPacket> ParseScorePacket(std::string_view text);
struct ParsedResend {
  ResendRequest Request;
  SignedText Signed;
};
std::optional<ParsedResend> ParseResendRequest(std::string_view text);

// A name as the records hold it: 1 to 30 bytes, none below 32 and no 127.
bool IsRecordName(std::string_view name);

// The fields of a record after its name's place: experience, then games, wins,
// score and high score of levels 1 to 4, as one space-separated text, and back
// (every value in its field's range, else nullopt).
std::string RecordNumbersText(const PlayerRecord& record);
bool ParseRecordNumbers(std::string_view text, PlayerRecord& record);

}  // namespace kerblo::league
