// Replays the door-file fuzz corpus through the fuzz target's own checks, so every
// saved input (the hand-made ones and any the fuzzer found) stays fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "doorfile/door_file.h"
#include "support/door_file_check.h"

namespace kerblo::testing {
namespace {

const std::filesystem::path kCorpus = KERBLO_SOURCE_DIR "/fuzz/corpus/doorfile";

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DoorFileCorpus, EveryInputKeepsTheParseInvariants) {
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
    if (!entry.is_regular_file()) continue;
    ++inputs;
    EXPECT_EQ(CheckDoorFileParse(ReadBytes(entry.path())), "") << entry.path().filename();
  }
  EXPECT_GE(inputs, 10) << "the corpus at " << kCorpus << " is missing";
}

TEST(DoorFileCorpus, HandMadeInputsReadAsIntended) {
  // Exit code 0 for an accepted file.
  const std::map<std::string, int> expected = {
      {"valid-door.sys", 0},        {"valid-long-layout.sys", 0},
      {"valid-fireside.sys", 0},    {"valid-cr-only.sys", 0},
      {"lf-only.sys", 0},           {"short.sys", 0},
      {"short-no-line-end.sys", 0}, {"numbers.sys", 0},
      {"blank-numbers.sys", 0},     {"long-line.sys", 0},
      {"bad-number.sys", 2},        {"bad-port.sys", 3},
      {"end-mark.sys", 0},          {"binary.bin", 3},
      {"binary-elf.bin", 2},
  };
  for (const auto& [name, exit_code] : expected) {
    DoorInfo info;
    const auto result = ParseDoorFile(ReadBytes(kCorpus / name), 0, name, info);
    EXPECT_EQ(result.exit_code, exit_code) << name << ": " << result.message;
    EXPECT_EQ(result.ok, exit_code == 0) << name;
  }
}

}  // namespace
}  // namespace kerblo::testing
