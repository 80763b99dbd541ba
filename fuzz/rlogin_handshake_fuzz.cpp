// libFuzzer target: any bytes an rlogin peer sends first, through the handshake
// parser, the record name and the window-size filter, keeping the invariants
// of CheckRloginInput.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/server_input_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken = kerblo::testing::CheckRloginInput(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!broken.empty()) {
    std::fprintf(stderr, "rlogin invariant broken: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
