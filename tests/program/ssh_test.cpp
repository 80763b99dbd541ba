// The built kerblo-server's SSH listener, called with Debian's OpenSSH client
// on a pty of its own as a player at a terminal calls it: a new player's name
// and password inside the session, a returning player's password asked by SSH
// itself, the host key kept across a restart, the window told, the requests
// that are refused, and a client that goes away.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/dialogue.h"
#include "support/door_texts.h"
#include "support/game_directory.h"
#include "support/record_fixture.h"
#include "support/server_run.h"

namespace kerblo::testing {
namespace {

using std::chrono::seconds;

constexpr int kNovice = 4;
const std::vector<std::string> kSshArgs = {"--ssh", "127.0.0.1:0"};

const PlayerRecord* FindRecord(const std::vector<PlayerRecord>& records, const std::string& name) {
  for (const PlayerRecord& record : records) {
    if (record.UserName == name) return &record;
  }
  return nullptr;
}

// A new player by SSH: any user name that is no account comes in without a
// password and answers the name and password questions inside the session.
::testing::AssertionResult ClaimBySsh(PtySession& ssh, const std::string& name,
                                      const std::string& password) {
  Dialogue talk(ssh);
  if (auto r = talk.Answer("Enter your name: ", name + "\r", seconds(15)); !r) return r;
  if (auto r = talk.Answer("(Yes/No)", "y"); !r) return r;
  if (auto r = talk.Answer("Choose a password: ", password + "\r"); !r) return r;
  if (auto r = talk.Answer("Type the password again: ", password + "\r"); !r) return r;
  return talk.WaitFor(kMainMenuPrompt, seconds(15));
}

// The fingerprints the server's log has named at each start, in order.
std::vector<std::string> Fingerprints(const std::string& log) {
  static const std::regex kKey("SSH host key [^:]*: (SHA256:[A-Za-z0-9+/]+)");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), kKey); it != std::sregex_iterator();
       ++it) {
    found.push_back((*it)[1].str());
  }
  return found;
}

// A loopback port that nothing listens on just now.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  close(fd);
  return ok ? ntohs(address.sin_port) : 0;
}

TEST(ProgramSsh, NewPlayerClaimsANameInsideTheSessionPlaysAndComesBackWithThePassword) {
  GameDirectory dir;
  {
    ServerRun server(dir, kSshArgs);
    ASSERT_GT(server.SshPort(), 0) << server.Log();
    // The key is made at the first start, for the owner's eyes only, and logged.
    EXPECT_NE(server.Log().find("made the SSH host key"), std::string::npos) << server.Log();
    EXPECT_EQ(std::filesystem::status(dir.File("ssh_host_ed25519_key")).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const auto ssh = SshClient(dir, server, "new");
    ASSERT_NE(ssh, nullptr);
    ASSERT_TRUE(ClaimBySsh(*ssh, "ada lovelace", "engine-1843")) << ssh->Screen().Text();
    EXPECT_TRUE(ssh->Screen().Seen("Welcome Ada Lovelace to Championship KERBLO!"));
    // xterm is a UTF-8 terminal: the menu's lines come as UTF-8.
    EXPECT_NE(ssh->Output().find("\u2550"), std::string::npos);
    Dialogue talk(*ssh);
    ssh->Type("p");
    ASSERT_TRUE(talk.Answer("Your choice? ", std::to_string(kNovice)));
    ASSERT_TRUE(talk.Answer("(Yes/No)", "n"));
    ASSERT_TRUE(talk.Answer("[Pause]", " "));
    ASSERT_TRUE(talk.Answer("What do you do? [?=Help] ", "q"));
    ASSERT_TRUE(talk.Answer("(Yes/No)", "y"));
    ASSERT_TRUE(talk.Answer("[Pause]", " "));
    ASSERT_TRUE(talk.Answer(kMainMenuPrompt, "q"));
    ASSERT_TRUE(server.WaitForLog("Ada Lovelace ended: door exit code 0")) << server.Log();
    EXPECT_TRUE(ssh->WaitForExit(seconds(10)).has_value());
  }
  const std::vector<PlayerRecord> stored = ReadRecordFile(dir.File("KERBLO.DAT"));
  const PlayerRecord* ada = FindRecord(stored, "Ada Lovelace");
  ASSERT_NE(ada, nullptr);
  EXPECT_EQ(ada->Stats[kNovice].Games, 1);
  EXPECT_TRUE(dir.Get("KERBLO.PWD").starts_with("Ada Lovelace\t$argon2id$"));

  // A restart keeps the key: the client, which knows it now, goes straight on.
  const std::vector<std::string> first_key = Fingerprints(dir.Get("server.log"));
  std::filesystem::remove(dir.File("server.log"));
  ServerRun again(dir, kSshArgs);
  ASSERT_GT(again.SshPort(), 0) << again.Log();
  EXPECT_EQ(again.Log().find("made the SSH host key"), std::string::npos) << again.Log();
  ASSERT_EQ(first_key.size(), 1u);
  EXPECT_EQ(Fingerprints(again.Log()), first_key) << again.Log();

  // The account's name as the user: SSH asks the password, and a wrong one
  // costs two seconds before the next question.
  const auto ssh = SshClient(dir, again, "Ada Lovelace");
  ASSERT_NE(ssh, nullptr);
  Dialogue talk(*ssh);
  ASSERT_TRUE(talk.Answer("password: ", "engine-1842\r", seconds(15))) << ssh->Screen().Text();
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(talk.Answer("password: ", "engine-1843\r"));
  EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(1500));
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt, seconds(15))) << ssh->Screen().Text();
  EXPECT_FALSE(ssh->Screen().Seen("Enter your name"));
  EXPECT_TRUE(ssh->Screen().Seen("Welcome Ada Lovelace to Championship KERBLO!"));
  ssh->Type("q");
  ASSERT_TRUE(again.WaitForLog("Ada Lovelace ended: door exit code 0")) << again.Log();
}

TEST(ProgramSsh, ThreeWrongPasswordsEndTheConnectionBeforeTheDoor) {
  GameDirectory dir;
  dir.Put("KERBLO.PWD", "");
  ServerRun server(dir, kSshArgs);
  ASSERT_GT(server.SshPort(), 0) << server.Log();
  {
    const auto ssh = SshClient(dir, server, "new");
    ASSERT_TRUE(ClaimBySsh(*ssh, "grace hopper", "cobol-1959")) << ssh->Screen().Text();
    ssh->Type("q");
    ASSERT_TRUE(server.WaitForLog("Grace Hopper ended: door exit code 0"));
  }
  const auto ssh = SshClient(dir, server, "grace hopper");
  Dialogue talk(*ssh);
  for (const char* guess : {"a1234\r", "b1234\r", "c1234\r"}) {
    ASSERT_TRUE(talk.Answer("password: ", guess, seconds(15))) << ssh->Screen().Text();
  }
  ASSERT_TRUE(ssh->WaitForExit(seconds(15)).has_value());
  EXPECT_FALSE(ssh->Screen().Seen("MAIN MENU"));
  ASSERT_TRUE(server.WaitForLog("left before the door: wrong password three times, Grace Hopper"))
      << server.Log();
}

// A password file that cannot be read lets no account in by its name alone, and
// a new player is turned away at the questions; the log says why.
TEST(ProgramSsh, APasswordFileThatCannotBeReadLetsNobodyInAndTheLogSaysWhy) {
  GameDirectory dir;
  ASSERT_EQ(mkfifo(dir.File("KERBLO.PWD").c_str(), 0600), 0);
  ServerRun server(dir, kSshArgs);
  ASSERT_GT(server.SshPort(), 0) << server.Log();
  {
    const auto ssh = SshClient(dir, server, "grace hopper");
    Dialogue talk(*ssh);
    ASSERT_TRUE(talk.Answer("password: ", "cobol-1959\r", seconds(15))) << ssh->Screen().Text();
    ASSERT_TRUE(ssh->WaitForExit(seconds(15)).has_value());
    EXPECT_FALSE(ssh->Screen().Seen("MAIN MENU"));
    EXPECT_TRUE(server.WaitForLog("left before the door: KERBLO.PWD: not a regular file"));
  }
  const auto ssh = SshClient(dir, server, "new");
  Dialogue talk(*ssh);
  ASSERT_TRUE(talk.Answer("Enter your name: ", "grace hopper\r", seconds(15)));
  ASSERT_TRUE(talk.Answer("(Yes/No)", "y"));
  ASSERT_TRUE(ssh->WaitForExit(seconds(15)).has_value());
  EXPECT_TRUE(ssh->Screen().Seen("The passwords cannot be checked just now.  Goodbye!"))
      << ssh->Screen().Text();
  EXPECT_FALSE(ssh->Screen().Seen("Choose a password"));
}

TEST(ProgramSsh, ExecForwardingAndSubsystemsAreRefusedAndTheDoorNeverStarts) {
  GameDirectory dir;
  ServerRun server(dir, kSshArgs);
  ASSERT_GT(server.SshPort(), 0) << server.Log();
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> command;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {{"-T"}, {"ls", "/"}, "exec request refused"},
      {{"-T", "-s"}, {"sftp"}, "subsystem sftp refused"},
      {{"-T", "-N", "-o", "ExitOnForwardFailure=yes", "-R", "127.0.0.1:0:127.0.0.1:9"},
       {},
       "port forwarding refused"},
  };
  for (const Case& c : cases) {
    const auto ssh = SshClient(dir, server, "new", c.options, c.command);
    ASSERT_NE(ssh, nullptr);
    const std::optional<ExitStatus> ended = ssh->WaitForExit(seconds(15));
    ASSERT_TRUE(ended.has_value()) << c.logged << ":\n" << ssh->Output();
    EXPECT_NE(ended->code, 0) << c.logged;
    ASSERT_TRUE(server.WaitForLog(c.logged)) << server.Log();
  }
}

TEST(ProgramSsh, ALocalForwardIsRefusedWhenItIsFirstUsed) {
  GameDirectory dir;
  ServerRun server(dir, kSshArgs);
  ASSERT_GT(server.SshPort(), 0) << server.Log();
  // A local forward (-L) is asked for only when something connects to it: the
  // client opens its channel then, and the server refuses it.
  const int forwarded = FreePort();
  ASSERT_GT(forwarded, 0);
  const auto ssh = SshClient(
      dir, server, "new", {"-N", "-L", "127.0.0.1:" + std::to_string(forwarded) + ":127.0.0.1:9"});
  ASSERT_NE(ssh, nullptr);
  int connection = -1;
  ASSERT_TRUE(ssh->WaitUntil(
      [&] {
        connection = ConnectLoopback(forwarded);
        return connection >= 0;
      },
      seconds(10)));
  ASSERT_TRUE(server.WaitForLog("port forwarding refused")) << server.Log();
  close(connection);
  ssh->SendSignal(SIGTERM);
  (void)ssh->WaitForExit(seconds(5));
  EXPECT_EQ(server.Log().find("at the door"), std::string::npos) << server.Log();
  EXPECT_FALSE(std::filesystem::exists(dir.File("KERBLO.DAT")));
}

TEST(ProgramSsh, ASmallWindowIsToldAndClosingTheClientEndsTheDoorWithTheGameRecorded) {
  GameDirectory dir;
  ServerRun server(dir, kSshArgs);
  ASSERT_GT(server.SshPort(), 0) << server.Log();
  const auto ssh = SshClient(dir, server, "new", {"-tt"}, {}, 20, 60);
  ASSERT_NE(ssh, nullptr);
  Dialogue talk(*ssh);
  ASSERT_TRUE(talk.Answer("Enter your name: ", "small window\r", seconds(15)));
  ASSERT_TRUE(talk.Answer("(Yes/No)", "y"));
  ASSERT_TRUE(talk.Answer("Choose a password: ", "tiny-pass\r"));
  ASSERT_TRUE(talk.Answer("Type the password again: ", "tiny-pass\r"));
  ASSERT_TRUE(talk.Answer(kMainMenuPrompt, "p", seconds(15)));
  EXPECT_NE(ssh->Output().find("Kerblo is drawn for 80 x 25; your window is 60 x 20."),
            std::string::npos);
  ASSERT_TRUE(talk.Answer("Your choice? ", std::to_string(kNovice)));
  ASSERT_TRUE(talk.Answer("(Yes/No)", "n"));
  ASSERT_TRUE(talk.Answer("[Pause]", " "));
  ASSERT_TRUE(talk.WaitFor("What do you do? [?=Help] "));
  // The client goes away mid-game: its door hangs up and records the game.
  ssh->Kill();
  ASSERT_TRUE(server.WaitForLog("Small Window ended: door exit code 0", seconds(10)))
      << server.Log();
  const std::vector<PlayerRecord> stored = ReadRecordFile(dir.File("KERBLO.DAT"));
  const PlayerRecord* player = FindRecord(stored, "Small Window");
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->Stats[kNovice].Games, 1);
}

// A visit sent a hang-up (as any of the signals that end a visit) passes it
// on: the door leaves as after a hang-up, the game recorded, and the client
// is told the door's exit status.
TEST(ProgramSsh, AHangUpSentToTheVisitEndsTheDoorWithTheGameRecorded) {
  GameDirectory dir;
  ServerRun server(dir, kSshArgs);
  ASSERT_GT(server.SshPort(), 0) << server.Log();
  const auto ssh = SshClient(dir, server, "new", {"-tt"});
  ASSERT_NE(ssh, nullptr);
  ASSERT_TRUE(ClaimBySsh(*ssh, "hugo hangup", "hugo-pass")) << ssh->Screen().Text();
  Dialogue talk(*ssh);
  ASSERT_TRUE(ToTheTable(*ssh, talk, true)) << ssh->Screen().Text();
  const std::vector<pid_t> visits = server.VisitsAtTheDoor();
  ASSERT_EQ(visits.size(), 1u);
  ASSERT_EQ(kill(visits.front(), SIGHUP), 0);
  ASSERT_TRUE(server.WaitForLog("Hugo Hangup ended: door exit code 0")) << server.Log();
  const std::optional<ExitStatus> client = ssh->WaitForExit(seconds(10));
  ASSERT_TRUE(client.has_value());
  EXPECT_EQ(*client, (ExitStatus{.code = 0, .signal = 0}));
  const std::vector<PlayerRecord> stored = ReadRecordFile(dir.File("KERBLO.DAT"));
  const PlayerRecord* player = FindRecord(stored, "Hugo Hangup");
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->Stats[kNovice].Games, 1);
}

TEST(ProgramSsh, ALoginThatStandsStillOrDragsOnEndsAsTheQuestionsDo) {
  GameDirectory dir;
  // An account, so that SSH asks its password: the hash is never reached.
  dir.Put("KERBLO.PWD", "Idle Ida\t$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$aGFzaGhhc2g\n");
  ServerRun server(dir, {"--ssh", "127.0.0.1:0", "--test-question-idle-ms", "1000",
                         "--test-questions-ms", "4000"});
  ASSERT_GT(server.SshPort(), 0) << server.Log();
  {
    // The password question left unanswered: no step of the login for the idle time.
    const auto ssh = SshClient(dir, server, "idle ida");
    Dialogue talk(*ssh);
    ASSERT_TRUE(talk.WaitFor("password: ", seconds(15))) << ssh->Screen().Text();
    ASSERT_TRUE(server.WaitForLog("left before the door: idle at the SSH login")) << server.Log();
    // The client notices only when its player answers at last.
    ssh->Type("late\r");
    EXPECT_TRUE(ssh->WaitForExit(seconds(10)).has_value());
  }
  {
    // A new player who types into the name question now and then, never
    // idle but never done: the whole of it ends at its limit.
    const auto ssh = SshClient(dir, server, "new");
    Dialogue talk(*ssh);
    ASSERT_TRUE(talk.WaitFor("Enter your name: ", seconds(15))) << ssh->Screen().Text();
    const auto deadline = std::chrono::steady_clock::now() + seconds(20);
    while (!ssh->Screen().Seen("The questions took too long.  Goodbye!") &&
           std::chrono::steady_clock::now() < deadline) {
      ssh->Type("a");
      ssh->ReadFor(std::chrono::milliseconds(300));
    }
    EXPECT_TRUE(ssh->Screen().Seen("The questions took too long.  Goodbye!"))
        << ssh->Screen().Text();
    ASSERT_TRUE(server.WaitForLog("left before the door: too long at the questions"))
        << server.Log();
  }
}

// A door that is gone by the time an SSH caller has answered the questions
// is a visit that ended before its door (not a door that ran and exited 127):
// the log says so, and the client is let go.
TEST(ProgramSsh, ADoorThatCannotBeStartedIsLoggedAsSuch) {
  GameDirectory dir;
  dir.Put("door", "#!/bin/sh\nexit 0\n");
  std::filesystem::permissions(dir.File("door"), std::filesystem::perms::owner_all);
  std::vector<std::string> args = kSshArgs;
  args.insert(args.end(), {"--kerblo", dir.File("door")});
  ServerRun server(dir, args);
  ASSERT_GT(server.SshPort(), 0) << server.Log();
  std::filesystem::remove(dir.File("door"));
  const auto ssh = SshClient(dir, server, "new", {"-tt"});
  ASSERT_NE(ssh, nullptr);
  Dialogue talk(*ssh);
  ASSERT_TRUE(talk.Answer("Enter your name: ", "nora nodoor\r", seconds(15)));
  ASSERT_TRUE(talk.Answer("(Yes/No)", "y"));
  ASSERT_TRUE(talk.Answer("Choose a password: ", "nora-pass\r"));
  ASSERT_TRUE(talk.Answer("Type the password again: ", "nora-pass\r"));
  EXPECT_TRUE(server.WaitForLog(
      "127.0.0.1 node 1 - ended: left before the door: the door could not be started\n"))
      << server.Log();
  EXPECT_TRUE(ssh->WaitForExit(seconds(10)).has_value());
}

}  // namespace
}  // namespace kerblo::testing
