// A board's side of the league: what it last sent of each player and the
// numbering of its packets, and the packet a send makes of the player file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "league/ftn_address.h"
#include "league/score_packet.h"
#include "records/player_record.h"

namespace kerblo::league {

struct BoardState {
  std::uint32_t Season = 1;
  std::uint64_t Seq = 0;     // the last packet made
  std::uint64_t First = 1;   // the first packet of this season
  std::uint64_t Queued = 0;  // every packet up to this one queued for the hub
  std::int64_t LastSent = 0;
  std::uint64_t HubSeq = 0;  // the standings installed
  std::int64_t Installed = 0;
  std::uint32_t StandingsSeason = 0;
  bool FullNext = false;                 // the next packet carries every player
  std::map<std::string, ScoreRow> Sent;  // by name: the values and version last sent
};

std::string FormatBoardState(const BoardState& state);
std::optional<BoardState> ParseBoardState(std::string_view text);

// The next packet: the players whose values differ from those last sent (all
// of them when full), each with its version raised when the values changed.
// nullopt when nothing changed and full is not asked for. A name stored twice
// in the file counts once, as its first record, the one the door plays.
std::optional<ScorePacket> MakePacket(BoardState& state, std::string_view league,
                                      const FtnAddress& from,
                                      const std::vector<PlayerRecord>& records, bool full,
                                      std::int64_t now);

// A standings file of a season the board has not sent in yet: the next packet
// carries everything again, numbered from the next sequence number on.
void JoinSeason(BoardState& state, std::uint32_t season);

}  // namespace kerblo::league
