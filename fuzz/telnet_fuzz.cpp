// libFuzzer target: whatever a telnet client sends, the filter keeps the
// invariants of CheckTelnetFilter.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/telnet_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken = kerblo::testing::CheckTelnetFilter(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!broken.empty()) {
    std::fprintf(stderr, "telnet filter invariant broken: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
