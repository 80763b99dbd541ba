/*
 * Reads the bytes as league standings, then sends what was read through the writer, the reader
 * again and the bulletin builder, to catch a stage that disagrees with another. Input that is
 * refused passes at once, since only accepted text has anything to keep. The first broken rule
 * ends the run and gives the returned text.
 */
#include "support/league_standings_check.h"

#include "records/league_bulletins.h"
#include "records/league_standings.h"

namespace kerblo::testing {
namespace {

// Bytes of 128 and up pass. Without the cast they would be negative where char is signed, and be
// taken for control characters.
bool Printable(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) return false;
  }
  return true;
}

// The width leaves out the CR LF, so 79 bytes pass and 80 fail. A last line without CR LF fails
// too; empty text passes.
bool LinesFit(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos || end - start > 79) return false;
    start = end + 2;
  }
  return true;
}

}  // namespace

std::string CheckLeagueStandings(std::string_view bytes) {
  const std::optional<ParsedStandings> parsed = ParseLeagueStandings(bytes);
  if (!parsed) return "";
  if (bytes.substr(0, parsed->Body.size()) != parsed->Body) return "the body is not the input's";
  // The body is known to be a prefix here, so its size cannot lie past the end, where substr would
  // throw.
  if (bytes.substr(parsed->Body.size()) != LeagueSignatureLine(parsed->Signature)) {
    return "the sig line is not the rest of the input";
  }
  const LeagueStandings& s = parsed->Standings;
  for (const LeagueBoard& board : s.Boards) {
    if (!IsLeagueTag(board.Tag) || board.Name.empty() || !Printable(board.Name)) {
      return "a board's tag or name";
    }
  }
  for (const LeaguePlayer& player : s.Players) {
    const std::string& name = player.Record.UserName;
    if (!IsLeagueTag(player.Tag) || name.empty() || name.size() > 30 || !Printable(name)) {
      return "a player's tag or name";
    }
  }
  const std::string body = FormatLeagueStandingsBody(s);
  const std::optional<ParsedStandings> again =
      ParseLeagueStandings(body + LeagueSignatureLine(parsed->Signature));
  if (!again) return "the writer's text does not read back";
  if (FormatLeagueStandingsBody(again->Standings) != body) return "the writer's text changed";
  BulletinTexts texts;
  BuildLeagueBulletins(s, texts);
  if (!LinesFit(texts.bbs)) return "a bulletin line wider than 79 columns";
  return "";
}

}  // namespace kerblo::testing
