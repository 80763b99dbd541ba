// libFuzzer target: DORINFO1.DEF and CHAIN.TXT files from arbitrary bytes must
// parse or fail cleanly, keeping the invariants of CheckDorinfoAndChainParse.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/door_file_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken = kerblo::testing::CheckDorinfoAndChainParse(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!broken.empty()) {
    std::fprintf(stderr, "DORINFO or CHAIN.TXT invariant broken: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
