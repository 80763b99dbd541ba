// libFuzzer target: any 81 bytes of a damaged KERBLO.DAT decode into a record that
// keeps the invariants of CheckRecordCodec.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/record_codec_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken = kerblo::testing::CheckRecordCodec(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!broken.empty()) {
    std::fprintf(stderr, "record codec invariant broken: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
