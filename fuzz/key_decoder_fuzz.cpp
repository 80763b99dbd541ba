// libFuzzer target: any bytes from the local terminal, at any pace, decode into
// keys that keep the invariants of CheckKeyDecoding.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/key_decoder_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken = kerblo::testing::CheckKeyDecoding(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!broken.empty()) {
    std::fprintf(stderr, "key decoder invariant broken: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
