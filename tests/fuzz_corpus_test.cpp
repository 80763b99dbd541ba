// Replays the saved corpora of the key-decoder and record-codec fuzz targets
// through their checks, so every saved input stays fixed.
#include <gtest/gtest.h>

#include <string>

#include "support/fuzz_corpus.h"
#include "support/key_decoder_check.h"
#include "support/record_codec_check.h"

namespace kerblo::testing {
namespace {

TEST(FuzzCorpus, KeyDecoderInputsKeepTheDecodingInvariants) {
  const auto inputs = ReadFuzzCorpus("key_decoder");
  ASSERT_GE(inputs.size(), 8u) << "the key_decoder corpus is missing";
  for (const auto& [name, bytes] : inputs) EXPECT_EQ(CheckKeyDecoding(bytes), "") << name;
}

TEST(FuzzCorpus, RecordCodecInputsKeepTheCodecInvariants) {
  const auto inputs = ReadFuzzCorpus("record_codec");
  ASSERT_GE(inputs.size(), 6u) << "the record_codec corpus is missing";
  for (const auto& [name, bytes] : inputs) EXPECT_EQ(CheckRecordCodec(bytes), "") << name;
}

}  // namespace
}  // namespace kerblo::testing
