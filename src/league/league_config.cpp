// The settings file read, line by line, each setting checked as it is read and
// the whole checked for what its role needs.
#include "league/league_config.h"

#include "records/league_standings.h"
#include "terminal/number_reader.h"
#include "terminal/text_util.h"

namespace kerblo::league {
namespace {

// Because min and max are themselves ints, a value ReadNumber accepts within them fits the cast
// without loss.
std::optional<int> Number(std::string_view text, int min, int max) {
  const std::optional<std::int64_t> value = ReadNumber(text, NumberRules{.min = min, .max = max});
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

// With dir "/games/k", "out" becomes "/games/k/out" while "/var/out" stays as it is. Under an
// empty dir or ".", a relative path is left to the process's working directory.
std::string InDir(std::string_view path, const std::string& dir) {
  if (path.starts_with('/') || dir.empty() || dir == ".") return std::string(path);
  return dir + "/" + std::string(path);
}

// Records which settings were accepted, since the config alone cannot tell: Role, for one, already
// starts as kBoard. The two hour and day settings have no flag because their defaults are usable
// as they stand.
struct Seen {
  bool role = false, league = false, address = false, hub = false, tag = false, key = false,
       outbound = false, inbound = false;
};

// Sets one setting; an error text, or empty.
std::string Apply(LeagueConfig& config, Seen& seen, std::string_view name, std::string_view value,
                  const std::string& dir) {
  // Each branch checks the value before storing it and sets its flag last, so a refused value
  // never counts as seen. A setting given twice is accepted, and the later value replaces the
  // earlier.
  if (name == "role") {
    if (value != "board" && value != "hub") return "role is board or hub";
    config.Role = value == "hub" ? LeagueRole::kHub : LeagueRole::kBoard;
    seen.role = true;
  } else if (name == "league") {
    if (value.empty()) return "league wants the league's name";
    for (const char c : value) {
      // Where char is signed, bytes from 0x80 up are negative. Without the cast they would count
      // as below 32, and a league name in UTF-8 would be refused.
      if (static_cast<unsigned char>(c) < 32 || c == 127) return "league holds a control character";
    }
    config.League = value;
    seen.league = true;
  } else if (name == "address" || name == "hub") {
    const std::optional<FtnAddress> address = ParseFtnAddress(value);
    if (!address) {
      return std::string(name) + " wants an address as zone:net/node (1:1/101), not \"" +
             std::string(value) + "\"";
    }
    (name == "address" ? config.Address : config.Hub) = *address;
    (name == "address" ? seen.address : seen.hub) = true;
  } else if (name == "tag") {
    if (!IsLeagueTag(value))
      return "tag wants 1 to 8 letters and digits, not \"" + std::string(value) + "\"";
    config.Tag = value;
    seen.tag = true;
  } else if (name == "key") {
    // The key's value is never repeated in a message.
    const std::optional<LeagueKey> key = ParseKeyHex(value);
    if (!key) return "key wants the 64 hex digits the hub's sysop gave";
    config.Key = *key;
    seen.key = true;
  } else if (name == "outbound" || name == "inbound") {
    if (value.empty()) return std::string(name) + " wants a directory";
    (name == "outbound" ? config.Outbound : config.Inbound) = InDir(value, dir);
    (name == "outbound" ? seen.outbound : seen.inbound) = true;
  } else if (name == "resend-after") {
    // 24 * 365 is the 8760 of the message, so the two must change together. Zero is allowed here,
    // while inactive-after starts at 1.
    const std::optional<int> hours = Number(value, 0, 24 * 365);
    if (!hours) return "resend-after wants hours, a number from 0 to 8760";
    config.ResendAfterHours = *hours;
  } else if (name == "inactive-after") {
    const std::optional<int> days = Number(value, 1, 3650);
    if (!days) return "inactive-after wants days, a number from 1 to 3650";
    config.InactiveAfterDays = *days;
  } else {
    return "unknown setting \"" + std::string(name) + "\"";
  }
  return {};
}

}  // namespace

ConfigResult ParseLeagueConfig(std::string_view text, const std::string& dir) {
  LeagueConfig config;
  Seen seen;
  std::string error;
  // The callback returns false as soon as a line fails, so the error kept is that line's.
  ForEachSettingLine(text, [&](const SettingLine& setting) {
    const std::string where = "line " + std::to_string(setting.number) + ": ";
    if (!setting.has_equals) {
      error =
          where + "not a setting: \"" + std::string(TrimBlanks(setting.line.substr(0, 40))) + "\"";
    } else if (std::string why = Apply(config, seen, setting.name, setting.value, dir);
               !why.empty()) {
      error = where + why;
    }
    return error.empty();
  });
  // Missing settings are looked for only when no line was refused.
  if (!error.empty()) return {std::nullopt, error};
  const char* missing = nullptr;
  // Only the first gap is named. The role-dependent checks wait until the whole text is read, so a
  // role line may follow the hub, tag and key lines. A hub passes without those three, which then
  // keep their defaults.
  if (!seen.role) {
    missing = "role";
  } else if (!seen.league) {
    missing = "league";
  } else if (!seen.address) {
    missing = "address";
  } else if (!seen.outbound) {
    missing = "outbound";
  } else if (!seen.inbound) {
    missing = "inbound";
  } else if (config.Role == LeagueRole::kBoard && !seen.hub) {
    missing = "hub";
  } else if (config.Role == LeagueRole::kBoard && !seen.tag) {
    missing = "tag";
  } else if (config.Role == LeagueRole::kBoard && !seen.key) {
    missing = "key";
  }
  if (missing != nullptr)
    return {std::nullopt, std::string("the setting ") + missing + " is missing"};
  return {config, {}};
}

}  // namespace kerblo::league
