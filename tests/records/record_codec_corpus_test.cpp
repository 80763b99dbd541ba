// Replays the saved corpus of the record-codec fuzz target through its checks, so
// every saved input stays fixed.
#include <gtest/gtest.h>

#include <string>

#include "support/fuzz_corpus.h"
#include "support/record_codec_check.h"

namespace kerblo::testing {
namespace {

TEST(RecordCodecCorpus, EverySavedInputKeepsTheCodecInvariants) {
  const auto inputs = ReadFuzzCorpus("record_codec");
  ASSERT_GE(inputs.size(), 6u) << "the record_codec corpus is missing";
  for (const auto& [name, bytes] : inputs) EXPECT_EQ(CheckRecordCodec(bytes), "") << name;
}

}  // namespace
}  // namespace kerblo::testing
