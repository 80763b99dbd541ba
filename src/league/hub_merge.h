// The hub's league: its members, what it has merged of their packets, and the
// rules a packet's rows pass before they count. Packets may come twice, late
// or out of order: each board's packets are told apart by their sequence
// numbers and each player's rows by their versions, never by a clock.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "league/ftn_address.h"
#include "league/league_key.h"
#include "league/score_packet.h"
#include "records/league_standings.h"

namespace kerblo::league {

// The most points one game can score: every card of the deck at its dearest.
inline constexpr std::int32_t kMaxGameScore = 156 * 4;
// A win's experience is a tenth of its score.
inline constexpr std::int32_t kMaxWinExperience = kMaxGameScore / 10;
// Sequence numbers further ahead than this of all a board's packets seen are
// taken for a fault of the board's, not for that many lost packets.
inline constexpr std::uint64_t kMaxSequenceJump = 10000;

struct Member {
  FtnAddress Address;
  std::string Tag;
  std::string Name;
  LeagueKey Key{};
};

// The hub's member file: one line a member, its key among them.
std::string FormatMembers(const std::vector<Member>& members);
std::optional<std::vector<Member>> ParseMembers(std::string_view text);

struct Gap {
  std::int64_t Noticed = 0;  // the hub's clock
  std::int64_t Asked = 0;    // 0: not asked for yet
};

// What the hub knows of one member's packets this season.
struct MemberProgress {
  std::int64_t LastHeard = 0;     // the hub's clock, at the last authentic file
  std::uint64_t Through = 0;      // every packet up to this one merged
  std::set<std::uint64_t> Ahead;  // merged packets beyond Through
  std::map<std::uint64_t, Gap> Gaps;
  bool Started = false;  // a packet of this season seen
};

struct HubRow {
  std::uint32_t Version = 0;
  PlayerRecord Record;
};

// A row that failed the rules, kept for the sysop to see.
struct SetAsideRow {
  FtnAddress From;
  std::uint64_t Seq = 0;
  std::int64_t When = 0;
  std::string Tag;
  std::string Reason;  // one word: what was impossible
  std::string Name;
};

struct HubState {
  std::uint32_t Season = 1;
  std::uint64_t HubSeq = 0;
  std::uint64_t Requests = 0;  // resend requests made, for their names
  std::map<FtnAddress, MemberProgress> Progress;
  std::map<std::pair<std::string, std::string>, HubRow> Rows;  // by (tag, name)
  std::vector<SetAsideRow> SetAside;
};

std::string FormatHubState(const HubState& state);
std::optional<HubState> ParseHubState(std::string_view text);

// Why a row is impossible after old (none: the row is a player's first), or
// empty when it is possible.
std::string ImpossibleGain(const PlayerRecord* old, const PlayerRecord& row);

enum class MergeKind { kMerged, kDuplicate, kOtherSeason, kOtherLeague, kTooFarAhead };
struct MergeResult {
  MergeKind Kind = MergeKind::kMerged;
  int Applied = 0;   // rows that changed the standings
  int Stale = 0;     // rows no newer than what the hub holds
  int SetAside = 0;  // rows that failed the rules
};

// Merges an authentic packet of member's (its signature already checked) at
// the hub's time now.
MergeResult MergePacket(HubState& state, std::string_view league, const Member& member,
                        const ScorePacket& packet, std::int64_t now);

// A board keeps its packets 30 days: a gap older than this is given up (the
// board's later packets carry its players' newer values anyway).
inline constexpr std::int64_t kForgetGapSeconds = std::int64_t{31} * 86400;

// The gaps of a member now due to be asked for (noticed, or last asked, at
// least resend_after_seconds ago), marked as asked at now; gaps noticed more
// than kForgetGapSeconds ago are dropped.
std::vector<std::uint64_t> DueGaps(MemberProgress& progress, std::int64_t now,
                                   std::int64_t resend_after_seconds);

// Starts a new season: everything merged is forgotten.
void StartSeason(HubState& state);

// Drops the rows and progress of boards no longer members.
void DropFormerMembers(HubState& state, const std::vector<Member>& members);

// The standings the hub sends to one member (everything but the signature).
LeagueStandings MakeStandings(const HubState& state, std::string_view league,
                              const std::vector<Member>& members, const FtnAddress& to,
                              std::int64_t now, std::int64_t inactive_after_seconds);

}  // namespace kerblo::league
