// The built kerblo-server lets a player's name into one visit at a time: a
// second telnet caller who logs in under a name at the table is told so in one
// line and let go, the log naming the node; once the first has left, the name
// comes in again. A web or SSH caller under a name at the table is told the
// same.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "support/browser_page.h"
#include "support/dialogue.h"
#include "support/door_texts.h"
#include "support/game_directory.h"
#include "support/pty_session.h"
#include "support/server_run.h"

namespace kerblo::testing {
namespace {

using std::chrono::seconds;

TEST(ProgramServerOneVisit, ANameAtTheTableIsRefusedOnASecondConnectionUntilItLeaves) {
  GameDirectory dir;
  ServerRun server(dir);
  ASSERT_TRUE(server.Ok()) << server.Log();

  TelnetLogin first(server.TelnetPort());
  ASSERT_TRUE(first.Name("kerblo champ"));
  ASSERT_TRUE(first.talk->Answer("Choose a password: ", "champion\r"));
  ASSERT_TRUE(first.talk->Answer("Type the password again: ", "champion\r"));
  ASSERT_TRUE(first.talk->WaitFor(kMainMenuPrompt, seconds(15)));
  // The first caller plays on: at the level question of a game.
  ASSERT_TRUE(first.talk->Answer(kMainMenuPrompt, "p"));
  ASSERT_TRUE(first.talk->WaitFor("Your choice? ", seconds(15)));

  {
    TelnetLogin second(server.TelnetPort());
    ASSERT_TRUE(second.Name("Kerblo Champ"));
    ASSERT_TRUE(second.talk->Answer("Enter your password: ", "champion\r"));
    EXPECT_TRUE(second.caller->WaitUntil([&] { return second.caller->Closed(); }, seconds(10)));
    EXPECT_TRUE(second.caller->Screen().Seen("Kerblo Champ is already at the table.  Goodbye!"))
        << second.caller->Screen().Text();
    EXPECT_FALSE(second.caller->Screen().Seen("MAIN MENU"));
    EXPECT_TRUE(server.WaitForLog("Kerblo Champ is already at the table on node 1"))
        << server.Log();
  }
  // Another name is let in meanwhile.
  {
    TelnetLogin other(server.TelnetPort());
    ASSERT_TRUE(other.Name("Other Player"));
    ASSERT_TRUE(other.talk->Answer("Choose a password: ", "another\r"));
    ASSERT_TRUE(other.talk->Answer("Type the password again: ", "another\r"));
    ASSERT_TRUE(other.talk->WaitFor(kMainMenuPrompt, seconds(15)));
    other.caller->Type("q");
    ASSERT_TRUE(server.WaitForLog("Other Player ended: door exit code 0"));
  }

  // The first leaves the game and the door; then the name comes in again.
  first.caller->Type("4");
  ASSERT_TRUE(first.talk->Answer("(Yes/No)", "n"));
  ASSERT_TRUE(first.talk->Answer("[Pause]", " "));
  ASSERT_TRUE(first.talk->WaitFor("What do you do? [?=Help] ", seconds(15)));
  first.caller->HangUp();
  ASSERT_TRUE(server.WaitForLog("Kerblo Champ ended: door exit code 0", seconds(20)))
      << server.Log();

  TelnetLogin again(server.TelnetPort());
  ASSERT_TRUE(again.Name("Kerblo Champ"));
  ASSERT_TRUE(again.talk->Answer("Enter your password: ", "champion\r"));
  ASSERT_TRUE(again.talk->WaitFor(kMainMenuPrompt, seconds(15))) << again.caller->Screen().Text();
  again.caller->Type("q");
  ASSERT_TRUE(server.WaitForLog("Kerblo Champ ended: door exit code 0"));
}

TEST(ProgramServerOneVisit, AWebCallerUnderANameAtTheTableIsToldSoInThePage) {
  GameDirectory dir;
  ServerRun server(dir, {"--web", "127.0.0.1:0"});
  ASSERT_TRUE(server.Ok() && server.WebPort() != 0) << server.Log();

  TelnetLogin first(server.TelnetPort());
  ASSERT_TRUE(first.Name("Kerblo Champ"));
  ASSERT_TRUE(first.talk->Answer("Choose a password: ", "champion\r"));
  ASSERT_TRUE(first.talk->Answer("Type the password again: ", "champion\r"));
  ASSERT_TRUE(first.talk->WaitFor(kMainMenuPrompt, seconds(15)));

  BrowserPage page;
  ASSERT_TRUE(page.Ok() && page.Open("http://127.0.0.1:" + std::to_string(server.WebPort()) + "/"));
  ASSERT_TRUE(page.Answer("Enter your name: ", "kerblo champ\r"));
  ASSERT_TRUE(page.Answer("(Yes/No)", "y"));
  ASSERT_TRUE(page.Answer("Enter your password: ", "champion\r"));
  // The line, then the connection's end, which the page shows.
  const auto deadline = std::chrono::steady_clock::now() + seconds(15);
  while (!page.ShowsEnded() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(page.ShowsEnded());
  EXPECT_NE(page.Screen().find("Kerblo Champ is already at the table.  Goodbye!"),
            std::string::npos)
      << page.Screen();
  EXPECT_TRUE(server.WaitForLog("Kerblo Champ is already at the table on node 1")) << server.Log();
  EXPECT_EQ(page.Screen().find("MAIN MENU"), std::string::npos);

  first.caller->Type("q");
  ASSERT_TRUE(server.WaitForLog("Kerblo Champ ended: door exit code 0")) << server.Log();
}

TEST(ProgramServerOneVisit, AnSshCallerUnderANameAtTheTableIsLetGoInTheSession) {
  GameDirectory dir;
  ServerRun server(dir, {"--ssh", "127.0.0.1:0"});
  ASSERT_TRUE(server.Ok() && server.SshPort() != 0) << server.Log();

  TelnetLogin first(server.TelnetPort());
  ASSERT_TRUE(first.Name("Kerblo Champ"));
  ASSERT_TRUE(first.talk->Answer("Choose a password: ", "champion\r"));
  ASSERT_TRUE(first.talk->Answer("Type the password again: ", "champion\r"));
  ASSERT_TRUE(first.talk->WaitFor(kMainMenuPrompt, seconds(15)));

  // OpenSSH's client on a pty, as "new", which answers the questions inside
  // the session.
  const std::unique_ptr<PtySession> ssh = SshClient(dir, server, "new");
  ASSERT_NE(ssh, nullptr);
  Dialogue talk(*ssh);
  ASSERT_TRUE(talk.Answer("Enter your name: ", "kerblo champ\r", seconds(15)));
  ASSERT_TRUE(talk.Answer("(Yes/No)", "y"));
  ASSERT_TRUE(talk.Answer("Enter your password: ", "champion\r"));
  EXPECT_TRUE(ssh->WaitForExit(seconds(15)).has_value());
  EXPECT_TRUE(ssh->Screen().Seen("Kerblo Champ is already at the table.  Goodbye!"))
      << ssh->Screen().Text();
  EXPECT_FALSE(ssh->Screen().Seen("MAIN MENU"));
  EXPECT_TRUE(server.WaitForLog("Kerblo Champ is already at the table on node 1")) << server.Log();

  first.caller->Type("q");
  ASSERT_TRUE(server.WaitForLog("Kerblo Champ ended: door exit code 0")) << server.Log();
}

}  // namespace
}  // namespace kerblo::testing
