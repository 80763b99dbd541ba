// libFuzzer target: any bytes as the server's settings file, read or refused
// within the invariants of CheckServerConfig.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/server_input_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken = kerblo::testing::CheckServerConfig(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!broken.empty()) {
    std::fprintf(stderr, "settings file invariant broken: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
