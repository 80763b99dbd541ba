// The saved corpora of the server's fuzz targets, replayed through their checks.
#include <gtest/gtest.h>

#include "support/fuzz_corpus.h"
#include "support/server_input_check.h"

namespace kerblo::testing {
namespace {

TEST(ServerCorpus, EveryInputKeepsTheInvariants) {
  struct Target {
    const char* name;
    std::string (*check)(std::string_view);
  };
  for (const Target& target :
       {Target{"rlogin_handshake", CheckRloginInput}, Target{"server_config", CheckServerConfig}}) {
    const auto corpus = ReadFuzzCorpus(target.name);
    ASSERT_FALSE(corpus.empty()) << target.name;
    for (const auto& [name, bytes] : corpus) {
      EXPECT_EQ(target.check(bytes), "") << target.name << "/" << name;
    }
  }
}

}  // namespace
}  // namespace kerblo::testing
