// Replays the saved corpus of the player JSON fuzz target through its checks, so
// every saved input stays fixed.
#include <gtest/gtest.h>

#include <string>

#include "support/fuzz_corpus.h"
#include "support/player_json_check.h"

namespace kerblo::testing {
namespace {

TEST(PlayerJsonCorpus, EverySavedInputKeepsTheImportInvariants) {
  const auto inputs = ReadFuzzCorpus("player_json");
  ASSERT_GE(inputs.size(), 6u) << "the player_json corpus is missing";
  for (const auto& [name, bytes] : inputs) EXPECT_EQ(CheckPlayerJson(bytes), "") << name;
}

}  // namespace
}  // namespace kerblo::testing
