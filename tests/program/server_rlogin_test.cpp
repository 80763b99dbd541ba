// The built kerblo-server's rlogin callers, whose door speaks rlogin on the
// connection itself: the caller's first keys sent with the handshake, window
// messages cut across writes, and a real rlogin client asked for its window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

#include "support/dialogue.h"
#include "support/door_texts.h"
#include "support/game_directory.h"
#include "support/pty_session.h"
#include "support/rlogin_window.h"
#include "support/scripted_player.h"
#include "support/server_run.h"

namespace kerblo::testing {
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr char kClosed[] = "has closed its table.  Come back soon!";

TEST(ProgramServerRlogin, KeysAndAWindowSentWithTheHandshakeReachTheDoor) {
  GameDirectory dir;
  ServerRun server(dir);
  ASSERT_TRUE(server.Ok()) << server.Log();
  // One write: the handshake, the client's window and the caller's Q come in
  // one segment, so the visit reads them together.
  const auto caller = RloginCaller(server.RloginPort(),
                                   BoardHandshake("[KB]ada") + RloginWindowMessage(20, 60) + "q");
  ASSERT_NE(caller, nullptr);
  ASSERT_TRUE(caller->WaitForText(kClosed, seconds(15))) << caller->Screen().Text();
  EXPECT_EQ(caller->Output().substr(0, 1), "\0"s);
  EXPECT_TRUE(caller->Screen().Seen("Kerblo is drawn for 80 x 25; your window is 60 x 20."))
      << caller->Screen().Text();
  EXPECT_TRUE(caller->Screen().Seen("Welcome ada@KB to Championship KERBLO!"));
  ASSERT_TRUE(server.WaitForLog("ada@KB ended: door exit code 0")) << server.Log();
  EXPECT_TRUE(caller->WaitUntil([&] { return caller->Closed(); }, seconds(5)));
}

TEST(ProgramServerRlogin, AWindowMessageCutAcrossWritesIsNoKey) {
  GameDirectory dir;
  ServerRun server(dir);
  ASSERT_TRUE(server.Ok()) << server.Log();
  const auto caller = RloginCaller(server.RloginPort(), BoardHandshake("[KB]bea"));
  ASSERT_NE(caller, nullptr);
  Dialogue talk(*caller);
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt, seconds(15))) << caller->Screen().Text();
  // Its columns are 'Q' (81): were any of it a key, the caller would leave.
  // Five writes apart, so that the door reads it in pieces.
  const std::string message = RloginWindowMessage(25, 'Q');
  talk.Mark();
  for (const auto& [at, size] :
       {std::pair<std::size_t, std::size_t>{0, 1}, {1, 2}, {3, 3}, {6, 1}, {7, 5}}) {
    ASSERT_TRUE(caller->Type(message.substr(at, size)));
    caller->ReadFor(milliseconds(30));
  }
  caller->ReadFor(milliseconds(700));
  EXPECT_EQ(PlainTail(talk.SinceLastAnswer()), "") << talk.SinceLastAnswer();
  // The line still takes the caller's keys.
  ASSERT_TRUE(caller->Type("q"));
  ASSERT_TRUE(caller->WaitForText(kClosed, seconds(15))) << caller->Screen().Text();
  ASSERT_TRUE(server.WaitForLog("bea@KB ended: door exit code 0")) << server.Log();
}

TEST(ProgramServerRlogin, AnRloginClientIsAskedForItsWindowAndToldItIsSmall) {
  constexpr const char* kClient = "/usr/bin/rsh-redone-rlogin";
  if (access(kClient, X_OK) != 0) GTEST_SKIP() << kClient << " is not installed";
  GameDirectory dir;
  ServerRun server(dir);
  ASSERT_TRUE(server.Ok()) << server.Log();
  PtySession::Options options;
  options.program = kClient;
  options.args = {"-p", std::to_string(server.RloginPort()), "-l", "[KB]cy", "127.0.0.1"};
  options.rows = 20;
  options.columns = 70;
  std::string error;
  const auto client = PtySession::Start(options, &error);
  ASSERT_NE(client, nullptr) << error;
  // The client sends its window only when the urgent request asks for it.
  ASSERT_TRUE(client->WaitForText("your window is 70 x 20.", seconds(15)))
      << client->Screen().Text();
  Dialogue talk(*client);
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt, seconds(15))) << client->Screen().Text();
  client->Type("q");
  ASSERT_TRUE(server.WaitForLog("cy@KB ended: door exit code 0")) << server.Log();
  EXPECT_TRUE(client->WaitForExit(seconds(10)).has_value());
}

}  // namespace
}  // namespace kerblo::testing
