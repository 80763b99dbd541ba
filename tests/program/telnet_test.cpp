// kerblo on the lines Linux BBS packages hand over: a raw telnet connection
// (telnet:<n>) with a client that negotiates as real ones do, a connection to
// the BBS's listener (tcp:), a caller at the BBS's console on stdio, and a
// caller whose terminal wants UTF-8.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/dialogue.h"
#include "support/door_texts.h"
#include "support/kerblo_run.h"
#include "support/pty_session.h"
#include "support/scratch_dir.h"
#include "support/scripted_player.h"
#include "support/socket_caller.h"
#include "terminal/ansi.h"

namespace kerblo::testing {
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;
using std::chrono::seconds;

const std::string IAC = "\xff", DONT = "\xfe", DO = "\xfd", WILL = "\xfb", SB = "\xfa", SE = "\xf0";
const std::string ECHO = "\x01", SGA = "\x03", TTYPE = "\x18", NAWS = "\x1f";

// Long enough for a key that leaked through to have been answered.
constexpr milliseconds kQuiet(700);

// What a telnet client sends when it learns the door echoes: agreement, its
// window (80 or 81 columns: the bytes P and Q) and its terminal type on offer.
std::string ClientNegotiation(char columns) {
  return IAC + DO + ECHO + IAC + DO + SGA + IAC + WILL + NAWS + IAC + SB + NAWS + "\x00"s +
         columns + "\x00\x18"s + IAC + SE + IAC + WILL + TTYPE;
}

std::size_t Count(const std::vector<std::string>& commands, const std::string& command) {
  return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), command));
}

struct TelnetVisit {
  ScratchDir dir;
  SocketCaller caller{{.telnet = true}};
  std::unique_ptr<PtySession> door;

  explicit TelnetVisit(const std::string& name) {
    PutCallerDoorFile(dir, name, 1, 2400);
    door = StartKerblo({"DOOR.SYS", "1"}, dir.Path(), {caller.EnvFor(1)});
    caller.ReleaseDoorEnd();
  }
};

// The data since offset holds none of the report's bytes as keys: neither
// typed into a field nor taken as a command.
::testing::AssertionResult NothingAnswered(const SocketCaller& caller, std::size_t offset) {
  const std::string since = caller.Data().substr(offset);
  if (since.find_first_of("PQ") != std::string::npos || since.find("level") != std::string::npos) {
    return ::testing::AssertionFailure() << "the door took a key: [" << since << "]";
  }
  return ::testing::AssertionSuccess();
}

TEST(ProgramTelnet, NegotiationAtTheMenuAndInTheCardFieldIsNeverAKey) {
  TelnetVisit visit("Ada Lovelace");
  ASSERT_NE(visit.door, nullptr);
  SocketCaller& caller = visit.caller;
  Dialogue talk(caller);
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt));
  // The offers come first of all, before any text.
  EXPECT_TRUE(caller.Output().starts_with(IAC + "\xfb" + ECHO + IAC + "\xfb" + SGA));
  EXPECT_TRUE(caller.Screen().Seen("Active at 2,400 on Node 1"));

  // At the menu: P would start a game, Q would leave the door.
  std::size_t mark = caller.Data().size();
  caller.Type(ClientNegotiation('P'));
  caller.Type(IAC + SB + NAWS + "\x00Q\x00\x18"s + IAC + SE);
  ASSERT_TRUE(caller.WaitUntil([&] { return Count(caller.Commands(), IAC + DONT + TTYPE) == 1; },
                               seconds(10)));
  caller.ReadFor(kQuiet);
  EXPECT_TRUE(NothingAnswered(caller, mark));
  EXPECT_FALSE(visit.door->Status().has_value()) << "the door left";
  // Agreement to its own offers and question is not answered; the unoffered
  // option is refused.
  const std::vector<std::string> expected = {IAC + "\xfb" + ECHO, IAC + "\xfb" + SGA,
                                             IAC + DO + NAWS, IAC + DONT + TTYPE};
  EXPECT_EQ(caller.Commands(), expected);

  // Play on, up to the caller's first turn at the table.
  ScriptedPlayer player(caller, {.level = '4', .graphic_hand = false, .stop_at_own_turn = 1});
  player.StartGame();
  ASSERT_TRUE(PlayUntilDone({&player}, seconds(20)));
  ASSERT_EQ(player.ProgressSoFar(), ScriptedPlayer::Progress::kStopped) << caller.Screen().Text();

  for (const std::string& enter_rest : {"\0"s, "\n"s}) {
    SCOPED_TRACE(enter_rest == "\n" ? "CR LF" : "CR NUL");
    const std::size_t asked_at = caller.Output().size();
    caller.Type("P");
    // The field ends with backspaces to its start.
    ASSERT_TRUE(caller.WaitForOutput("Which card: ", seconds(10), asked_at));
    ASSERT_TRUE(caller.WaitForOutput("]\b\b\b", seconds(10), asked_at));
    // A resize and a repeated offer while the field waits for the card.
    mark = caller.Data().size();
    caller.Type(IAC + SB + NAWS + "\x00P\x00\x18"s + IAC + SE + IAC + WILL + NAWS + IAC + SB +
                NAWS + "\x00Q\x00\x18"s + IAC + SE);
    caller.ReadFor(kQuiet);
    EXPECT_TRUE(NothingAnswered(caller, mark));
    // Enter in two reads: the CR ends the field, the rest must not answer the
    // pause that follows the refusal.
    talk.Mark();
    caller.Type("ZZ\r");
    ASSERT_TRUE(talk.WaitFor("[Pause]"));
    EXPECT_TRUE(caller.Screen().Seen("Making up cards are we?"));
    caller.Type(enter_rest);
    const std::size_t paused_at = caller.Output().size();
    caller.ReadFor(kQuiet);
    EXPECT_EQ(caller.Output().size(), paused_at) << "the pause was answered";
    caller.Type(" ");
    ASSERT_TRUE(caller.WaitUntil([&] { return caller.Output().size() > paused_at; }, seconds(5)));
  }

  caller.HangUp();
  EXPECT_EQ(visit.door->WaitForExit(), ExitedWith(0));
  EXPECT_TRUE(visit.door->Screen().Seen("Returning you back to the BBS..."));
}

// What a caller is sent from its node number to the introduction's first
// line; a window note falls between the two.
std::string NodeToIntroduction(const std::string& note) {
  const std::string between = note.empty() ? "" : ansi::Color(14) + note + "\n\r";
  return "on Node " + ansi::Color(9) + "1\n\r" + between + "\n\r" + ansi::Color(11) +
         kIntroduction.front();
}

TEST(ProgramTelnet, AWindowSmallerThanTheGameIsToldItsSizeOnceBeforeTheIntroduction) {
  const struct {
    const char* what;
    std::string report;  // sent at once, as clients send their window
    std::string note;
  } cases[] = {
      {"60 x 20", IAC + WILL + NAWS + IAC + SB + NAWS + "\x00<\x00\x14"s + IAC + SE,
       "Kerblo is drawn for 80 x 25; your window is 60 x 20."},
      {"80 x 25", IAC + WILL + NAWS + IAC + SB + NAWS + "\x00P\x00\x19"s + IAC + SE, ""},
      {"unknown", IAC + WILL + NAWS + IAC + SB + NAWS + "\x00\x00\x00\x00"s + IAC + SE, ""},
      {"no answer", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    PutCallerDoorFile(dir, "Ada Lovelace", 1, 2400);
    SocketCaller caller({.telnet = true});
    ASSERT_TRUE(caller.Type(c.report));
    auto door = StartKerblo({"DOOR.SYS", "1"}, dir.Path(), {caller.EnvFor(1)});
    caller.ReleaseDoorEnd();
    ASSERT_NE(door, nullptr);
    Dialogue talk(caller);
    ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt));
    // The door asked for the window with its opening offers.
    EXPECT_TRUE(
        caller.Output().starts_with(IAC + WILL + ECHO + IAC + WILL + SGA + IAC + DO + NAWS));
    EXPECT_NE(caller.Data().find(NodeToIntroduction(c.note)), std::string::npos) << caller.Data();
    // A later, smaller window changes nothing (once the menu's last colour is in).
    caller.ReadFor(milliseconds(200));
    const std::size_t mark = caller.Data().size();
    caller.Type(IAC + SB + NAWS + "\x00(\x00\x0a"s + IAC + SE);
    caller.ReadFor(milliseconds(300));
    EXPECT_EQ(caller.Data().substr(mark), "");
    caller.Type("q");
    EXPECT_EQ(door->WaitForExit(), ExitedWith(0));
    EXPECT_EQ(caller.Data().find("drawn for 80 x 25", caller.Data().find("drawn for") + 1),
              std::string::npos)
        << "said more than once";
  }
}

TEST(ProgramTelnet, CallerNamedWithByte255SeesTheWholeName) {
  TelnetVisit visit(
      "Zo\xff"
      "e Quist");
  ASSERT_NE(visit.door, nullptr);
  SocketCaller& caller = visit.caller;
  ASSERT_TRUE(Dialogue(caller).WaitFor(kMainMenuPrompt));
  const std::string welcome = "Welcome " + ansi::Color(9) +
                              "Zo\xff"
                              "e Quist" +
                              ansi::Color(11);
  EXPECT_NE(caller.Data().find(welcome), std::string::npos) << caller.Data();
  // On the wire every 255 is doubled.
  EXPECT_NE(caller.Output().find("Zo\xff\xff"
                                 "e Quist"),
            std::string::npos);
  caller.Type("q");
  EXPECT_EQ(visit.door->WaitForExit(), ExitedWith(0));
  EXPECT_TRUE(caller.WaitForText("Thank you Zo\u00a0e Quist for playing"));
}

TEST(ProgramTelnet, ClientThatHangsUpIsALostCarrier) {
  TelnetVisit visit("Ada Lovelace");
  ASSERT_NE(visit.door, nullptr);
  ASSERT_TRUE(Dialogue(visit.caller).WaitFor(kMainMenuPrompt));
  visit.caller.HangUp();
  EXPECT_EQ(visit.door->WaitForExit(), ExitedWith(0));
  EXPECT_TRUE(visit.door->Screen().Seen("Returning you back to the BBS..."));
}

TEST(ProgramTcpLine, DoorConnectsToTheBbsListenerAndUsesItAsACleanLine) {
  ScratchDir dir;
  PutCallerDoorFile(dir, "Ada Lovelace", 1, 2400);
  LoopbackListener listener;
  ASSERT_TRUE(listener.Ok());
  auto door = StartKerblo({"DOOR.SYS", "1"}, dir.Path(),
                          {{"KERBLO_COM1", "tcp:127.0.0.1:" + std::to_string(listener.Port())}});
  ASSERT_NE(door, nullptr);
  SocketCaller caller({}, nullptr);
  const int connection = listener.Accept(seconds(10));
  ASSERT_GE(connection, 0);
  caller.Adopt(connection);
  ASSERT_TRUE(Dialogue(caller).WaitFor(kMainMenuPrompt));
  EXPECT_TRUE(
      caller.Output().starts_with(ansi::Color(11) + "Active at " + ansi::Color(9) + "2,400"));
  EXPECT_EQ(caller.Output().find('\xff'), std::string::npos) << "no telnet on a clean line";
  EXPECT_TRUE(door->WaitForText("KERBLO: Comport opened at COM1:2400,N,8,1."));
  caller.Type("q");
  EXPECT_EQ(door->WaitForExit(), ExitedWith(0));
  EXPECT_TRUE(caller.WaitForText("Thank you Ada Lovelace for playing Championship Kerblo!"));
}

TEST(ProgramTcpLine, RefusedConnectionEndsLikeAPortThatCannotBeOpened) {
  ScratchDir dir;
  PutCallerDoorFile(dir, "Ada Lovelace", 1, 2400);
  int port = 0;
  {
    LoopbackListener gone;  // a port just free again: nobody listens there
    ASSERT_TRUE(gone.Ok());
    port = gone.Port();
  }
  auto door = StartKerblo({"DOOR.SYS", "1"}, dir.Path(),
                          {{"KERBLO_COM1", "tcp:127.0.0.1:" + std::to_string(port)}});
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(door->WaitForExit(), ExitedWith(255));
  EXPECT_TRUE(door->Screen().Contains("KERBLO: Unable to open port COM1:2400,N,8,1."));
  EXPECT_FALSE(door->Screen().Contains("Active at"));
}

// The shared objects mapped into the running program pid, one path a line.
std::string MappedFiles(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string mapped;
  for (std::string line; std::getline(maps, line);) {
    const std::size_t path = line.find('/');
    if (path != std::string::npos) mapped += line.substr(path) + "\n";
  }
  return mapped;
}

TEST(ProgramTelnet, LibtelnetIsLoadedForATelnetLineAlone) {
  {
    TelnetVisit visit("Ada Lovelace");
    ASSERT_NE(visit.door, nullptr);
    ASSERT_TRUE(Dialogue(visit.caller).WaitFor(kMainMenuPrompt));
    EXPECT_NE(MappedFiles(visit.door->Pid()).find("/libtelnet.so"), std::string::npos);
    visit.caller.Type("q");
    EXPECT_EQ(visit.door->WaitForExit(), ExitedWith(0));
  }
  ScratchDir dir;
  PutCallerDoorFile(dir, "Ada Lovelace", 0, 0);
  auto door = StartKerblo({"DOOR.SYS", "1"}, dir.Path(), {{"KERBLO_COM1", "stdio"}});
  ASSERT_NE(door, nullptr);
  ASSERT_TRUE(Dialogue(*door).WaitFor(kMainMenuPrompt));
  const std::string mapped = MappedFiles(door->Pid());
  EXPECT_NE(mapped.find("/libc.so"), std::string::npos) << mapped;
  EXPECT_EQ(mapped.find("/libtelnet.so"), std::string::npos) << mapped;
  EXPECT_EQ(mapped.find("/libz.so"), std::string::npos) << mapped;
  door->Type("q");
  EXPECT_EQ(door->WaitForExit(), ExitedWith(0));
}

TEST(ProgramStdioLine, CallerAtTheConsoleSeesTheCallersStream) {
  ScratchDir dir;
  PutCallerDoorFile(dir, "Ada Lovelace", 0, 0);
  auto door = StartKerblo({"DOOR.SYS", "1"}, dir.Path(), {{"KERBLO_COM1", "stdio"}});
  ASSERT_NE(door, nullptr);
  Dialogue talk(*door);
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt));
  EXPECT_TRUE(door->Screen().Seen("Active at CONSOLE on Node 1"));
  EXPECT_TRUE(door->Screen().Seen("Welcome Ada Lovelace to Championship KERBLO! (1.00)"));
  EXPECT_TRUE(door->Screen().Seen("<P>lay Kerblo!"));
  door->Type("q");
  EXPECT_EQ(door->WaitForExit(), ExitedWith(0));
  EXPECT_TRUE(door->Screen().Seen("Thank you Ada Lovelace for playing Championship Kerblo!"));
}

// From the main menu, a game's opening clears the screen: with the home that
// follows the clear, its first words are at the top.
void ExpectTheGamesOpeningAtTheTop(SocketCaller& caller, Dialogue& talk) {
  ASSERT_TRUE(talk.Answer(kMainMenuPrompt, "p"));
  ASSERT_TRUE(talk.WaitFor("Your choice? "));
  EXPECT_NE(talk.SinceLastAnswer().find(ansi::ClearScreen() + ansi::CursorTo(1, 1)),
            std::string::npos);
  EXPECT_EQ(caller.Screen().FindRow("So, what level do you want to play today?"), 1)
      << caller.Screen().Text();
}

TEST(ProgramCallerTerminal, Utf8CallerSeesThePcGlyphsAndTheScreenHomedAfterAClear) {
  ScratchDir dir;
  PutCallerDoorFile(dir, "Ada Lovelace", 1, 2400);
  SocketCaller caller({.telnet = true, .utf8_screen = true});
  auto door = StartKerblo({"DOOR.SYS", "1"}, dir.Path(),
                          {caller.EnvFor(1), {"KERBLO_CALLER_TERM", "utf8"}});
  caller.ReleaseDoorEnd();
  ASSERT_NE(door, nullptr);
  Dialogue talk(caller);
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt));
  EXPECT_TRUE(caller.Screen().Seen("═════════[Main Menu]═════════")) << caller.Screen().Text();
  EXPECT_EQ(caller.Data().find('\xcd'), std::string::npos) << "a CP437 byte went out as it is";
  ExpectTheGamesOpeningAtTheTop(caller, talk);
  caller.HangUp();
  EXPECT_EQ(door->WaitForExit(), ExitedWith(0));
}

TEST(ProgramCallerTerminal, AnsiCallerGetsThePcBytesAndTheScreenHomedAfterAClear) {
  ScratchDir dir;
  PutCallerDoorFile(dir, "Ada Lovelace", 1, 2400);
  SocketCaller caller({.telnet = true});
  auto door = StartKerblo({"DOOR.SYS", "1"}, dir.Path(),
                          {caller.EnvFor(1), {"KERBLO_CALLER_TERM", "ansi"}});
  caller.ReleaseDoorEnd();
  ASSERT_NE(door, nullptr);
  Dialogue talk(caller);
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt));
  // The main menu's frame goes out as code page 437, as for an ANSI-BBS caller.
  EXPECT_TRUE(caller.Screen().Seen("═════════[Main Menu]═════════")) << caller.Screen().Text();
  EXPECT_NE(caller.Data().find('\xcd'), std::string::npos);
  EXPECT_EQ(caller.Data().find("\xe2\x95\x90"), std::string::npos) << "translated to UTF-8";
  ExpectTheGamesOpeningAtTheTop(caller, talk);
  caller.HangUp();
  EXPECT_EQ(door->WaitForExit(), ExitedWith(0));
}

TEST(ProgramCallerTerminal, UnknownCallerTerminalEndsWith255NamingTheVariable) {
  ScratchDir dir;
  PutCallerDoorFile(dir, "Ada Lovelace", 1, 2400);
  SocketCaller caller({});
  auto door = StartKerblo({"DOOR.SYS", "1"}, dir.Path(),
                          {caller.EnvFor(1), {"KERBLO_CALLER_TERM", "vt52"}});
  caller.ReleaseDoorEnd();
  ASSERT_NE(door, nullptr);
  EXPECT_EQ(door->WaitForExit(), ExitedWith(255));
  EXPECT_TRUE(door->Screen().Contains("KERBLO: Unable to open port COM1:2400,N,8,1."));
  EXPECT_TRUE(
      door->Screen().Contains("KERBLO_CALLER_TERM=\"vt52\" is none of ansi-bbs, ansi and utf8."))
      << door->Screen().Text();
  caller.ReadFor(milliseconds(100));
  EXPECT_EQ(caller.Output(), "") << "the line is not touched";
}

}  // namespace
}  // namespace kerblo::testing
