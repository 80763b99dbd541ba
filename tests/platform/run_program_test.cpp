// Starting a program and reading back how it ended, in DOS terms.
#include "platform/run_program.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/scratch_dir.h"

namespace kerblo {
namespace {

namespace fs = std::filesystem;

// Every test gets its own scratch directory, where Script puts the programs to run and Read
// fetches what they wrote.
class RunProgramTest : public ::testing::Test {
 protected:
  RunProgramTest() : dir_(scratch_.Path().string()) {}

  // The stream is a temporary that closes at the end of its statement, so the script is complete
  // and no longer open for writing when it is started; Linux refuses to execute a file that is.
  std::string Script(const std::string& name, const std::string& body, bool executable = true) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path) << body;
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read);
    return path;
  }
  // A file that cannot be opened gives an empty string, so a script that never ran shows up as a
  // mismatch in the caller's comparison.
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  testing::ScratchDir scratch_;
  // Must stay declared after scratch_, whose path initialises it.
  std::string dir_;
};

TEST_F(RunProgramTest, PassesTheArgumentsAndReturnsTheExitCode) {
  const std::string out = dir_ + "/args";
  const std::string game = Script(
      "game", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > '" + out + "'\nexit 255\n");
  const ProgramOutcome outcome = RunProgram(game, {"FIRESIDE.SYS", "4", "@Fireside", "a b;$x"});
  EXPECT_EQ(outcome.dos_error, 0);
  EXPECT_EQ(outcome.exit_code, 255);
  // Each argument arrives whole: nothing passes through a shell.
  EXPECT_EQ(Read("args"), "[FIRESIDE.SYS]\n[4]\n[@Fireside]\n[a b;$x]\n");

  for (int code : {0, 1, 5, 100}) {
    EXPECT_EQ(
        RunProgram(Script("exit", "#!/bin/sh\nexit " + std::to_string(code) + "\n"), {}).exit_code,
        code);
  }
}

TEST_F(RunProgramTest, SignalSetsTheHighByte) {
  // The shell signals itself. SIGTERM is 15, so the code is 0x10F, above the 255 that a normal
  // exit can reach.
  const ProgramOutcome outcome = RunProgram(Script("killed", "#!/bin/sh\nkill -TERM $$\n"), {});
  EXPECT_EQ(outcome.dos_error, 0);
  EXPECT_EQ(outcome.exit_code, 0x100 | SIGTERM);
}

TEST_F(RunProgramTest, TheProgramGetsDefaultInterruptHandling) {
  // Even while this process ignores SIGINT, the program is interrupted by it.
  struct sigaction ignore {
  }, saved{};
  // An ignored signal stays ignored across exec. Unless the start resets it, the script would
  // outlive its own SIGINT and end with 3 instead of 0x102.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGINT, &ignore, &saved);
  const ProgramOutcome outcome = RunProgram(Script("int", "#!/bin/sh\nkill -INT $$\nexit 3\n"), {});
  sigaction(SIGINT, &saved, nullptr);
  EXPECT_EQ(outcome.exit_code, 0x100 | SIGINT);
}

TEST_F(RunProgramTest, FailedStartsGiveTheirDosError) {
  Script("plain", "not a program\n", /*executable=*/false);
  // The literal is split because E is a hex digit and would otherwise join the \x7f escape. The
  // file may be executed but is no loadable program, hence 11 below.
  Script("garbage", std::string("\x7f"
                                "ELF\x01\x02\x03 broken"));
  fs::create_directory(dir_ + "/folder");
  // A missing directory gives the same ENOENT as a missing file, so both are 2. A file without
  // execute permission and a directory are both EACCES, hence 5.
  const struct {
    std::string path;
    std::uint16_t dos_error;
  } cases[] = {
      {dir_ + "/missing", 2}, {dir_ + "/nodir/game", 2}, {dir_ + "/plain", 5},
      {dir_ + "/folder", 5},  {dir_ + "/garbage", 11},
  };
  for (const auto& c : cases) {
    const ProgramOutcome outcome = RunProgram(c.path, {"x"});
    EXPECT_EQ(outcome.dos_error, c.dos_error) << c.path;
    // A failed start leaves 0 here, the same as a successful run, so dos_error has to be looked at
    // first.
    EXPECT_EQ(outcome.exit_code, 0) << c.path;
  }
}

TEST(SpawnDosError, MapsTheErrnoValues) {
  const struct {
    int error_number;
    std::uint16_t dos_error;
  } cases[] = {{0, 0},      {ENOENT, 2}, {ENOTDIR, 3},  {EACCES, 5}, {EPERM, 5},
               {ENOMEM, 8}, {E2BIG, 8},  {ENOEXEC, 11}, {EMFILE, 4}, {ENFILE, 4}};
  for (const auto& c : cases)
    EXPECT_EQ(SpawnDosError(c.error_number), c.dos_error) << c.error_number;
}

}  // namespace
}  // namespace kerblo
