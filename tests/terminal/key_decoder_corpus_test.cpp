// Replays the saved corpus of the key-decoder fuzz target through its checks, so
// every saved input stays fixed.
#include <gtest/gtest.h>

#include <string>

#include "support/fuzz_corpus.h"
#include "support/key_decoder_check.h"

namespace kerblo::testing {
namespace {

TEST(KeyDecoderCorpus, EverySavedInputKeepsTheDecodingInvariants) {
  const auto inputs = ReadFuzzCorpus("key_decoder");
  ASSERT_GE(inputs.size(), 8u) << "the key_decoder corpus is missing";
  for (const auto& [name, bytes] : inputs) EXPECT_EQ(CheckKeyDecoding(bytes), "") << name;
}

}  // namespace
}  // namespace kerblo::testing
