// The league's standings file (`league/standings.klt`): the boards of the league
// and every player's results as the hub merged them, written by the hub, read by
// the door's league rankings and by the league bulletins.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/player_record.h"

namespace kerblo {

// Where a board keeps the standings it last installed, under the game directory.
inline constexpr std::string_view kLeagueStandingsPath = "league/standings.klt";
// The first line of every standings file.
inline constexpr std::string_view kLeagueStandingsHeader = "KERBLO-STANDINGS 1";
// A board's tag: 1 to this many ASCII letters and digits.
inline constexpr std::size_t kMaxLeagueTag = 8;
// The sig line's HMAC-SHA-256 as lowercase hex.
inline constexpr std::size_t kLeagueSignatureHexDigits = 64;

struct LeagueBoard {
  std::string Address;  // zone:net/node
  std::string Tag;
  std::string Name;
  std::int64_t LastSeen = 0;  // by the hub's clock, seconds since the epoch, UTC
  bool Active = true;
};

struct LeaguePlayer {
  std::string Tag;
  PlayerRecord Record;  // Record.UserName is the name on its board
};

struct LeagueStandings {
  std::string League;
  std::uint32_t Season = 0;
  std::uint64_t HubSeq = 0;
  std::string To;         // the receiving board's address
  std::int64_t Made = 0;  // seconds since the epoch, UTC
  std::vector<LeagueBoard> Boards;
  std::vector<LeaguePlayer> Players;
};

// Every line but the sig line, in the file's layout (boards, then players, each
// in the order given), each ending with LF.
std::string FormatLeagueStandingsBody(const LeagueStandings& standings);

// The last line of the file for a signature of 64 lowercase hex digits.
std::string LeagueSignatureLine(std::string_view signature_hex);

// The body and the sig line's hex apart; nullopt when the text is not standings.
// Body views the text given. The whole file is refused for a missing, misplaced
// or repeated header line, an unknown line kind, a line with too few fields, a
// number out of its field's range, a malformed address, tag or time, a byte below
// 32 or 127 anywhere but the line ends, a name empty or longer than 30, two
// boards of one tag or address, a player whose tag is no board's, one (tag, name)
// twice, and anything but one sig line of 64 lowercase hex digits, last.
struct ParsedStandings {
  LeagueStandings Standings;
  std::string_view Body;
  std::string Signature;
};
std::optional<ParsedStandings> ParseLeagueStandings(std::string_view text);

// The player as the league shows them: "<name>@<tag>", or the name as it is when
// it already holds an '@' (a server's rlogin caller, who carries a tag of its own).
std::string LeagueDisplayName(const LeaguePlayer& player);

// The file's times: "YYYY-MM-DDTHH:MM:SSZ", UTC. The parse refuses anything else,
// a date that does not exist included.
std::string FormatLeagueTime(std::int64_t seconds);
std::optional<std::int64_t> ParseLeagueTime(std::string_view text);

// True for a tag of 1 to 8 ASCII letters and digits.
bool IsLeagueTag(std::string_view tag);
// True for an FTN address "zone:net/node", each a number from 0 to 65535.
bool IsLeagueAddress(std::string_view address);

}  // namespace kerblo
