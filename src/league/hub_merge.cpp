// The hub's merge, its member file and its state file.
#include "league/hub_merge.h"

#include <algorithm>

#include "league/league_numbers.h"

namespace kerblo::league {
namespace {

// Keeps the hub's side of the league: it merges the boards' packets into one table of player rows,
// tracks which sequence numbers are missing, and builds the standings from the result. MergePacket
// records progress and gaps in HubState, DueGaps later picks the gaps to ask for again, and
// MakeStandings reads the rows without changing them. Members and state are stored as text lines
// with space-separated fields, and both parsers give up the whole file on one bad line. The
// functions work only on what they are passed, so loading, saving and the clock are the caller's
// part.
constexpr std::string_view kMembersMagic = "KERBLO-MEMBERS 1";
constexpr std::string_view kHubMagic = "KERBLO-HUB 1";

// Splits off the first count space-separated fields; the rest of the line
// (which may hold spaces) is left in rest.
bool Fields(std::string_view line, std::size_t count, std::vector<std::string_view>& fields,
            std::string_view& rest) {
  fields.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) {
      // Only the last wanted field may end the line, which leaves rest empty: "a b c" split into 3
      // succeeds, split into 4 it fails. The fields are views into line and live no longer than
      // its text.
      if (i + 1 != count) return false;
      fields.push_back(line);
      line = {};
      break;
    }
    fields.push_back(line.substr(0, space));
    line.remove_prefix(space + 1);
  }
  rest = line;
  return true;
}

// A last line without a newline is passed on too. The callback cannot stop the loop, which is why
// the parsers carry an ok flag through it.
template <typename Each>
void ForEachLine(std::string_view text, Each each) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    each(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
}

// Moves Through over the packets that now follow it without a break: with Through 5 and Ahead 6,
// 7, 9 it ends at Through 7 and Ahead 9. Gaps since filled are dropped, or they would be asked for
// again.
void Advance(MemberProgress& progress) {
  while (!progress.Ahead.empty() && *progress.Ahead.begin() == progress.Through + 1) {
    progress.Ahead.erase(progress.Ahead.begin());
    ++progress.Through;
  }
  std::erase_if(progress.Gaps, [&](const auto& gap) {
    return gap.first <= progress.Through || progress.Ahead.contains(gap.first);
  });
}

}  // namespace

std::string FormatMembers(const std::vector<Member>& members) {
  std::string text(kMembersMagic);
  text += '\n';
  for (const Member& member : members) {
    // The name goes last as the one field that may hold spaces; a space in the tag would shift the
    // key out of its place.
    text += "member: " + AddressText(member.Address) + " " + member.Tag + " " + KeyHex(member.Key) +
            " " + member.Name + "\n";
  }
  return text;
}

std::optional<std::vector<Member>> ParseMembers(std::string_view text) {
  if (!text.starts_with(kMembersMagic)) return std::nullopt;
  text.remove_prefix(kMembersMagic.size());
  std::vector<Member> members;
  bool ok = true;
  std::vector<std::string_view> fields;
  ForEachLine(text, [&](std::string_view line) {
    if (line.empty()) return;
    std::string_view name;
    if (!line.starts_with("member: ") || !Fields(line.substr(8), 3, fields, name) ||
        fields.size() != 3) {
      // One bad line fails the whole list. A shortened list would make DropFormerMembers delete
      // the rows and progress of the boards left out.
      ok = false;
      return;
    }
    const auto address = ParseFtnAddress(fields[0]);
    const auto key = ParseKeyHex(fields[2]);
    // Two spaces in a row produce an empty field, so an empty tag has to be refused here.
    if (!address || !key || fields[1].empty() || name.empty()) {
      ok = false;
      return;
    }
    members.push_back(Member{*address, std::string(fields[1]), std::string(name), *key});
  });
  if (!ok) return std::nullopt;
  return members;
}

std::string FormatHubState(const HubState& state) {
  std::string text(kHubMagic);
  text.reserve(256 + state.Rows.size() * 100);
  text += "\nseason: " + std::to_string(state.Season) +
          "\nhubseq: " + std::to_string(state.HubSeq) +
          "\nrequests: " + std::to_string(state.Requests) + "\n";
  for (const auto& [address, progress] : state.Progress) {
    text += "heard: " + AddressText(address) + " " + std::to_string(progress.LastHeard) + " " +
            (progress.Started ? "1 " : "0 ") + std::to_string(progress.Through);
    // The numbers in Ahead end the line because their count varies; the parser reads whatever
    // follows the fourth field as further ones.
    for (const std::uint64_t seq : progress.Ahead) text += " " + std::to_string(seq);
    text += "\n";
    for (const auto& [seq, gap] : progress.Gaps) {
      text += "gap: " + AddressText(address) + " " + std::to_string(seq) + " " +
              std::to_string(gap.Noticed) + " " + std::to_string(gap.Asked) + "\n";
    }
  }
  for (const auto& [key, row] : state.Rows) {
    text.append("row: ").append(key.first).append(" ").append(std::to_string(row.Version));
    text.append(" ").append(RecordNumbersText(row.Record)).append(" ").append(key.second);
    text += '\n';
  }
  for (const SetAsideRow& row : state.SetAside) {
    // Tag and reason must each be one word, since the parser splits this line at its first five
    // spaces and takes the rest as the name.
    text += "aside: " + AddressText(row.From) + " " + std::to_string(row.Seq) + " " +
            std::to_string(row.When) + " " + row.Tag + " " + row.Reason + " " + row.Name + "\n";
  }
  return text;
}

std::optional<HubState> ParseHubState(std::string_view text) {
  if (!text.starts_with(kHubMagic)) return std::nullopt;
  text.remove_prefix(kHubMagic.size());
  HubState state;
  bool ok = true;
  std::vector<std::string_view> fields;
  ForEachLine(text, [&](std::string_view line) {
    // After a failure the remaining lines are passed over, as the state is thrown away anyway.
    if (line.empty() || !ok) return;
    const std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos) {
      ok = false;
      return;
    }
    const std::string_view kind = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 2);
    std::string_view rest;
    if (kind == "season" || kind == "hubseq" || kind == "requests") {
      const auto number = WholeNumber<std::uint64_t>(value);
      if (!number) {
        ok = false;
      } else if (kind == "season") {
        state.Season = static_cast<std::uint32_t>(*number);
      } else {
        (kind == "hubseq" ? state.HubSeq : state.Requests) = *number;
      }
    } else if (kind == "heard") {
      std::vector<std::string_view> all;
      ForEachLine(value, [](std::string_view) {});
      std::string_view left = value;
      // Split by hand because Fields needs a fixed count. "1:1/101 1000 1 5 7 9" gives LastHeard
      // 1000, Started, Through 5 and Ahead 7 and 9.
      while (!left.empty()) {
        const std::size_t space = left.find(' ');
        all.push_back(left.substr(0, space));
        left.remove_prefix(space == std::string_view::npos ? left.size() : space + 1);
      }
      // The size checks keep the indexing in bounds; a short line leaves all three empty and fails
      // below, before all[2] is read.
      const auto address = all.size() >= 4 ? ParseFtnAddress(all[0]) : std::nullopt;
      const auto heard = all.size() >= 4 ? WholeNumber<std::int64_t>(all[1]) : std::nullopt;
      const auto through = all.size() >= 4 ? WholeNumber<std::uint64_t>(all[3]) : std::nullopt;
      if (!address || !heard || !through) {
        ok = false;
        return;
      }
      MemberProgress& progress = state.Progress[*address];
      progress.LastHeard = *heard;
      progress.Started = all[2] == "1";
      progress.Through = *through;
      for (std::size_t i = 4; i < all.size(); ++i) {
        const auto seq = WholeNumber<std::uint64_t>(all[i]);
        if (!seq) {
          ok = false;
          return;
        }
        progress.Ahead.insert(*seq);
      }
    } else if (kind == "gap") {
      if (!Fields(value, 4, fields, rest) || fields.size() != 4) {
        ok = false;
        return;
      }
      const auto address = ParseFtnAddress(fields[0]);
      const auto seq = WholeNumber<std::uint64_t>(fields[1]);
      const auto noticed = WholeNumber<std::int64_t>(fields[2]);
      const auto asked = WholeNumber<std::int64_t>(fields[3]);
      if (!address || !seq || !noticed || !asked) {
        ok = false;
        return;
      }
      // Goes through the map's operator[], so a gap line works before or after its board's heard
      // line.
      state.Progress[*address].Gaps[*seq] = Gap{*noticed, *asked};
    } else if (kind == "row") {
      // tag, version, 17 numbers, the name.
      if (!Fields(value, 19, fields, rest) || fields.size() != 19 || rest.empty()) {
        ok = false;
        return;
      }
      HubRow row;
      const auto version = WholeNumber<std::uint32_t>(fields[1]);
      // The fields are views into value, so subtracting the pointers gives their offsets. That
      // yields fields 2 to 18 as one slice with their spaces, the form ParseRecordNumbers takes.
      const std::size_t numbers_start = fields[2].data() - value.data();
      const std::size_t numbers_end = fields[18].data() + fields[18].size() - value.data();
      if (!version || !ParseRecordNumbers(value.substr(numbers_start, numbers_end - numbers_start),
                                          row.Record)) {
        ok = false;
        return;
      }
      row.Version = *version;
      row.Record.UserName = rest;
      state.Rows[{std::string(fields[0]), std::string(rest)}] = std::move(row);
    } else if (kind == "aside") {
      if (!Fields(value, 5, fields, rest) || fields.size() != 5) {
        ok = false;
        return;
      }
      const auto address = ParseFtnAddress(fields[0]);
      const auto seq = WholeNumber<std::uint64_t>(fields[1]);
      const auto when = WholeNumber<std::int64_t>(fields[2]);
      if (!address || !seq || !when) {
        ok = false;
        return;
      }
      state.SetAside.push_back(SetAsideRow{*address, *seq, *when, std::string(fields[3]),
                                           std::string(fields[4]), std::string(rest)});
    } else {
      ok = false;
    }
  });
  if (!ok) return std::nullopt;
  return state;
}

// Judges a row by what it gained since the one the hub holds, with a default-built record standing
// in for a player's first. The first broken rule gives the reason, a single word because the state
// file separates its fields by spaces.
std::string ImpossibleGain(const PlayerRecord* old, const PlayerRecord& row) {
  const PlayerRecord none;
  const PlayerRecord& before = old != nullptr ? *old : none;
  std::int64_t wins_gained = 0;
  for (std::size_t level = 1; level <= 4; ++level) {
    const LevelStats& was = before.Stats[level];
    const LevelStats& now = row.Stats[level];
    if (now.Games < was.Games) return "games-fell";
    if (now.Wins < was.Wins) return "wins-fell";
    if (now.Wins > now.Games) return "wins-above-games";
    const std::int64_t games = now.Games - was.Games;
    const std::int64_t wins = static_cast<std::int64_t>(now.Wins) - was.Wins;
    // The check on totals above does not cover this: going from 10 games and 2 wins to 11 games
    // and 5 wins keeps wins below games, yet claims 3 wins from 1 game.
    if (wins > games) return "wins-above-games";
    // With 624 points at most in a game, 3 more games allow a rise of 1872, and no new game allows
    // none. A fall in score passes.
    if (static_cast<std::int64_t>(now.Score) - was.Score > games * kMaxGameScore) {
      return "score-above-games";
    }
    if (now.HighScore > kMaxGameScore) return "high-score-above-one-game";
    wins_gained += wins;
  }
  // Experience is not kept by level, so the wins gained at all four are added up first. Two new
  // wins allow 2 * 62 = 124 more.
  if (static_cast<std::int64_t>(row.Experience) - before.Experience >
      wins_gained * kMaxWinExperience) {
    return "experience-above-wins";
  }
  return {};
}

// Takes a packet through league, season, duplicate and distance checks before looking at its rows;
// a packet refused there changes no row. Rows are then judged one by one, so a stale or impossible
// one does not hold back the others, and the packet counts as merged either way.
MergeResult MergePacket(HubState& state, std::string_view league, const Member& member,
                        const ScorePacket& packet, std::int64_t now) {
  MergeResult result;
  MemberProgress& progress = state.Progress[member.Address];
  // Set before the checks, so even a refused packet shows that the board is alive. The maximum
  // keeps the time from running backwards.
  progress.LastHeard = std::max(progress.LastHeard, now);
  if (packet.League != league) {
    result.Kind = MergeKind::kOtherLeague;
    return result;
  }
  if (packet.Season != state.Season) {
    result.Kind = MergeKind::kOtherSeason;
    return result;
  }
  if (!progress.Started) {
    progress.Started = true;
    // Counting starts just before the season's first packet, not before the one that happens to
    // arrive first. If First is 42 and packet 44 comes first, Through is 41 and 42 and 43 become
    // gaps.
    progress.Through = packet.First - 1;
  }
  // Must come before the distance check: it ensures that Seq is above Through, so the unsigned
  // subtraction there cannot wrap.
  if (packet.Seq <= progress.Through || progress.Ahead.contains(packet.Seq)) {
    result.Kind = MergeKind::kDuplicate;
    return result;
  }
  // With Through at 5, packet 10005 is still taken and 10006 refused. This also limits how many
  // gaps the loop below can create.
  if (packet.Seq - progress.Through > kMaxSequenceJump) {
    result.Kind = MergeKind::kTooFarAhead;
    return result;
  }
  for (const ScoreRow& row : packet.Rows) {
    // The tag comes from the member, not the packet, so a board can change only rows under its own
    // tag.
    const std::pair<std::string, std::string> key{member.Tag, row.Record.UserName};
    const auto found = state.Rows.find(key);
    // When packets arrive out of order, a late one may carry version 4 of a player already held at
    // 5; the newer values stay.
    if (found != state.Rows.end() && row.Version <= found->second.Version) {
      ++result.Stale;
      continue;
    }
    const std::string reason =
        ImpossibleGain(found == state.Rows.end() ? nullptr : &found->second.Record, row.Record);
    if (!reason.empty()) {
      ++result.SetAside;
      // The row held and its version stay as they were, so the player's next row is measured
      // against the last accepted one.
      state.SetAside.push_back(
          SetAsideRow{member.Address, packet.Seq, now, member.Tag, reason, row.Record.UserName});
      continue;
    }
    state.Rows[key] = HubRow{row.Version, row.Record};
    ++result.Applied;
  }
  // Even the next packet in line goes through Ahead first; Advance then moves it into Through,
  // along with any waiting behind it.
  progress.Ahead.insert(packet.Seq);
  Advance(progress);
  if (!progress.Ahead.empty()) {
    for (std::uint64_t seq = progress.Through + 1; seq < *progress.Ahead.rbegin(); ++seq) {
      // With Through 5 and Ahead holding only 8, this notes 6 and 7. try_emplace leaves a known
      // gap's times alone; overwriting them would restart its wait with each packet.
      if (!progress.Ahead.contains(seq)) progress.Gaps.try_emplace(seq, Gap{now, 0});
    }
  }
  return result;
}

std::vector<std::uint64_t> DueGaps(MemberProgress& progress, std::int64_t now,
                                   std::int64_t resend_after_seconds) {
  std::vector<std::uint64_t> due;
  // Runs first so that a gap past its limit is not asked for once more.
  std::erase_if(progress.Gaps,
                [&](const auto& gap) { return now - gap.second.Noticed > kForgetGapSeconds; });
  for (auto& [seq, gap] : progress.Gaps) {
    // A gap never asked for waits from when it was noticed. With a wait of 3600, one noticed at
    // 1000 is due from 4600; if asked for then, it is due again from 8200.
    const std::int64_t since = gap.Asked != 0 ? gap.Asked : gap.Noticed;
    if (now - since >= resend_after_seconds) {
      due.push_back(seq);
      gap.Asked = now;
    }
  }
  return due;
}

void StartSeason(HubState& state) {
  ++state.Season;
  for (auto& [address, progress] : state.Progress) {
    const std::int64_t heard = progress.LastHeard;
    // Clearing Started lets each board's first packet of the new season set Through afresh.
    // LastHeard is carried over so that the standings do not show active boards as silent. HubSeq
    // and Requests are not reset and go on counting.
    progress = MemberProgress{};
    progress.LastHeard = heard;
  }
  state.Rows.clear();
  state.SetAside.clear();
}

// Progress and set-aside rows are matched by address, player rows by tag. A board that changes its
// address but keeps its tag therefore keeps its players and loses its packet progress.
void DropFormerMembers(HubState& state, const std::vector<Member>& members) {
  const auto is_member = [&](const FtnAddress& address) {
    return std::any_of(members.begin(), members.end(),
                       [&](const Member& m) { return m.Address == address; });
  };
  const auto has_tag = [&](const std::string& tag) {
    return std::any_of(members.begin(), members.end(),
                       [&](const Member& m) { return m.Tag == tag; });
  };
  std::erase_if(state.Progress, [&](const auto& entry) { return !is_member(entry.first); });
  std::erase_if(state.Rows, [&](const auto& entry) { return !has_tag(entry.first.first); });
  std::erase_if(state.SetAside, [&](const SetAsideRow& row) { return !is_member(row.From); });
}

LeagueStandings MakeStandings(const HubState& state, std::string_view league,
                              const std::vector<Member>& members, const FtnAddress& to,
                              std::int64_t now, std::int64_t inactive_after_seconds) {
  LeagueStandings standings;
  standings.League = league;
  standings.Season = state.Season;
  standings.HubSeq = state.HubSeq;
  standings.To = AddressText(to);
  standings.Made = now;
  std::set<std::string> tags;
  for (const Member& member : members) {
    const auto progress = state.Progress.find(member.Address);
    // A member never heard from counts as seen at 0, which makes it inactive for any now at or
    // past the limit.
    const std::int64_t seen = progress == state.Progress.end() ? 0 : progress->second.LastHeard;
    standings.Boards.push_back(LeagueBoard{AddressText(member.Address), member.Tag, member.Name,
                                           seen, now - seen < inactive_after_seconds});
    tags.insert(member.Tag);
  }
  standings.Players.reserve(state.Rows.size());
  for (const auto& [key, row] : state.Rows) {
    // Rows whose tag has no member are left out, so the standings list no player without a board
    // even if DropFormerMembers has not run yet.
    if (tags.contains(key.first)) standings.Players.push_back(LeaguePlayer{key.first, row.Record});
  }
  return standings;
}

}  // namespace kerblo::league
