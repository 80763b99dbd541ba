// The board's state file and its packets.
#include "league/board_state.h"

#include <set>

#include "league/league_numbers.h"

namespace kerblo::league {
namespace {

// Turns a board's league state into text and back, and builds the next score packet by comparing
// the player records with the rows last sent. MakePacket changes the state along with the packet
// it returns: sent rows, sequence number and send time move on together, so the state has to be
// saved afterwards for the numbering to continue. JoinSeason only prepares the numbering and the
// full-send flag, which the next packet then uses up. The writer and the parser must agree on the
// line kinds, because the parser rejects a whole file over one it does not know.
constexpr std::string_view kBoardMagic = "KERBLO-BOARD 1";

// Leaves the name out of the comparison, as MakePacket has already found the old row by it. Of
// Stats only levels 1 to 4 count, so a change in element 0 sends nothing.
bool SameValues(const PlayerRecord& a, const PlayerRecord& b) {
  if (a.Experience != b.Experience) return false;
  for (std::size_t level = 1; level <= 4; ++level) {
    const LevelStats& x = a.Stats[level];
    const LevelStats& y = b.Stats[level];
    if (x.Games != y.Games || x.Wins != y.Wins || x.Score != y.Score ||
        x.HighScore != y.HighScore) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string FormatBoardState(const BoardState& state) {
  std::string text(kBoardMagic);
  text.reserve(256 + state.Sent.size() * 96);
  text += "\nseason: " + std::to_string(state.Season) + "\nseq: " + std::to_string(state.Seq) +
          "\nfirst: " + std::to_string(state.First) + "\nqueued: " + std::to_string(state.Queued) +
          "\nsent: " + std::to_string(state.LastSent) +
          "\nhubseq: " + std::to_string(state.HubSeq) +
          "\ninstalled: " + std::to_string(state.Installed) +
          "\nstandings-season: " + std::to_string(state.StandingsSeason) +
          "\nfull-next: " + (state.FullNext ? "1" : "0") + "\n";
  // The name comes last because it may hold spaces; the parser counts the separators before it and
  // takes all that follows.
  for (const auto& [name, row] : state.Sent) {
    text.append("row: ").append(std::to_string(row.Version)).append(" ");
    text.append(RecordNumbersText(row.Record)).append(" ").append(name).append("\n");
  }
  return text;
}

std::optional<BoardState> ParseBoardState(std::string_view text) {
  // What is left of the first line is parsed as a line of its own. Normally that is empty and
  // skipped, while "KERBLO-BOARD 12" leaves "2", which has no ": " and fails.
  if (!text.starts_with(kBoardMagic)) return std::nullopt;
  text.remove_prefix(kBoardMagic.size());
  BoardState state;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty()) continue;
    const std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view kind = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 2);
    if (kind == "row") {
      std::size_t cut = 0;
      // Steps over the version and 17 numbers, leaving cut at the first character of the name.
      for (int field = 0; field < 18; ++field) {
        cut = value.find(' ', cut);
        if (cut == std::string_view::npos) return std::nullopt;
        ++cut;
      }
      const std::size_t space = value.find(' ');
      ScoreRow row;
      const auto version = WholeNumber<std::uint32_t>(value.substr(0, space));
      // The length leaves out the space before the name. Shortened to two numbers, "3 10 20 Ann"
      // has space 1 and cut 8, which gives 5 characters from index 2: "10 20".
      if (!version || !ParseRecordNumbers(value.substr(space + 1, cut - space - 2), row.Record)) {
        return std::nullopt;
      }
      row.Version = *version;
      row.Record.UserName = value.substr(cut);
      state.Sent[row.Record.UserName] = row;
      continue;
    }
    const auto number = WholeNumber<std::int64_t>(value);
    // Read as signed because two of the fields are signed times. A negative value must stop here,
    // or the cast below would wrap it to a huge number.
    if (!number || *number < 0) return std::nullopt;
    const auto unsigned_number = static_cast<std::uint64_t>(*number);
    if (kind == "season") {
      state.Season = static_cast<std::uint32_t>(unsigned_number);
    } else if (kind == "seq") {
      state.Seq = unsigned_number;
    } else if (kind == "first") {
      state.First = unsigned_number;
    } else if (kind == "queued") {
      state.Queued = unsigned_number;
    } else if (kind == "sent") {
      state.LastSent = *number;
    } else if (kind == "hubseq") {
      state.HubSeq = unsigned_number;
    } else if (kind == "installed") {
      state.Installed = *number;
    } else if (kind == "full-next") {
      state.FullNext = unsigned_number != 0;
    } else if (kind == "standings-season") {
      state.StandingsSeason = static_cast<std::uint32_t>(unsigned_number);
    } else {
      return std::nullopt;
    }
  }
  return state;
}

std::optional<ScorePacket> MakePacket(BoardState& state, std::string_view league,
                                      const FtnAddress& from,
                                      const std::vector<PlayerRecord>& records, bool full,
                                      std::int64_t now) {
  full = full || state.FullNext;
  ScorePacket packet;
  std::set<std::string_view> seen;
  for (const PlayerRecord& record : records) {
    // Skipping happens before the comparison, so a second record of the same name can neither
    // raise the version nor replace the first one's values.
    if (!IsRecordName(record.UserName) || !seen.insert(record.UserName).second) continue;
    const auto found = state.Sent.find(record.UserName);
    const bool changed = found == state.Sent.end() || !SameValues(found->second.Record, record);
    if (!changed && !full) continue;
    // A player never sent starts at version 1. One sent at version 4 goes out as 5 if changed, and
    // again as 4 if only a full send includes it; the hub counts that as stale when it already
    // holds version 4.
    ScoreRow row{found == state.Sent.end() ? 1 : found->second.Version, record};
    if (changed && found != state.Sent.end()) ++row.Version;
    packet.Rows.push_back(row);
  }
  // Leaves before the state is touched, so an empty run uses up no sequence number, which the hub
  // would see as a gap. A full send goes out even without rows.
  if (packet.Rows.empty() && !full) return std::nullopt;
  for (const ScoreRow& row : packet.Rows) state.Sent[row.Record.UserName] = row;
  packet.League = league;
  packet.Season = state.Season;
  packet.From = from;
  packet.Seq = ++state.Seq;
  packet.First = state.First;
  packet.Made = now;
  state.LastSent = now;
  state.FullNext = false;
  return packet;
}

void JoinSeason(BoardState& state, std::uint32_t season) {
  state.Season = season;
  // With Seq at 41, First becomes 42 and the next packet takes 42. The hub then starts counting
  // from 41 and does not look for the old season's packets.
  state.First = state.Seq + 1;
  // Versions go on growing, but every player is sent again.
  state.FullNext = true;
}

}  // namespace kerblo::league
