// Replays the telnet fuzz corpus through the fuzz target's own checks, so every
// saved input (the hand-made ones and any the fuzzer found) stays fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/telnet_check.h"

namespace kerblo::testing {
namespace {

const std::filesystem::path kCorpus = KERBLO_SOURCE_DIR "/fuzz/corpus/telnet";

TEST(TelnetCorpus, EveryInputKeepsTheFilterInvariants) {
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
    if (!entry.is_regular_file()) continue;
    ++inputs;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(CheckTelnetFilter(bytes), "") << entry.path().filename();
  }
  EXPECT_GE(inputs, 10) << "the corpus at " << kCorpus << " is missing";
}

}  // namespace
}  // namespace kerblo::testing
