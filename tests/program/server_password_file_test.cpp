// KERBLO.PWD as the built kerblo-server's telnet callers meet it: a claim that
// the disk cannot hold leaves the file as it was and the name free, a last line
// without its end stays a line of its own, what is not a regular file (or cannot
// be read) turns the caller away at once with the reason in the log, and a link
// is followed but a link to nothing refused.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "server/password_file.h"
#include "support/dialogue.h"
#include "support/door_texts.h"
#include "support/game_directory.h"
#include "support/server_run.h"

namespace kerblo::testing {
namespace {

using std::chrono::seconds;

const char kCannotCheck[] = "The passwords cannot be checked just now.  Goodbye!";
const char kNotStored[] = "The password could not be stored.  Goodbye!";

// Ann's line as an earlier visit stored it.
std::string AnnLine() { return PasswordLine("Ann", HashPassword("annpass1")); }

std::string ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path == nullptr ? "/usr/bin:/bin" : path;
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// The file's size limit makes the line's write fall short as a full disk does.
TEST(ProgramServerPasswordFile, AClaimTheDiskCannotHoldLeavesTheFileAsItWasAndTheNameFree) {
  GameDirectory dir;
  // Far more than the log will hold, so that only this file meets the limit.
  std::string before;
  for (int i = 0; i < 600; ++i)
    before += PasswordLine("Player " + std::to_string(i), "$argon2id$x");
  before += AnnLine();
  dir.Put("KERBLO.PWD", before);
  {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = before.size() + 40;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ServerRun server(dir);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    ASSERT_TRUE(server.Ok()) << server.Log();
    TelnetLogin rita(server.TelnetPort());
    ASSERT_TRUE(rita.Name("Rita"));
    ASSERT_TRUE(rita.talk->Answer("Choose a password: ", "gilda1946\r"));
    ASSERT_TRUE(rita.talk->Answer("Type the password again: ", "gilda1946\r"));
    EXPECT_TRUE(rita.TurnedAwayWith(kNotStored));
    EXPECT_TRUE(server.WaitForLog(
        "password not stored: KERBLO.PWD: a write fell short (is the disk full?)"));
    EXPECT_EQ(dir.Get("KERBLO.PWD"), before);
  }
  // The next server's log of its own, where its ports are found.
  std::filesystem::rename(dir.File("server.log"), dir.File("server-full.log"));
  // With room again the name is still free, and every line is read as before.
  ServerRun server(dir);
  ASSERT_TRUE(server.Ok()) << server.Log();
  EXPECT_TRUE(TelnetLogin(server.TelnetPort()).Claim("Rita", "gilda1946"));
  EXPECT_TRUE(server.WaitForLog("Rita ended: door exit code 0"));
  EXPECT_TRUE(TelnetLogin(server.TelnetPort()).LogIn("Ann", "annpass1"));
  EXPECT_TRUE(server.WaitForLog("Ann ended: door exit code 0"));
  const std::string after = dir.Get("KERBLO.PWD");
  EXPECT_TRUE(after.starts_with(before));
  EXPECT_TRUE(after.substr(before.size()).starts_with("Rita\t$argon2id$"))
      << after.substr(before.size());
}

// A file last written by hand, its last line without a line end.
TEST(ProgramServerPasswordFile, ALastLineWithoutItsEndStaysALineOfItsOwn) {
  GameDirectory dir;
  std::string ann = AnnLine();
  ann.pop_back();
  dir.Put("KERBLO.PWD", ann);
  ServerRun server(dir);
  ASSERT_TRUE(server.Ok()) << server.Log();
  EXPECT_TRUE(TelnetLogin(server.TelnetPort()).Claim("Bob", "bobpass1"));
  EXPECT_TRUE(server.WaitForLog("Bob ended: door exit code 0"));
  const std::string after = dir.Get("KERBLO.PWD");
  EXPECT_TRUE(after.starts_with(ann + "\nBob\t$argon2id$")) << after;
  EXPECT_TRUE(after.ends_with("\n"));
  // Both come back with their passwords; neither name is offered as new.
  EXPECT_TRUE(TelnetLogin(server.TelnetPort()).LogIn("Ann", "annpass1"));
  EXPECT_TRUE(server.WaitForLog("Ann ended: door exit code 0"));
  EXPECT_TRUE(TelnetLogin(server.TelnetPort()).LogIn("Bob", "bobpass1"));
}

// What cannot be read as the file turns the caller away at once after the
// name, before any password is asked; the log says why.
TEST(ProgramServerPasswordFile, AFileThatCannotBeReadTurnsTheCallerAwayWithTheReasonLogged) {
  struct Case {
    const char* what;
    void (*make)(const GameDirectory& dir);
    const char* logged;
  };
  const Case cases[] = {
      {"a FIFO",
       [](const GameDirectory& dir) { ASSERT_EQ(mkfifo(dir.File("KERBLO.PWD").c_str(), 0600), 0); },
       "KERBLO.PWD: not a regular file"},
      {"a directory",
       [](const GameDirectory& dir) { std::filesystem::create_directory(dir.File("KERBLO.PWD")); },
       "KERBLO.PWD: not a regular file"},
      {"unreadable",
       [](const GameDirectory& dir) {
         dir.Put("KERBLO.PWD", AnnLine());
         ASSERT_EQ(chmod(dir.File("KERBLO.PWD").c_str(), 0), 0);
       },
       "KERBLO.PWD: permission denied"},
      {"a link to nothing",
       [](const GameDirectory& dir) {
         std::filesystem::create_symlink(dir.File("gone/passwords"), dir.File("KERBLO.PWD"));
       },
       "KERBLO.PWD: a symbolic link to nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameDirectory dir;
    c.make(dir);
    // The superuser reads a file of mode 0: without that right the server is any user.
    std::vector<std::string> launcher;
    if (geteuid() == 0) {
      const std::string setpriv = ProgramOnPath("setpriv");
      ASSERT_FALSE(setpriv.empty()) << "setpriv (util-linux) is needed to run as the superuser";
      launcher = {setpriv, "--bounding-set=-dac_override,-dac_read_search", "--"};
    }
    ServerRun server(dir, {}, launcher);
    ASSERT_TRUE(server.Ok()) << server.Log();
    TelnetLogin ann(server.TelnetPort());
    ASSERT_TRUE(ann.Name("Ann"));
    EXPECT_TRUE(ann.TurnedAwayWith(kCannotCheck));
    for (const char* never :
         {"Welcome, Ann", "Welcome back", "Choose a password", "Enter your password"}) {
      EXPECT_FALSE(ann.caller->Screen().Seen(never)) << ann.caller->Screen().Text();
    }
    EXPECT_TRUE(server.WaitForLog("ended: left before the door: " + std::string(c.logged)));
    EXPECT_FALSE(std::filesystem::exists(dir.File("gone")));
  }
}

// The player file read to greet a new name is read as the door reads it: a
// FIFO there holds nobody up at the questions.
TEST(ProgramServerPasswordFile, APlayerFileThatIsAFifoHoldsNoNewPlayerUp) {
  GameDirectory dir;
  ASSERT_EQ(mkfifo(dir.File("KERBLO.DAT").c_str(), 0600), 0);
  ServerRun server(dir);
  ASSERT_TRUE(server.Ok()) << server.Log();
  TelnetLogin ann(server.TelnetPort());
  ASSERT_TRUE(ann.Name("Ann"));
  EXPECT_TRUE(ann.talk->WaitFor("Choose a password: ", seconds(10)));
  EXPECT_TRUE(ann.caller->Screen().Seen("Welcome, Ann!")) << ann.caller->Screen().Text();
}

// A link to a file elsewhere is followed: the line goes into that file and the
// link stays a link.
TEST(ProgramServerPasswordFile, ALinkToTheFileIsFollowed) {
  GameDirectory dir;
  std::filesystem::create_directory(dir.File("keep"));
  const std::string ann = AnnLine();
  dir.Put("keep/passwords", ann);
  std::filesystem::create_symlink(dir.File("keep/passwords"), dir.File("KERBLO.PWD"));
  ServerRun server(dir);
  ASSERT_TRUE(server.Ok()) << server.Log();
  EXPECT_TRUE(TelnetLogin(server.TelnetPort()).LogIn("Ann", "annpass1"));
  EXPECT_TRUE(server.WaitForLog("Ann ended: door exit code 0"));
  EXPECT_TRUE(TelnetLogin(server.TelnetPort()).Claim("Bob", "bobpass1"));
  EXPECT_TRUE(server.WaitForLog("Bob ended: door exit code 0"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("KERBLO.PWD")));
  EXPECT_TRUE(dir.Get("keep/passwords").starts_with(ann + "Bob\t$argon2id$"));
}

}  // namespace
}  // namespace kerblo::testing
