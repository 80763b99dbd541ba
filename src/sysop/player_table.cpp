// Writing the players as text, CSV and JSON, and reading the JSON back.
#include "sysop/player_table.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "records/experience_title.h"
#include "records/record_codec.h"
#include "terminal/cp437.h"
#include "terminal/text_util.h"

namespace kerblo::sysop {
namespace {

using Json = nlohmann::ordered_json;

// As wide as the longest name a record can hold, so a stored name does not push the columns after
// it.
constexpr int kNameWidth = 30;
constexpr int kTitleWidth = 35;  // the longest title

std::string Utf8Name(const std::string& cp437) { return Cp437ToUtf8(cp437); }

// The writers and ParsePlayer all build their keys here, which keeps JSON written by JsonTable
// readable. Lowering the letters by hand changes only A to Z and does not depend on the locale.
std::string LevelKey(int level) {
  std::string key(kLevelNames[level]);
  for (char& c : key) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return key;
}

// Pads but does not cut: 1234567 in width 6 comes out with all 7 digits and moves the rest of its
// line. The size is compared before the unsigned subtraction, which would otherwise wrap.
std::string Right(long long value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return text;
}

// Counts bytes, which equal columns only for CP437 or ASCII text, so names are padded before they
// are turned into UTF-8.
std::string Left(std::string_view text, int width) {
  std::string padded(text);
  if (static_cast<int>(padded.size()) < width) {
    padded.append(static_cast<std::size_t>(width) - padded.size(), ' ');
  }
  return padded;
}

// Every text field is quoted, so a comma in a name cannot split it. A quote inside is doubled: a"b
// becomes "a""b".
std::string CsvField(std::string_view text) {
  std::string field = "\"";
  for (const char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  return field + "\"";
}

// The ordered JSON type keeps members in the order they are added here, so the name stands first
// in the output.
Json PlayerJson(const PlayerRecord& player) {
  Json object;
  object["name"] = Utf8Name(player.UserName);
  object["experience"] = player.Experience;
  // Written for the reader's benefit only; it follows from the experience, and ParsePlayer ignores
  // it.
  object["title"] = std::string(ExperienceTitle(player.Experience));
  for (int level = 1; level <= 4; ++level) {
    const LevelStats& s = player.Stats[static_cast<std::size_t>(level)];
    object[LevelKey(level)] = {
        {"games", s.Games}, {"wins", s.Wins}, {"score", s.Score}, {"best", s.HighScore}};
  }
  return object;
}

// Reads an integer member of object into value when it is there, within its
// type's range; false with error set otherwise.
template <typename Int>
bool ReadNumber(const Json& object, const char* key, Int& value, const std::string& where,
                std::string& error) {
  const auto found = object.find(key);
  // An absent member is no error: value keeps what the caller had in it, here the default of a new
  // PlayerRecord.
  if (found == object.end()) return true;
  // 5.0 is refused along with text and true, because the parser stores it as a floating-point
  // number. So is an integer too large for 64 bits, for the same reason.
  if (!found->is_number_integer()) {
    error = where + ": \"" + key + "\" is not a whole number";
    return false;
  }
  const auto number = found->get<long long>();
  // The parser keeps non-negative integers as unsigned, and one above the long long range would
  // have wrapped in number: 18446744073709551615 reads as -1. This test has to come before number
  // is used.
  if (found->is_number_unsigned() &&
      found->get<unsigned long long>() >
          static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
    error = where + ": \"" + key + "\" is out of range";
    return false;
  }
  // For a std::uint16_t, 70000 is refused with "is 70000, not 0 to 65535" instead of being stored
  // as 4464 by the cast below.
  if (number < std::numeric_limits<Int>::min() || number > std::numeric_limits<Int>::max()) {
    error = where + ": \"" + key + "\" is " + std::to_string(number) + ", not " +
            std::to_string(std::numeric_limits<Int>::min()) + " to " +
            std::to_string(std::numeric_limits<Int>::max());
    return false;
  }
  value = static_cast<Int>(number);
  return true;
}

// A misspelt key would otherwise pass for an absent one, and its number would be lost without a
// word.
bool OnlyKeys(const Json& object, const std::set<std::string>& allowed, const std::string& where,
              std::string& error) {
  for (const auto& [key, value] : object.items()) {
    if (allowed.count(key) == 0) {
      error = where;
      error.append(": unknown key \"").append(key).append("\"");
      return false;
    }
  }
  return true;
}

std::optional<PlayerRecord> ParsePlayer(const Json& object, const std::string& where,
                                        std::string& error) {
  if (!object.is_object()) {
    error = where + ": not an object";
    return std::nullopt;
  }
  // The title is allowed so that JsonTable's own output can be read back, but neither its type nor
  // its text is looked at.
  std::set<std::string> allowed = {"name", "experience", "title"};
  for (int level = 1; level <= 4; ++level) allowed.insert(LevelKey(level));
  if (!OnlyKeys(object, allowed, where, error)) return std::nullopt;
  const auto name = object.find("name");
  if (name == object.end() || !name->is_string()) {
    error = where + ": no \"name\" text";
    return std::nullopt;
  }
  PlayerRecord player;
  const std::string utf8 = name->get<std::string>();
  player.UserName = Cp437FromUtf8(utf8);
  // Turning the name back again shows whether anything was lost: a character without a place in
  // CP437 does not come back as itself.
  if (Cp437ToUtf8(player.UserName) != utf8) {
    error = where + ": the name \"" + utf8 + "\" holds characters a player file cannot";
    return std::nullopt;
  }
  // Measured after the conversion, one byte to a character, so 30 accented letters fit although
  // their UTF-8 takes 60 bytes.
  if (player.UserName.empty() || player.UserName.size() > kMaxUserName) {
    error = where + ": the name \"" + utf8 + "\" is not 1 to 30 characters";
    return std::nullopt;
  }
  if (player.UserName.find_first_not_of(' ') == std::string::npos) {
    error = where + ": the name \"" + utf8 + "\" is blank";
    return std::nullopt;
  }
  if (!ReadNumber(object, "experience", player.Experience, where, error)) return std::nullopt;
  for (int level = 1; level <= 4; ++level) {
    const auto found = object.find(LevelKey(level));
    // A level that is left out is allowed and keeps the defaults.
    if (found == object.end()) continue;
    const std::string at = where + " " + LevelKey(level);
    if (!found->is_object()) {
      error = at + ": not an object";
      return std::nullopt;
    }
    if (!OnlyKeys(*found, {"games", "wins", "score", "best"}, at, error)) return std::nullopt;
    LevelStats& s = player.Stats[static_cast<std::size_t>(level)];
    if (!ReadNumber(*found, "games", s.Games, at, error) ||
        !ReadNumber(*found, "wins", s.Wins, at, error) ||
        !ReadNumber(*found, "score", s.Score, at, error) ||
        !ReadNumber(*found, "best", s.HighScore, at, error)) {
      return std::nullopt;
    }
    // Needs both numbers, so it waits until the whole level is read: 5 wins in 3 games are
    // refused.
    if (s.Wins > s.Games) {
      error = at;
      error.append(": \"").append(utf8).append("\" has ").append(std::to_string(s.Wins));
      error.append(" wins in ").append(std::to_string(s.Games)).append(" games");
      return std::nullopt;
    }
  }
  return player;
}

// Watches the parse for a key given twice in one object, which the parsed
// document would hold only once (the last one given): the first such key, as
// a line naming the player and the place, or empty.
class DuplicateKeys {
 public:
  // Keeps a stack of the arrays and objects now open. It must see every event of the parse in
  // order, as the depth of the stack tells a player's object from a level's.
  void Step(Json::parse_event_t event, const Json& parsed) {
    using Event = Json::parse_event_t;
    switch (event) {
      case Event::array_start:
        open_.push_back({false, {}, {}});
        break;
      case Event::object_start:
        // An object straight in the top array is the next player.
        if (open_.size() == 1 && !open_.front().object) ++player_;
        open_.push_back({true, {}, {}});
        break;
      case Event::key: {
        // Once a duplicate is found, later keys are not recorded, so the first one is the one
        // reported.
        if (open_.empty() || !first_.empty()) break;
        Container& object = open_.back();
        // Stored in the container before the check, as Where reads a player's last_key to name the
        // level whose object is open.
        object.last_key = parsed.get<std::string>();
        if (!object.keys.insert(object.last_key).second) {
          first_ = Where() + ": the key \"" + object.last_key + "\" is given twice";
        }
        break;
      }
      case Event::object_end:
      case Event::array_end:
        // Drops the keys of the closed object, so the same key in the next player or level is no
        // duplicate.
        if (!open_.empty()) open_.pop_back();
        break;
      case Event::value:
        break;
    }
  }
  const std::string& First() const { return first_; }

 private:
  struct Container {
    bool object;
    std::set<std::string> keys;
    std::string last_key;
  };
  // "player 3", or "player 3 novice" within a level's object.
  std::string Where() const {
    std::string where = "player " + std::to_string(player_);
    // open_ then holds the top array, the player and the level. For "wins" given twice in a level
    // of the third player, open_[1].last_key is that level's key and follows "player 3".
    if (open_.size() > 2) where += " " + open_[1].last_key;
    return where;
  }

  std::vector<Container> open_;
  std::size_t player_ = 0;
  std::string first_;
};

}  // namespace

std::string TextTable(const std::vector<PlayerRecord>& players) {
  constexpr int kBlock = 26;  // games 6, wins 6, score 8, best 6
  // Blank over the name, experience and title columns, 30 + 1 + 10 + 2 + 35 = 78 characters, so
  // that each level's name starts above its own block.
  std::string heading(kNameWidth + 1 + 10 + 2 + kTitleWidth, ' ');
  std::string columns =
      Left("Name", kNameWidth) + " " + "Experience" + "  " + Left("Title", kTitleWidth);
  for (int level = 1; level <= 4; ++level) {
    heading += "  " + Left(kLevelNames[level], kBlock);
    // The headings end where the numbers end: 6 + 6 + 8 + 6 characters, the same widths the rows
    // pass to Right. Change one and the other has to follow.
    columns += "  " + Left(" Games  Wins   Score  Best", kBlock);
  }
  while (heading.back() == ' ') heading.pop_back();
  std::string text = heading + "\n" + columns + "\n";
  for (const PlayerRecord& p : players) {
    // Left runs before the translation because a glyph outside ASCII takes several bytes in UTF-8
    // and would get too few blanks.
    std::string line = Utf8Name(Left(p.UserName, kNameWidth)) + " " + Right(p.Experience, 10) +
                       "  " + Left(ExperienceTitle(p.Experience), kTitleWidth);
    for (int level = 1; level <= 4; ++level) {
      const LevelStats& s = p.Stats[static_cast<std::size_t>(level)];
      line +=
          "  " + Right(s.Games, 6) + Right(s.Wins, 6) + Right(s.Score, 8) + Right(s.HighScore, 6);
    }
    text += line + "\n";
  }
  return text;
}

std::string CsvTable(const std::vector<PlayerRecord>& players) {
  std::string text = "name,experience,title";
  for (int level = 1; level <= 4; ++level) {
    // The order of these names has to match the order in which the rows below write their numbers.
    for (const char* column : {"games", "wins", "score", "best"}) {
      text += "," + LevelKey(level) + "_" + column;
    }
  }
  // CSV lines conventionally end in CR LF, whatever the platform.
  text += "\r\n";
  for (const PlayerRecord& p : players) {
    text += CsvField(Utf8Name(p.UserName)) + "," + std::to_string(p.Experience) + "," +
            CsvField(ExperienceTitle(p.Experience));
    for (int level = 1; level <= 4; ++level) {
      const LevelStats& s = p.Stats[static_cast<std::size_t>(level)];
      text += "," + std::to_string(s.Games) + "," + std::to_string(s.Wins) + "," +
              std::to_string(s.Score) + "," + std::to_string(s.HighScore);
    }
    text += "\r\n";
  }
  return text;
}

std::string JsonTable(const std::vector<PlayerRecord>& players) {
  // Made an array explicitly, so that no players give "[]"; a default Json value would be written
  // as "null", which ParsePlayers refuses.
  Json array = Json::array();
  for (const PlayerRecord& p : players) array.push_back(PlayerJson(p));
  // The names are whole CP437 glyphs translated, so always valid UTF-8.
  return array.dump(2) + "\n";
}

std::string PlayerDetails(const PlayerRecord& player, std::size_t record_number,
                          std::size_t record_count) {
  std::string text = Utf8Name(player.UserName) + "\n";
  // record_number counts from 1, so record 3 lies at offset 162. A 0 would wrap in the unsigned
  // subtraction.
  text += "  record " + std::to_string(record_number) + " of " + std::to_string(record_count) +
          ", offset " + std::to_string((record_number - 1) * kRecordSize) + "\n";
  text += "  experience " + std::to_string(player.Experience) + ", " +
          std::string(ExperienceTitle(player.Experience)) + "\n";
  text += "  " + Left("", 12) + "  Games    Wins     Score   Best\n";
  for (int level = 1; level <= 4; ++level) {
    const LevelStats& s = player.Stats[static_cast<std::size_t>(level)];
    // The widths 7, 8, 10 and 7 are those of the heading line above, so the numbers line up under
    // their words.
    text += "  " + Left(kLevelNames[level], 12) + Right(s.Games, 7) + Right(s.Wins, 8) +
            Right(s.Score, 10) + Right(s.HighScore, 7) + "\n";
  }
  return text;
}

std::optional<std::vector<PlayerRecord>> ParsePlayers(std::string_view json, std::string& error) {
  DuplicateKeys duplicates;
  // The callback only watches: returning true keeps every value in the document. It has to look
  // during the parse, since a repeated key leaves no trace in the finished object.
  const Json document = Json::parse(
      json,
      [&duplicates](int /*depth*/, Json::parse_event_t event, Json& parsed) {
        duplicates.Step(event, parsed);
        return true;
      },
      /*allow_exceptions=*/false);
  // With exceptions off, text that does not parse gives a discarded value. This is tested first,
  // because duplicates has then seen only part of the text.
  if (document.is_discarded()) {
    error = "not valid JSON";
    return std::nullopt;
  }
  if (!document.is_array()) {
    error = "not a JSON array of players";
    return std::nullopt;
  }
  // Refused before any player is read: the document holds just one of the two values, and taking
  // it would silently drop the other.
  if (!duplicates.First().empty()) {
    error = duplicates.First();
    return std::nullopt;
  }
  std::vector<PlayerRecord> players;
  std::set<std::string> names;
  for (std::size_t i = 0; i < document.size(); ++i) {
    const std::string where = "player " + std::to_string(i + 1);
    std::optional<PlayerRecord> player = ParsePlayer(document[i], where, error);
    // All or nothing: one bad player gives nullopt for the whole list, and error names the first
    // one found.
    if (!player) return std::nullopt;
    // Compared as converted CP437 bytes, exactly, so names that differ only in the case of a
    // letter count as two players.
    if (!names.insert(player->UserName).second) {
      error = where + ": \"" + Utf8Name(player->UserName) + "\" is given twice";
      return std::nullopt;
    }
    players.push_back(std::move(*player));
  }
  return players;
}

}  // namespace kerblo::sysop
