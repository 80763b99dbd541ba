// Replays the door-file fuzz corpora through the fuzz targets' own checks, so every
// saved input (the hand-made ones and any the fuzzer found) stays fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "doorfile/door32_file.h"
#include "doorfile/door_file.h"
#include "support/door_file_check.h"

namespace kerblo::testing {
namespace {

// Replays saved inputs from disk and tests them in two ways. ReplayCorpus runs a check over the
// regular files of one corpus directory and expects an empty answer, so a newly saved input is
// covered without a change here. The HandMade tests name their inputs in tables and compare the
// parser's verdict, and for many accepted files a field, with what is written there; renaming a
// listed file means changing its row. Both ways load their bytes through ReadBytes from
// directories under kCorpora, which is joined from adjacent string literals, so KERBLO_SOURCE_DIR
// must expand to a quoted string.
const std::filesystem::path kCorpora = KERBLO_SOURCE_DIR "/fuzz/corpus";

// Binary mode matters because line ends and byte 26 are what many inputs are about, and text mode
// may translate them on some platforms. The stream-buffer iterators also keep whitespace. A path
// that cannot be opened gives an empty string, not an error.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every input of one corpus keeps the invariants that check tests.
void ReplayCorpus(const std::string& name,
                  const std::function<std::string(std::string_view)>& check) {
  const std::filesystem::path corpus = kCorpora / name;
  int inputs = 0;
  // The iterator does not descend into subdirectories and gives entries in no fixed order, so
  // inputs must not depend on one another. It throws if the directory does not exist.
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    ++inputs;
    // The check answers with text when an invariant is broken, and the failure prints that text.
    // EXPECT lets the remaining inputs run after a failure.
    EXPECT_EQ(check(ReadBytes(entry.path())), "") << name << "/" << entry.path().filename();
  }
  // Without this floor a directory with no inputs would pass, since the loop would have nothing to
  // check.
  EXPECT_GE(inputs, 10) << "the corpus at " << corpus << " is missing";
}

TEST(DoorFileCorpus, EveryInputKeepsTheParseInvariants) {
  ReplayCorpus("doorfile", CheckDoorFileParse);
  ReplayCorpus("door32", CheckDoor32FileParse);
  ReplayCorpus("dorinfo_chain", CheckDorinfoAndChainParse);
}

TEST(DoorFileCorpus, HandMadeDorinfoAndChainInputsReadAsIntended) {
  // The name each is read under, and the caller's name when it is accepted.
  const struct {
    const char* input;
    const char* read_as;
    std::optional<std::string> name;  // none: refused with exit code 2
  } cases[] = {
      {"dorinfo-crlf.def", "DORINFO1.DEF", "Joe Caller"},
      {"dorinfo-lf.def", "DORINFO1.DEF", "Joe Caller"},
      {"dorinfo-local.def", "DORINFO1.DEF", "Joe Caller"},
      {"dorinfo-nln.def", "DORINFO1.DEF", "Joe"},
      {"dorinfo-long-name.def", "DORINFO1.DEF", std::string(255, 'x')},
      {"dorinfo-short.def", "DORINFO1.DEF", "Joe Caller"},  // twelve lines, no 13th
      {"dorinfo-eleven-lines.def", "DORINFO1.DEF", std::nullopt},
      {"dorinfo-no-baud.def", "DORINFO1.DEF", "Joe Caller"},  // the speed alone on line 5
      {"dorinfo-word-level.def", "DORINFO1.DEF", std::nullopt},
      {"dorinfo-minutes-huge.def", "DORINFO1.DEF", std::nullopt},
      {"chain-crlf.txt", "CHAIN.TXT", "Sparky"},
      {"chain-lf.txt", "CHAIN.TXT", "Sparky"},
      {"chain-kb.txt", "CHAIN.TXT", "Sparky"},
      {"chain-fraction.txt", "CHAIN.TXT", "Sparky"},
      {"chain-no-alias.txt", "CHAIN.TXT", "Joe Caller"},
      {"chain-wwiv5.txt", "CHAIN.TXT", "ADA LOVELACE"},
      {"both-cr-only.txt", "CHAIN.TXT", "Sparky"},
      {"chain-short.txt", "CHAIN.TXT", std::nullopt},
      {"chain-bad-speed.txt", "CHAIN.TXT", std::nullopt},
      {"chain-word-ansi.txt", "CHAIN.TXT", std::nullopt},
      {"end-mark.txt", "CHAIN.TXT", std::nullopt},
      {"empty.txt", "DORINFO1.DEF", std::nullopt},
  };
  for (const auto& c : cases) {
    DoorInfo info;
    // The parser is given read_as, not the name on disk, because the name decides the format:
    // dorinfo-lf.def has to arrive as DORINFO1.DEF to be read as one.
    const auto result =
        ParseDoorFile(ReadBytes(kCorpora / "dorinfo_chain" / c.input), 0, c.read_as, info);
    // An empty optional stands for a refusal, which is different from an accepted file with an
    // empty caller name.
    EXPECT_EQ(result.ok, c.name.has_value()) << c.input << ": " << result.reason;
    if (!c.name) {
      EXPECT_EQ(result.exit_code, 2) << c.input;
    } else {
      EXPECT_EQ(info.CallerName, *c.name) << c.input;
    }
  }
}

TEST(DoorFileCorpus, HandMadeInputsReadAsIntended) {
  // Exit code 0 for an accepted file.
  const std::map<std::string, int> expected = {
      {"valid-door.sys", 0},
      {"valid-long-layout.sys", 0},
      {"valid-fireside.sys", 0},
      {"valid-cr-only.sys", 0},
      {"lf-only.sys", 0},
      {"lf-only-31.sys", 0},
      {"lf-only-52.sys", 0},
      {"lf-only-bad-number.sys", 2},
      {"short.sys", 0},
      {"short-no-line-end.sys", 0},
      {"numbers.sys", 0},
      {"blank-numbers.sys", 0},
      {"long-line.sys", 0},
      {"bad-number.sys", 2},
      {"bad-port.sys", 3},
      {"end-mark.sys", 0},
      {"binary.bin", 3},
      {"binary-elf.bin", 2},
      {"door32-telnet-crlf.sys", 0},
      {"door32-serial-lf.sys", 0},
      {"door32-local-lf.sys", 0},
      {"door32-standard-fd.sys", 2},
  };
  for (const auto& [name, exit_code] : expected) {
    DoorInfo info;
    const auto result = ParseDoorFile(ReadBytes(kCorpora / "doorfile" / name), 0, name, info);
    EXPECT_EQ(result.exit_code, exit_code) << name << ": " << result.message;
    EXPECT_EQ(result.ok, exit_code == 0) << name;
    // Refused files must leave here: lf-only-bad-number.sys also starts with "lf-only", but it
    // fills in no name to compare.
    if (!result.ok) continue;
    // Acceptance alone would not show that the lines were split at LF: a file taken as one long
    // line still passes if its fourth character is a digit, but its caller name is then empty.
    if (name.starts_with("lf-only")) {
      EXPECT_EQ(info.CallerName, "Joe Caller") << name;
    } else if (name.starts_with("door32")) {
      EXPECT_EQ(info.CallerName, "Sparky") << name;
    }
  }

  // The DOOR32.SYS inputs, with the line each names when it is accepted.
  const std::map<std::string, const char*> door32 = {
      {"local-crlf.sys", ""},
      {"local-lf.sys", ""},
      {"serial-crlf.sys", "fd:5"},
      {"serial-lf.sys", "fd:5"},
      {"telnet-crlf.sys", "telnet:7"},
      {"telnet-lf.sys", "telnet:7"},
      {"cr-only.sys", "telnet:7"},
      {"no-alias.sys", "telnet:7"},
      {"long-name.sys", "telnet:7"},
      {"extra-lines.sys", "telnet:7"},
      {"end-mark.sys", "telnet:7"},
      {"no-last-line-end.sys", "telnet:7"},
      {"missing-line.sys", nullptr},
      {"standard-fd.sys", nullptr},
      {"speed-zero-line.sys", nullptr},
      {"emulation-5.sys", nullptr},
      {"minutes-negative.sys", nullptr},
      {"descriptor-huge.sys", nullptr},
      {"not-door32.sys", nullptr},
  };
  for (const auto& [name, line] : door32) {
    DoorInfo info;
    // Calls the DOOR32.SYS parser directly, so the file name plays no part in choosing a format.
    const auto result = ParseDoor32File(ReadBytes(kCorpora / "door32" / name), 0, name, info);
    // The table's pointer has two special values: nullptr means refused, while "" means accepted
    // with an empty LineName, as for the local inputs.
    EXPECT_EQ(result.ok, line != nullptr) << name << ": " << result.message;
    if (line == nullptr) {
      EXPECT_EQ(result.exit_code, 2) << name;
    } else {
      EXPECT_EQ(info.LineName, line) << name;
    }
  }
}

}  // namespace
}  // namespace kerblo::testing
