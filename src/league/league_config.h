// kerblo-league.conf, the league's settings in the game directory: "key =
// value" lines, blank lines and lines starting with # ignored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "league/ftn_address.h"
#include "league/league_key.h"

namespace kerblo::league {

inline constexpr std::string_view kConfigFileName = "kerblo-league.conf";

enum class LeagueRole { kBoard, kHub };

struct LeagueConfig {
  LeagueRole Role = LeagueRole::kBoard;
  std::string League;          // the league's name, the same on every system
  FtnAddress Address;          // this system's
  FtnAddress Hub;              // a board's hub
  std::string Tag;             // a board's tag: 1 to 8 letters and digits
  LeagueKey Key{};             // a board's key, shared with the hub
  std::string Outbound;        // the mailer's outbound for the other side's zone
  std::string Inbound;         // the mailer's secure inbound
  int ResendAfterHours = 6;    // the hub: how long a gap waits before a resend is asked for
  int InactiveAfterDays = 14;  // the hub: a member silent this long shows as inactive
};

struct ConfigResult {
  std::optional<LeagueConfig> Config;
  std::string Error;  // names the line or the setting at fault
};

// The settings of the file's text; relative directories are taken from dir.
ConfigResult ParseLeagueConfig(std::string_view text, const std::string& dir);

}  // namespace kerblo::league
