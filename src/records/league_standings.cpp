// The standings file's layout, written and read line by line.
#include "records/league_standings.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>
#include <set>
#include <type_traits>
#include <utility>

#include "records/record_codec.h"

namespace kerblo {
namespace {

constexpr char kLineEnd = '\n';
constexpr std::string_view kSigPrefix = "sig: ";
// A player line: the tag, the experience and four numbers for each of four levels.
constexpr std::size_t kPlayerFields = 18;
// A board line: the address, the tag, the last-seen time and the active flag.
constexpr std::size_t kBoardFields = 4;

// Compares with the ASCII digits directly, so the result doesn't depend on the locale.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsAsciiAlnum(char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A decimal number of type T: an optional '-' for signed types, then digits
// only, and within T's range.
template <typename T>
std::optional<T> ParseNumber(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::size_t first_digit = 0;
  // For unsigned types the '-' is left to the digit loop, which refuses it.
  if constexpr (std::is_signed_v<T>) {
    if (text.front() == '-') first_digit = 1;
  }
  // Refuses a '-' with no digit after it.
  if (first_digit == text.size()) return std::nullopt;
  for (std::size_t i = first_digit; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return std::nullopt;
  }
  T value{};
  // The digits are known to be good by now, so what can still fail is the range: "65536" as a
  // 16-bit unsigned number gives nullopt, not 0. Leading zeros are accepted.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Splits off count fields separated by one space each; the rest of the line,
// after the space that follows the last field, goes to rest. False when the line
// has fewer fields, or no rest when a rest is wanted.
template <std::size_t N>
bool SplitFields(std::string_view line, std::array<std::string_view, N>& fields,
                 std::string_view* rest) {
  // Each round cuts one field off the front of line. With N = 2, "AB 7 Ann Lee" gives the fields
  // "AB" and "7" and leaves "Ann Lee", so a name at the end may hold spaces.
  for (std::size_t i = 0; i < N; ++i) {
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) {
      // A line without a further space can only supply the last field, and only when no rest is
      // wanted.
      if (i + 1 != N || rest != nullptr) return false;
      fields[i] = line;
      line = {};
    } else {
      fields[i] = line.substr(0, space);
      line.remove_prefix(space + 1);
    }
    // Two spaces in a row make an empty field, so fields must be separated by exactly one.
    if (fields[i].empty()) return false;
  }
  if (rest == nullptr) return line.empty();
  *rest = line;
  return !rest->empty();
}

// The value after "<kind>: " when the line is of that kind.
bool TakeKind(std::string_view line, std::string_view kind, std::string_view& value) {
  // The size is tested first, so that both index reads stay inside the line. The colon must follow
  // the kind directly, so "boards: x" isn't taken as "board". An empty value passes here and is
  // left to the caller to judge.
  if (line.size() < kind.size() + 2 || line.substr(0, kind.size()) != kind ||
      line[kind.size()] != ':' || line[kind.size() + 1] != ' ') {
    return false;
  }
  value = line.substr(kind.size() + 2);
  return true;
}

// True when no byte of text is below 32 or 127, LF aside.
bool OnlyPrintable(std::string_view text) {
  for (const char c : text) {
    // Through unsigned char, bytes of 128 and above count as large and pass; as a signed char they
    // would be negative and fall below 32. CR is refused, so a file with CR LF line ends doesn't
    // parse.
    const auto byte = static_cast<unsigned char>(c);
    if (c != kLineEnd && (byte < 32 || byte == 127)) return false;
  }
  return true;
}

// An empty text passes, so the caller checks the length as well.
bool IsLowerHex(std::string_view text) {
  for (const char c : text) {
    if (!IsDigit(c) && !(c >= 'a' && c <= 'f')) return false;
  }
  return true;
}

// The fields come in the order FormatLeagueStandingsBody writes them: address, tag, time, flag,
// and then the name as the rest of the line. The flag must be exactly "0" or "1".
std::optional<LeagueBoard> ParseBoard(std::string_view value) {
  std::array<std::string_view, kBoardFields> f{};
  std::string_view name;
  if (!SplitFields(value, f, &name)) return std::nullopt;
  if (!IsLeagueAddress(f[0]) || !IsLeagueTag(f[1])) return std::nullopt;
  const std::optional<std::int64_t> last_seen = ParseLeagueTime(f[2]);
  if (!last_seen || (f[3] != "0" && f[3] != "1")) return std::nullopt;
  return LeagueBoard{std::string(f[0]), std::string(f[1]), std::string(name), *last_seen,
                     f[3] == "1"};
}

// Either a complete player or nullopt; one bad number refuses the line. Whether the tag belongs to
// a listed board is left to Consistent, as boards and players may come in either order.
std::optional<LeaguePlayer> ParsePlayer(std::string_view value) {
  std::array<std::string_view, kPlayerFields> f{};
  std::string_view name;
  if (!SplitFields(value, f, &name)) return std::nullopt;
  if (!IsLeagueTag(f[0]) || name.size() > kMaxUserName) return std::nullopt;
  LeaguePlayer player;
  player.Tag = std::string(f[0]);
  player.Record.UserName = std::string(name);
  const auto experience = ParseNumber<std::uint16_t>(f[1]);
  if (!experience) return std::nullopt;
  player.Record.Experience = *experience;
  for (std::size_t level = 1; level <= 4; ++level) {
    // Fields 0 and 1 are the tag and the experience, so level 1 starts at 2, level 2 at 6 and
    // level 4 at 14, ending with field 17, the last of the 18.
    const std::size_t at = 2 + 4 * (level - 1);
    // Each number is parsed in the width its record field takes, so a value too large for it
    // refuses the line instead of being cut.
    const auto games = ParseNumber<std::uint16_t>(f[at]);
    const auto wins = ParseNumber<std::int32_t>(f[at + 1]);
    const auto score = ParseNumber<std::int32_t>(f[at + 2]);
    const auto high = ParseNumber<std::int16_t>(f[at + 3]);
    if (!games || !wins || !score || !high) return std::nullopt;
    player.Record.Stats[level] = LevelStats{*games, *wins, *score, *high};
  }
  return player;
}

// The five header lines after the first, each once and in this order.
enum class Header { kLeague, kSeason, kHubSeq, kTo, kMade };
// The position is the rule: line n of the body, counted from 0, must be of kind kHeaders[n - 1].
// The order here must match the order in which FormatLeagueStandingsBody writes the lines.
constexpr std::array<std::pair<Header, std::string_view>, 5> kHeaders = {{
    {Header::kLeague, "league"},
    {Header::kSeason, "season"},
    {Header::kHubSeq, "hubseq"},
    {Header::kTo, "to"},
    {Header::kMade, "made"},
}};

// Stores the value in s and tells whether it is acceptable. On false s may already hold a refused
// value, so the caller must drop it, as ParseLeagueStandings does.
bool ParseHeader(Header header, std::string_view value, LeagueStandings& s) {
  switch (header) {
    case Header::kLeague:
      s.League = std::string(value);
      return !value.empty();
    case Header::kSeason: {
      const auto season = ParseNumber<std::uint32_t>(value);
      if (season) s.Season = *season;
      return season.has_value();
    }
    case Header::kHubSeq: {
      const auto seq = ParseNumber<std::uint64_t>(value);
      if (seq) s.HubSeq = *seq;
      return seq.has_value();
    }
    case Header::kTo:
      s.To = std::string(value);
      return IsLeagueAddress(value);
    case Header::kMade: {
      const auto made = ParseLeagueTime(value);
      if (made) s.Made = *made;
      return made.has_value();
    }
  }
  return false;
}

// Two boards of one tag or address, a player of no board, or one player twice.
bool Consistent(const LeagueStandings& s) {
  // The sets hold views of the strings in s, which stays unchanged for as long as they are used.
  std::set<std::string_view> tags;
  std::set<std::string_view> addresses;
  for (const LeagueBoard& board : s.Boards) {
    // insert reports false in second when the value was already there, which is how a duplicate
    // shows.
    if (!tags.insert(board.Tag).second || !addresses.insert(board.Address).second) return false;
  }
  std::set<std::pair<std::string_view, std::string_view>> players;
  for (const LeaguePlayer& player : s.Players) {
    // Needs the full set of tags, so this loop must come after the one over the boards.
    if (!tags.contains(player.Tag)) return false;
    // The pair is the player's identity: one name may appear under two tags, but not twice under
    // one.
    if (!players.insert({player.Tag, player.Record.UserName}).second) return false;
  }
  return true;
}

// Puts the separating space before the number, so calls can follow one another and the last leaves
// no space at the end.
void AppendNumber(std::string& out, std::int64_t n) { out.append(" ").append(std::to_string(n)); }

}  // namespace

bool IsLeagueTag(std::string_view tag) {
  if (tag.empty() || tag.size() > kMaxLeagueTag) return false;
  for (const char c : tag) {
    if (!IsAsciiAlnum(c)) return false;
  }
  return true;
}

bool IsLeagueAddress(std::string_view address) {
  const std::size_t colon = address.find(':');
  const std::size_t slash = address.find('/');
  // A slash before the colon is refused here, because the length slash - colon - 1 below would
  // wrap.
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) {
    return false;
  }
  // For "1:203/5" the parts are "1", "203" and "5", each from 0 to 65,535. An empty part fails in
  // ParseNumber, and so does a second ':' or '/', since it ends up inside a part as a character
  // that is no digit.
  return ParseNumber<std::uint16_t>(address.substr(0, colon)) &&
         ParseNumber<std::uint16_t>(address.substr(colon + 1, slash - colon - 1)) &&
         ParseNumber<std::uint16_t>(address.substr(slash + 1));
}

std::string FormatLeagueTime(std::int64_t seconds) {
  using namespace std::chrono;
  const sys_seconds time{std::chrono::seconds{seconds}};
  // floor rounds towards earlier days, so the time of day is never negative: -1 second becomes
  // 1969-12-31T23:59:59Z.
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss<std::chrono::seconds> clock{time - day};
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return std::string(text.data());
}

std::optional<std::int64_t> ParseLeagueTime(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SSZ
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    if (kShape[i] == 'd' ? !IsDigit(text[i]) : text[i] != kShape[i]) return std::nullopt;
  }
  const auto number = [&](std::size_t at, std::size_t length) {
    // Dereferenced without a test because the shape check has already found digits at these
    // places, and at most four of them fit an int.
    return *ParseNumber<int>(text.substr(at, length));
  };
  using namespace std::chrono;
  const year_month_day date{year{number(0, 4)}, month{static_cast<unsigned>(number(5, 2))},
                            day{static_cast<unsigned>(number(8, 2))}};
  const int hour = number(11, 2);
  const int minute = number(14, 2);
  const int second = number(17, 2);
  // ok() refuses dates that don't exist, such as 30 February or month 13. The limit of 59 refuses
  // a leap second written as 60. The conversion to days below relies on a valid date.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const auto time = sys_days{date} + hours{hour} + minutes{minute} + seconds{second};
  return static_cast<std::int64_t>(time.time_since_epoch().count());
}

// Writes the lines in the order ParseLeagueStandings demands: the fixed first line, the five
// headers, then boards and players. Nothing is checked here, so the values must already meet the
// parser's rules for the text to be read back. A whole file is this body followed by
// LeagueSignatureLine.
std::string FormatLeagueStandingsBody(const LeagueStandings& standings) {
  std::string out;
  out.append(kLeagueStandingsHeader).push_back(kLineEnd);
  out.append("league: ").append(standings.League).push_back(kLineEnd);
  out.append("season: ").append(std::to_string(standings.Season)).push_back(kLineEnd);
  out.append("hubseq: ").append(std::to_string(standings.HubSeq)).push_back(kLineEnd);
  out.append("to: ").append(standings.To).push_back(kLineEnd);
  out.append("made: ").append(FormatLeagueTime(standings.Made)).push_back(kLineEnd);
  for (const LeagueBoard& board : standings.Boards) {
    out.append("board: ").append(board.Address).append(" ").append(board.Tag);
    out.append(" ").append(FormatLeagueTime(board.LastSeen));
    // The flag brings the spaces on both sides of it. The name goes last because it may hold
    // spaces itself.
    out.append(board.Active ? " 1 " : " 0 ").append(board.Name).push_back(kLineEnd);
  }
  for (const LeaguePlayer& player : standings.Players) {
    const PlayerRecord& r = player.Record;
    out.append("player: ").append(player.Tag);
    AppendNumber(out, r.Experience);
    // Four numbers for each of four levels, in the order ParsePlayer reads them; with the tag and
    // the experience they make its 18 fields.
    for (std::size_t level = 1; level <= 4; ++level) {
      const LevelStats& s = r.Stats[level];
      AppendNumber(out, s.Games);
      AppendNumber(out, s.Wins);
      AppendNumber(out, s.Score);
      AppendNumber(out, s.HighScore);
    }
    out.append(" ").append(r.UserName).push_back(kLineEnd);
  }
  return out;
}

std::string LeagueSignatureLine(std::string_view signature_hex) {
  std::string line(kSigPrefix);
  line.append(signature_hex).push_back(kLineEnd);
  return line;
}

// Works from the end first: it finds the last line, checks the signature's form, and only then
// reads the body from the top. The first line that doesn't fit ends the parse with nullopt, so a
// caller never gets part of the standings.
std::optional<ParsedStandings> ParseLeagueStandings(std::string_view text) {
  if (text.empty() || text.back() != kLineEnd || !OnlyPrintable(text)) return std::nullopt;
  // The sig line is the last: everything before it is the signed body.
  const std::size_t last_start = text.rfind(kLineEnd, text.size() - 2);
  const std::size_t sig_start = last_start == std::string_view::npos ? 0 : last_start + 1;
  const std::string_view sig_line = text.substr(sig_start, text.size() - 1 - sig_start);
  std::string_view signature;
  // The exact length is required along with the digits, because IsLowerHex alone would accept an
  // empty signature.
  if (!TakeKind(sig_line, "sig", signature) || signature.size() != kLeagueSignatureHexDigits ||
      !IsLowerHex(signature)) {
    return std::nullopt;
  }

  ParsedStandings parsed;
  parsed.Body = text.substr(0, sig_start);
  parsed.Signature = std::string(signature);
  LeagueStandings& s = parsed.Standings;

  std::string_view rest = parsed.Body;
  std::size_t line_number = 0;
  while (!rest.empty()) {
    // The body is either empty or ends with LF, so find always succeeds here and end + 1 never
    // passes the end of rest.
    const std::size_t end = rest.find(kLineEnd);
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    if (line_number == 0) {
      if (line != kLeagueStandingsHeader) return std::nullopt;
    } else if (line_number <= kHeaders.size()) {
      const auto& [header, kind] = kHeaders[line_number - 1];
      std::string_view value;
      if (!TakeKind(line, kind, value) || !ParseHeader(header, value, s)) return std::nullopt;
    } else {
      std::string_view value;
      if (TakeKind(line, "board", value)) {
        std::optional<LeagueBoard> board = ParseBoard(value);
        if (!board) return std::nullopt;
        s.Boards.push_back(std::move(*board));
      } else if (TakeKind(line, "player", value)) {
        std::optional<LeaguePlayer> player = ParsePlayer(value);
        if (!player) return std::nullopt;
        s.Players.push_back(std::move(*player));
      } else {
        // An unknown kind or an empty line is refused, not skipped.
        return std::nullopt;
      }
    }
    ++line_number;
  }
  // The first line and all five headers make at least six lines; fewer means the body stopped
  // early. Boards and players may both be absent. Consistent has to wait until here, when each
  // board is known.
  if (line_number <= kHeaders.size() || !Consistent(s)) return std::nullopt;
  return parsed;
}

std::string LeagueDisplayName(const LeaguePlayer& player) {
  const std::string& name = player.Record.UserName;
  // A name with its own '@' is returned unchanged, so no second suffix is added; otherwise "Ann"
  // of board "ABC" becomes "Ann@ABC".
  if (name.find('@') != std::string::npos) return name;
  return name + "@" + player.Tag;
}

}  // namespace kerblo
