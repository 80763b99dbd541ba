// libFuzzer target: any bytes as a league standings file either are refused or
// read into standings that keep the invariants of CheckLeagueStandings.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/league_standings_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken = kerblo::testing::CheckLeagueStandings(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!broken.empty()) {
    std::fprintf(stderr, "league standings invariant broken: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
