// The bulletin reader of the program tests.
#include "support/bulletin_reader.h"

#include <array>
#include <cstddef>

#include "records/experience_title.h"
#include "terminal/cp437.h"
#include "terminal/text_util.h"

namespace kerblo::testing {
namespace {

// Reads a plain-text bulletin against one fixed layout and builds the rows a player should have in
// it. Lines splits the text at CR LF, then ReadBulletin walks the result with a single cursor:
// rule, heading, the tables in kTables order, closing rule and credit line. A wrong layout ends
// the walk, and the tables finished by then are still returned. BulletinRows works from a player
// record instead, so its strings can be compared with the rows read.
std::string Rule(std::size_t n) {
  std::string rule;
  for (std::size_t i = 0; i < n; ++i) rule += Cp437FromUtf8("═");
  return rule;
}

// label is the bare name for results and messages. bar is the name padded to 12 characters, which
// gives each bar line the same width as a rule: 3 + 1 + 12 + 1 + 62 = 79.
struct TableFrame {
  const char* label;
  const char* bar;  // between "═══[" and "]"
};
constexpr std::array<TableFrame, 5> kTables{{
    {"Experience", " Experience "},
    {"Insane", "   Insane   "},
    {"Championship", "Championship"},
    {"Intermediate", "Intermediate"},
    {"Novice", "   Novice   "},
}};

const char kExperienceHeader[] = "User Name           Experience     Title";
const char kLevelHeader[] =
    "User Name           Experience     Games     Wins      Score     Average   High";

std::vector<std::string> Lines(const std::string& text, std::string& fault) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    // An unended last line is still kept, so the layout checks can go on, but the fault is already
    // set.
    if (end == std::string::npos) {
      fault = "the last line has no CR LF";
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

}  // namespace

Bulletin ReadBulletin(const std::string& text) {
  Bulletin bulletin;
  const std::vector<std::string> lines = Lines(text, bulletin.fault);
  std::size_t n = 0;
  // Hands out the next line and moves on, or gives null at the end without moving.
  const auto next = [&]() -> const std::string* {
    return n < lines.size() ? &lines[n++] : nullptr;
  };
  const auto fail = [&](const std::string& what) {
    // The first fault wins, so a missing CR LF found while splitting is not overwritten. n has
    // already moved past the line just read, which makes it that line's number counted from 1.
    if (bulletin.fault.empty()) bulletin.fault = what + " (line " + std::to_string(n) + ")";
    return bulletin;
  };
  const std::string* line = next();
  if (!line || *line != Rule(79)) return fail("no opening rule");
  line = next();
  if (!line || *line != std::string(26, ' ') + "KERBLO TOP 10 STATISTICS")
    return fail("no heading");
  for (std::size_t t = 0; t < kTables.size(); ++t) {
    line = next();
    if (!line || *line != Rule(3) + "[" + kTables[t].bar + "]" + Rule(62)) {
      return fail(std::string("no bar of the ") + kTables[t].label + " table");
    }
    line = next();
    if (!line || *line != (t == 0 ? kExperienceHeader : kLevelHeader)) {
      return fail(std::string("no column header in the ") + kTables[t].label + " table");
    }
    BulletinTable table{kTables[t].label, {}};
    while ((line = next()) && !line->empty()) table.rows.push_back(*line);
    // The row loop stops at an empty line or at the end of the text; null means the end came
    // first.
    if (!line) return fail(std::string("the ") + kTables[t].label + " table is cut short");
    line = next();
    if (!line || !line->empty()) {
      return fail(std::string("the ") + kTables[t].label + " table lacks its second empty line");
    }
    bulletin.tables.push_back(std::move(table));
  }
  line = next();
  if (!line || *line != Rule(79)) return fail("no closing rule");
  line = next();
  if (!line || line->find("Championship Kerblo") == std::string::npos || line->size() > 79) {
    return fail("no credit line");
  }
  // KERBLO.ANS closes with a line of its own that only resets the colours.
  if (n + 1 == lines.size() && lines[n].empty()) ++n;
  if (n != lines.size()) return fail("lines after the credit line");
  return bulletin;
}

std::vector<std::string> BulletinRows(const PlayerRecord& player) {
  const std::string lead =
      PadText(player.UserName, 19) + " " + PadText(NumberText(player.Experience), 15);
  std::vector<std::string> rows{lead + std::string(ExperienceTitle(player.Experience))};
  // The level is used directly as the index into Stats, so element 0 is not read here.
  for (int level = 1; level <= 4; ++level) {
    const LevelStats& stats = player.Stats[static_cast<std::size_t>(level)];
    std::string row = lead + PadText(NumberText(stats.Games), 10);
    // Without games the row stops after the games column, and the average is not divided by zero.
    if (stats.Games > 0) {
      row += PadText(NumberText(stats.Wins), 10) + PadText(NumberText(stats.Score), 10) +
             PadText(NumberText(stats.Score / stats.Games), 10) +
             PadText(NumberText(stats.HighScore), 4);
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace kerblo::testing
