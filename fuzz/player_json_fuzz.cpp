// libFuzzer target: any text given to kerblo-sysop import is refused with a
// reason or read as players that keep the invariants of CheckPlayerJson.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/player_json_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken =
      kerblo::testing::CheckPlayerJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!broken.empty()) {
    std::fprintf(stderr, "player JSON invariant broken: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
