// libFuzzer target: any bytes as a league score packet, resend request, state
// or member file either are refused or read into what CheckLeaguePacket holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/league_packet_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken = kerblo::testing::CheckLeaguePacket(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!broken.empty()) {
    std::fprintf(stderr, "league packet invariant broken: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
