// The built kerblo-server on loopback: board callers by rlogin, players by
// telnet with their names and passwords, the nodes and the busy line, SIGTERM,
// hang-ups, and hostile peers that leave it serving everyone else.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/run_program.h"
#include "support/dialogue.h"
#include "support/door_texts.h"
#include "support/game_directory.h"
#include "support/record_fixture.h"
#include "support/scratch_dir.h"
#include "support/scripted_player.h"
#include "support/server_run.h"

namespace kerblo::testing {
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

// The slot in PlayerRecord::Stats where the games that ToTheTable starts are counted. Tests that
// sit a caller at the table and then leave expect Stats[4].Games to be exactly 1.
constexpr int kNovice = 4;

// Walks the records in file order and compares names exactly, case and tag included, so "rita@KB"
// is not found as "Rita@KB". The pointer leads into the caller's vector: keep ReadRecordFile's
// result in a named variable for as long as the record is used, since a temporary would be gone at
// the end of the statement.
const PlayerRecord* FindRecord(const std::vector<PlayerRecord>& records, const std::string& name) {
  for (const PlayerRecord& record : records) {
    if (record.UserName == name) return &record;
  }
  return nullptr;
}

// A fresh board caller is greeted at the main menu: the server still serves.
::testing::AssertionResult StillServing(ServerRun& server, const std::string& user) {
  // Any user name with a [TAG] will do, as the visit only has to get as far as the menu. It needs
  // a free node, and it counts toward the server's limit on new connections from one address.
  const auto caller = RloginCaller(server.RloginPort(), BoardHandshake(user));
  if (!caller) return ::testing::AssertionFailure() << "no connection";
  Dialogue talk(*caller);
  auto greeted = talk.WaitFor(kMainMenuPrompt, seconds(15));
  // Q at the menu ends the visit in the ordinary way. The helper does not wait for the log to say
  // so, so the node may still be taken when it returns, and a caller right after it must not count
  // on a given node number.
  if (greeted) caller->Type("q");
  return greeted;
}

// One whole board visit, checked in the order it happens: the handshake's answer, the greeting,
// the node's door file, a window message, a game, and last the player file. The name arrives as
// "[KB]rita" and is stored as "rita@KB", the tag moved behind the name.
TEST(ProgramServer, BoardCallerByRloginPlaysAtTheTableQuitsAndIsRecordedUnderTheBoardsTag) {
  GameDirectory dir;
  ServerRun server(dir);
  ASSERT_TRUE(server.Ok()) << server.Log();
  const auto caller = RloginCaller(server.RloginPort(), BoardHandshake("[KB]rita"));
  ASSERT_NE(caller, nullptr);
  Dialogue talk(*caller);
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt, seconds(15)));
  // The handshake is answered with one zero byte before anything else.
  EXPECT_EQ(caller->Output().substr(0, 1), "\0"s);
  EXPECT_TRUE(caller->Screen().Seen("Active at 38,400 on Node 1")) << caller->Screen().Text();
  EXPECT_TRUE(caller->Screen().Seen("Welcome rita@KB to Championship KERBLO!"));
  // The node's door file: a clean line on descriptor 3, the caller, an hour, ANSI, node 1.
  EXPECT_EQ(
      server.NodeDoorFile(1),
      "1\r\n3\r\n38400\r\nKerblo Server\r\n0\r\nrita@KB\r\nrita@KB\r\n10\r\n60\r\n1\r\n1\r\n");

  // A window-size message the client sends unasked is no key: Q would leave.
  talk.Mark();
  // Twelve bytes: the marker FF FF s s, then four two-byte numbers, high byte first: 25 rows, 81
  // columns, and no pixel sizes. 81 is the letter Q, so a door that took the numbers for keys
  // would leave the menu. The s suffix is needed, since a plain literal would end at its first
  // zero byte.
  caller->Type("\xff\xffss\0\x19\0Q\0\0\0\0"s);
  // Silence is what is expected here, so there is no text to wait for: the door gets a fixed 700
  // ms in which to react wrongly.
  caller->ReadFor(milliseconds(700));
  EXPECT_EQ(PlainTail(talk.SinceLastAnswer()), "") << talk.SinceLastAnswer();

  ASSERT_TRUE(ToTheTable(*caller, talk, true)) << caller->Screen().Text();
  // Leaving a game takes the key, a confirmation and a pause before the menu returns. Each answer
  // waits for its own prompt, so that no key is typed ahead into the wrong question.
  ASSERT_TRUE(talk.Answer("What do you do? [?=Help] ", "q"));
  ASSERT_TRUE(talk.Answer("(Yes/No)", "y"));
  ASSERT_TRUE(talk.Answer("[Pause]", " "));
  ASSERT_TRUE(talk.Answer(kMainMenuPrompt, "q"));
  // The door has exited once this line is in the log, so its writing to KERBLO.DAT is over.
  // Reading the file any earlier would race with the door.
  ASSERT_TRUE(server.WaitForLog("rita@KB ended: door exit code 0")) << server.Log();
  EXPECT_TRUE(caller->WaitUntil([&] { return caller->Closed(); }, seconds(5)));

  const std::vector<PlayerRecord> stored = ReadRecordFile(dir.File("KERBLO.DAT"));
  const PlayerRecord* rita = FindRecord(stored, "rita@KB");
  ASSERT_NE(rita, nullptr);
  EXPECT_EQ(rita->Stats[kNovice].Games, 1);
  EXPECT_EQ(dir.Get("KERBLO.PWD"), "");  // board callers have no password
  EXPECT_TRUE(server.Log().find("127.0.0.1 node 1 rlogin connected") != std::string::npos);
}

// Three telnet visits under one name, against the same server and files: the first claims it, the
// second gets in after one wrong password, the third is let go after three. They run one after
// another because each relies on what the first one stored.
TEST(ProgramServer, TelnetPlayerClaimsANameWithAPasswordAndMustGiveItToComeBack) {
  GameDirectory dir;
  ServerRun server(dir);
  ASSERT_TRUE(server.Ok()) << server.Log();
  {
    TelnetLogin first(server.TelnetPort());
    ASSERT_NE(first.caller, nullptr);
    // The name is tidied before it is used: outer blanks go, inner runs of blanks become one, and
    // each word gets a capital, so this is greeted and stored as "Rita Hayworth". The later visits
    // type it in other ways and must reach the same entry.
    ASSERT_TRUE(first.Name("  rITA   hAYWORTH"));
    ASSERT_TRUE(first.talk->Answer("Choose a password: ", "gilda1946\r"));
    ASSERT_TRUE(first.talk->Answer("Type the password again: ", "gilda1946\r"));
    ASSERT_TRUE(first.talk->WaitFor(kMainMenuPrompt, seconds(15)));
    EXPECT_TRUE(first.caller->Screen().Seen("Welcome Rita Hayworth to Championship KERBLO!"));
    // The door speaks telnet on the connection the server handed it.
    EXPECT_EQ(server.NodeDoorFile(1).substr(0, 6), "2\r\n3\r\n");
    first.caller->Type("q");
    ASSERT_TRUE(server.WaitForLog("Rita Hayworth ended: door exit code 0"));
  }
  const std::string passwords = dir.Get("KERBLO.PWD");
  EXPECT_TRUE(passwords.starts_with("Rita Hayworth\t$argon2id$")) << passwords;
  // The stored line must hold the hash alone: no part of "gilda1946" may be readable in the file.
  EXPECT_EQ(passwords.find("gilda"), std::string::npos);
  {
    TelnetLogin again(server.TelnetPort());
    ASSERT_TRUE(again.Name("rita hayworth"));
    // The clock starts before the wrong password is sent. The second Answer returns only after the
    // question has come back, so the time between takes in the server's whole wait of at least two
    // seconds.
    const auto asked = Clock::now();
    ASSERT_TRUE(again.talk->Answer("Enter your password: ", "gilda1945\r"));
    ASSERT_TRUE(again.talk->Answer("Enter your password: ", "gilda1946\r"));
    EXPECT_GE(Clock::now() - asked, milliseconds(2000));  // the wait after a wrong one
    EXPECT_TRUE(again.caller->Screen().Seen("Wrong password."));
    ASSERT_TRUE(again.talk->WaitFor(kMainMenuPrompt, seconds(15)));
    again.caller->Type("q");
    ASSERT_TRUE(server.WaitForLog("Rita Hayworth ended: door exit code 0"));
  }
  {
    TelnetLogin refused(server.TelnetPort());
    ASSERT_TRUE(refused.Name("Rita Hayworth"));
    // The first two wrong guesses bring the question back, and the third ends the visit. The loop
    // therefore finds its prompt three times, and what follows it is the goodbye and the close,
    // with no fourth question.
    for (const char* guess : {"a\r", "b\r", "c\r"}) {
      ASSERT_TRUE(refused.talk->Answer("Enter your password: ", guess));
    }
    EXPECT_TRUE(refused.caller->WaitUntil([&] { return refused.caller->Closed(); }, seconds(10)));
    EXPECT_TRUE(refused.caller->Screen().Seen("Wrong password three times.  Goodbye!"));
    EXPECT_FALSE(refused.caller->Screen().Seen("MAIN MENU"));
  }
  // One record for all three visits: the other spelling did not make a second player, and the
  // refused caller did not reach the door to make one.
  EXPECT_EQ(ReadRecordFile(dir.File("KERBLO.DAT")).size(), 1u);
}

// An rlogin caller refused for its name: closed without a byte, the reason logged.
::testing::AssertionResult RefusedByName(ServerRun& server, const std::string& user,
                                         const std::string& why) {
  // Checks three things in turn: the server closes the connection, it has sent nothing, and the
  // log gives the reason. The reason is matched as the text right after "rlogin name refused: ",
  // so why must be the server's own wording.
  const auto caller = RloginCaller(server.RloginPort(), BoardHandshake(user));
  if (!caller) return ::testing::AssertionFailure() << "no connection";
  if (!caller->WaitUntil([&] { return caller->Closed(); }, seconds(10))) {
    return ::testing::AssertionFailure() << user << ": still connected";
  }
  // Looked at only after the close, when no more output can come. Checked earlier, an empty output
  // could just mean that the server had not answered yet.
  if (!caller->Output().empty()) {
    return ::testing::AssertionFailure() << user << ": the server answered " << caller->Output();
  }
  return server.WaitForLog("rlogin name refused: " + why);
}

// An rlogin caller who reaches the door under name, and leaves at once.
::testing::AssertionResult AtTheDoorAs(ServerRun& server, const std::string& user,
                                       const std::string& name) {
  const auto caller = RloginCaller(server.RloginPort(), BoardHandshake(user));
  if (!caller) return ::testing::AssertionFailure() << "no connection";
  Dialogue talk(*caller);
  // A failed wait is handed straight back with its own message, so the calling EXPECT_TRUE shows
  // what was on the screen instead of a bare false.
  if (auto r = talk.WaitFor(kMainMenuPrompt, seconds(15)); !r) return r;
  if (!caller->Screen().Seen("Welcome " + name + " to Championship KERBLO!")) {
    return ::testing::AssertionFailure() << user << " is not " << name << ":\n"
                                         << caller->Screen().Text();
  }
  caller->Type("q");
  // The blank in front pins the start of the name, since the log puts it after the node number, as
  // in "node 1 rita@KB ended". Without it, a longer name with the same ending would match too.
  return server.WaitForLog(" " + name + " ended: door exit code 0");
}

// Telnet names are bare and board names carry "@TAG", and this difference is what keeps the two
// kinds of player apart in one KERBLO.DAT. The test tries to cross over from both sides, then
// starts a second server on the same files with a default tag for boards that send none.
TEST(ProgramServer, NoCallerPlaysUnderANameThatCameTheOtherWay) {
  GameDirectory dir;
  {
    ServerRun server(dir);
    ASSERT_TRUE(server.Ok()) << server.Log();
    TelnetLogin zelda(server.TelnetPort());
    ASSERT_TRUE(zelda.Claim("zelda fitzgerald", "gatsby25"));
    ASSERT_TRUE(server.WaitForLog("Zelda Fitzgerald ended: door exit code 0"));

    // rlogin never reaches the telnet player's record: a bare name is refused.
    EXPECT_TRUE(RefusedByName(server, "Zelda Fitzgerald", "no [TAG] before the name"));
    EXPECT_TRUE(RefusedByName(server, "[KB]", "an empty name"));
    EXPECT_TRUE(RefusedByName(server, "[]Frank", "an empty tag"));
    // A name is judged after its control bytes and escape sequences are taken out. Here the
    // clear-screen sequence, the bell and the blank all go, so nothing is left behind the tag and
    // the reason is the same as for a bare "[KB]".
    EXPECT_TRUE(RefusedByName(server, "[KB] \x1b[2J\x07", "an empty name"));
    // A long name is cut in its name part; the tag stays.
    EXPECT_TRUE(AtTheDoorAs(server, "[K]" + std::string(29, 'a'), std::string(28, 'a') + "@K"));
    // Colour sequences are dropped whole, not just their ESC byte: "ri", "ta" and nothing of
    // "[31m" or "[0m" remain, which makes this the same player as "[KB]rita" further down.
    EXPECT_TRUE(AtTheDoorAs(server, "[KB]ri\x1b[31mta\x1b[0m", "rita@KB"));

    // Nor does telnet reach a board caller's record.
    TelnetLogin borrower(server.TelnetPort());
    ASSERT_NE(borrower.caller, nullptr);
    ASSERT_TRUE(borrower.talk->Answer("Enter your name: ", "rita@KB\r"));
    // The name question returns in the same visit: a refused telnet name costs the caller another
    // try, not the connection.
    ASSERT_TRUE(borrower.talk->WaitFor("Enter your name: "));
    EXPECT_TRUE(
        borrower.caller->Screen().Seen("A name with @ belongs to a player of another board."));
    EXPECT_FALSE(borrower.caller->Screen().Seen("Choose a password"));
    EXPECT_FALSE(borrower.caller->Screen().Seen("Enter your password"));
  }
  {
    // A board that sends bare names: they get its tag, never the telnet player's record.
    std::filesystem::remove(dir.File("server.log"));
    ServerRun server(dir, {"--rlogin-tag", "BBS"});
    ASSERT_TRUE(server.Ok()) << server.Log();
    EXPECT_TRUE(AtTheDoorAs(server, "Zelda Fitzgerald", "Zelda Fitzgerald@BBS"));
    // The default tag is for bare names only. A caller who brings a tag keeps it, so this is
    // rita@KB and not rita@BBS.
    EXPECT_TRUE(AtTheDoorAs(server, "[KB]rita", "rita@KB"));
  }
  const std::vector<PlayerRecord> stored = ReadRecordFile(dir.File("KERBLO.DAT"));
  EXPECT_NE(FindRecord(stored, "Zelda Fitzgerald"), nullptr);
  EXPECT_NE(FindRecord(stored, "Zelda Fitzgerald@BBS"), nullptr);
  EXPECT_EQ(FindRecord(stored, "Zelda Fitzgerald@"), nullptr);
  // Four players from both servers: Zelda Fitzgerald, the 28 letters with @K, rita@KB, and Zelda
  // Fitzgerald@BBS. The second visit as rita@KB found the record of the first, and the refused
  // names left none.
  EXPECT_EQ(stored.size(), 4u);
}

// Sends filler to the caller's connection every 300 ms until the server closes
// it (true) or 15 s have passed.
bool ClosedWhileSending(SocketCaller& caller, const std::string& filler) {
  // The 15 seconds only bound a failing run. The limits under test are 1 and 2 seconds, so a
  // server that keeps to them closes long before.
  const auto give_up = Clock::now() + seconds(15);
  while (Clock::now() < give_up) {
    if (!caller.Closed()) caller.Type(filler);
    // This wait is also the pause between two fillers. At 300 ms about three of them fall within
    // an idle limit of 1000 ms, so a filler that counted as a key would keep the caller there and
    // the idle case would fail.
    if (caller.WaitUntil([&] { return caller.Closed(); }, milliseconds(300))) return true;
  }
  return false;
}

TEST(ProgramServer, OnlyKeysTypedIntoTheAnswerKeepACallerAtTheQuestions) {
  // One limit shortened at a time (from a minute without a key, two minutes in
  // all), so that the other cannot end the case first however slow the run.
  const std::vector<std::string> idle = {"--test-question-idle-ms", "1000"};
  const std::vector<std::string> overall = {"--test-questions-ms", "2000"};
  struct Case {
    const char* what;
    std::string filler;
    std::vector<std::string> limits;
    const char* logged;
  };
  // The first three fillers put nothing into the answer, so the idle limit runs out in spite of
  // them. The letter and its Backspace are real keys that leave the answer empty: they keep the
  // idle limit from ending the visit, and only the limit on the whole time does. The s suffix
  // keeps the zero bytes inside the window size.
  for (const Case& c : std::initializer_list<Case>{
           {"IAC NOP", "\xff\xf1"s, idle, "idle at the questions"},
           {"a window size", "\xff\xfa\x1f\x00\x50\x00\x19\xff\xf0"s, idle,
            "idle at the questions"},
           {"an arrow key", "\x1b[A"s, idle, "idle at the questions"},
           {"a letter and a Backspace", "x\b"s, overall, "too long at the questions"}}) {
    // The limits are command-line options, so each case needs a server of its own, and a fresh
    // directory keeps one case's log lines out of the next.
    GameDirectory dir;
    ServerRun server(dir, c.limits);
    ASSERT_TRUE(server.Ok()) << server.Log();
    TelnetLogin visit(server.TelnetPort());
    ASSERT_NE(visit.caller, nullptr);
    ASSERT_TRUE(visit.talk->WaitFor("Enter your name: ")) << c.what;
    EXPECT_TRUE(ClosedWhileSending(*visit.caller, c.filler)) << c.what;
    EXPECT_TRUE(server.WaitForLog(std::string("ended: left before the door: ") + c.logged))
        << c.what;
  }
}

TEST(ProgramServer, ALineOver64KiBAtTheQuestionsIsLoggedAsSuch) {
  GameDirectory dir;
  ServerRun server(dir);
  ASSERT_TRUE(server.Ok()) << server.Log();
  TelnetLogin visit(server.TelnetPort());
  ASSERT_NE(visit.caller, nullptr);
  ASSERT_TRUE(visit.talk->WaitFor("Enter your name: "));
  // 70 KiB is 71680 bytes against a limit of 65536, and no Return is among them, so the server is
  // still gathering one unfinished line when the limit is passed.
  visit.caller->Type(std::string(std::size_t{70} * 1024, 'z'));
  EXPECT_TRUE(visit.caller->WaitUntil([&] { return visit.caller->Closed(); }, seconds(10)));
  EXPECT_TRUE(
      server.WaitForLog("ended: left before the door: sent more than 64 KiB at the questions"));
  // The server is the one that closes here, and the log must not put the end down to the caller
  // hanging up.
  EXPECT_EQ(server.Log().find("hung up"), std::string::npos) << server.Log();
}

TEST(ProgramServer, TelnetTerminalTypeChoosesUtf8ForTodaysTerminals) {
  GameDirectory dir;
  ServerRun server(dir);
  ASSERT_TRUE(server.Ok());
  TelnetLogin visit(server.TelnetPort());
  // Waiting for three commands is what makes the index 2 below valid. It has to be an ASSERT,
  // because going on with fewer would read past the end of the list.
  ASSERT_TRUE(visit.caller->WaitUntil(
      [&] { return !visit.caller->Commands().empty() && visit.caller->Commands().size() >= 3; },
      seconds(5)));
  EXPECT_EQ(visit.caller->Commands()[2], "\xff\xfd\x18");  // DO TERMINAL-TYPE
  visit.caller->Type("\xff\xfb\x18");                      // WILL
  // SB TERMINAL-TYPE SEND
  ASSERT_TRUE(visit.caller->WaitForOutput("\xff\xfa\x18\x01\xff\xf0", seconds(5)));
  // The client's answer: SB TERMINAL-TYPE IS, the name, then IAC SE. IS is a zero byte, so without
  // the s suffix the literal would stop right before the name.
  visit.caller->Type("\xff\xfa\x18\0xterm-256color\xff\xf0"s);
  // The name question was asked before the request went out: typed at once.
  visit.caller->Type("Ada\r");
  ASSERT_TRUE(visit.talk->Answer("(Yes/No)", "y"));
  ASSERT_TRUE(visit.talk->Answer("Choose a password: ", "analytical\r"));
  ASSERT_TRUE(visit.talk->Answer("Type the password again: ", "analytical\r"));
  ASSERT_TRUE(visit.caller->WaitForOutput("MAIN MENU", seconds(15)));
  // The menu's double lines come as UTF-8 (U+2550), not as the CP437 byte 205.
  EXPECT_NE(visit.caller->Data().find("\xe2\x95\x90"), std::string::npos);
  // Both halves matter: the UTF-8 form is there, and byte 205 is not, so no part of the output was
  // left in code page 437.
  EXPECT_EQ(visit.caller->Data().find('\xcd'), std::string::npos);
}

TEST(ProgramServer, ATelnetClientThatRefusesTheTerminalTypeTypesItsNameAsAtTheDoor) {
  GameDirectory dir;
  ServerRun server(dir);
  ASSERT_TRUE(server.Ok()) << server.Log();
  TelnetLogin visit(server.TelnetPort());
  ASSERT_NE(visit.caller, nullptr);
  // The name question has to come without any answer about the terminal type, because the refusal
  // is sent only after it.
  ASSERT_TRUE(visit.talk->WaitFor("Enter your name: "));
  visit.caller->Type("\xff\xfc\x18");  // WONT TERMINAL-TYPE
  // Cursor keys, DEL, and ESC with a letter after it (Alt+a), as the door's
  // own prompts would take them: the name is Rita.
  visit.caller->Type(
      "ri\x1b[A\x1bODtx\x7f\x1b"
      "a\r");
  ASSERT_TRUE(visit.talk->Answer("(Yes/No)", "y"));
  // Traced through: "ri", two cursor keys that add nothing, "t", an "x" that DEL takes back, and
  // Alt+a, which is dropped whole. The line shows "rita" as typed, and the capital comes only in
  // the question that repeats the name.
  EXPECT_TRUE(visit.caller->Screen().Seen("Enter your name: rita\n"));
  EXPECT_TRUE(visit.caller->Screen().Seen("Rita, is that correct? (Yes/No)"));
  ASSERT_TRUE(visit.talk->Answer("Choose a password: ", "gilda1946\r"));
  ASSERT_TRUE(visit.talk->Answer("Type the password again: ", "gilda1946\r"));
  ASSERT_TRUE(visit.talk->WaitFor(kMainMenuPrompt, seconds(15)));
  // No terminal type: the menu's double lines come as code page 437.
  EXPECT_NE(visit.caller->Data().find('\xcd'), std::string::npos);
  EXPECT_EQ(visit.caller->Data().find("\xe2\x95\x90"), std::string::npos);
  // The refusal asked nothing more of the client: no request for the type.
  EXPECT_EQ(visit.caller->Output().find("\xff\xfa\x18"), std::string::npos);
  visit.caller->Type("q");
  EXPECT_TRUE(server.WaitForLog("Rita ended: door exit code 0"));
}

TEST(ProgramServer, TheCallerAfterTheLastNodeGetsTheBusyLine) {
  GameDirectory dir;
  ServerRun server(dir, {"--nodes", "2"});
  ASSERT_TRUE(server.Ok());
  std::vector<std::unique_ptr<SocketCaller>> callers;
  for (const char* user : {"[KB]ann", "[KB]bob"}) {
    callers.push_back(RloginCaller(server.RloginPort(), BoardHandshake(user)));
    // The next caller connects only when this one is at the menu. That fixes the order of the
    // nodes: ann has node 1 and bob node 2, which the checks below rely on.
    ASSERT_TRUE(callers.back()->WaitForOutput(kMainMenuPrompt, seconds(15)));
  }
  EXPECT_TRUE(callers[1]->Screen().Seen("on Node 2"));
  const auto busy = TelnetCaller(server.TelnetPort());
  ASSERT_TRUE(busy->WaitUntil([&] { return busy->Closed(); }, seconds(5)));
  // The busy line is compared with everything received, so the caller gets no telnet command and
  // no question before it.
  EXPECT_EQ(busy->Output(), "All 2 nodes are busy.  Please call back later.\r\n");
  // A node given back is the next caller's.
  callers[0]->Type("q");
  // Node 1 is free only once ann's visit has ended in the log. Calling sooner could still meet the
  // busy line.
  ASSERT_TRUE(server.WaitForLog("ann@KB ended"));
  const auto next = RloginCaller(server.RloginPort(), BoardHandshake("[KB]cy"));
  ASSERT_TRUE(next->WaitForOutput(kMainMenuPrompt, seconds(15)));
  EXPECT_TRUE(next->Screen().Seen("on Node 1"));
}

TEST(ProgramServer, SigtermEndsEveryVisitAtTheTableWithItsGameRecorded) {
  GameDirectory dir;
  ServerRun server(dir);
  ASSERT_TRUE(server.Ok());
  std::vector<std::unique_ptr<SocketCaller>> callers;
  std::vector<std::unique_ptr<Dialogue>> talks;
  for (const char* user : {"[KB]ann", "[KB]bob", "[KB]cy"}) {
    callers.push_back(RloginCaller(server.RloginPort(), BoardHandshake(user)));
    talks.push_back(std::make_unique<Dialogue>(*callers.back()));
  }
  for (std::size_t i = 0; i < callers.size(); ++i) {
    // All three must be at the table before the signal goes out, since a visit still at the menu
    // would have no game to record.
    ASSERT_TRUE(ToTheTable(*callers[i], *talks[i])) << callers[i]->Screen().Text();
  }
  server.Session().SendSignal(SIGTERM);
  // An exit code of 0 within 12 seconds means an orderly stop. The player file is read only after
  // this, when the server has finished with its visits.
  EXPECT_EQ(server.Session().WaitForExit(seconds(12)), ExitedWith(0));
  for (const auto& caller : callers) {
    EXPECT_TRUE(caller->WaitUntil([&] { return caller->Closed(); }, seconds(2)));
  }
  const std::vector<PlayerRecord> stored = ReadRecordFile(dir.File("KERBLO.DAT"));
  for (const char* name : {"ann@KB", "bob@KB", "cy@KB"}) {
    const PlayerRecord* record = FindRecord(stored, name);
    ASSERT_NE(record, nullptr) << name;
    // The games were cut short by the signal, yet each must count as one game played, not as none.
    EXPECT_EQ(record->Stats[kNovice].Games, 1) << name;
  }
  EXPECT_NE(server.Log().find("stopped"), std::string::npos) << server.Log();
}

TEST(ProgramServer, ACallerWhoDropsTheConnectionEndsTheDoorWithinASecond) {
  GameDirectory dir;
  ServerRun server(dir);
  ASSERT_TRUE(server.Ok());
  struct Case {
    bool telnet;
    const char* logged;
  };
  for (const Case& c : {Case{false, "dee@KB ended: door exit code 0"},
                        Case{true, "Dee Telnet ended: door exit code 0"}}) {
    std::unique_ptr<SocketCaller> caller;
    if (c.telnet) {
      TelnetLogin visit(server.TelnetPort());
      ASSERT_TRUE(visit.Name("dee telnet"));
      ASSERT_TRUE(visit.talk->Answer("Choose a password: ", "dee-pass\r"));
      ASSERT_TRUE(visit.talk->Answer("Type the password again: ", "dee-pass\r"));
      // The connection is moved out of the TelnetLogin so that it outlives this block. Left
      // inside, it would go with visit at the closing brace, before the hang-up that is to be
      // timed.
      caller = std::move(visit.caller);
    } else {
      caller = RloginCaller(server.RloginPort(), BoardHandshake("[KB]dee"));
    }
    ASSERT_TRUE(caller->WaitForOutput(kMainMenuPrompt, seconds(15)));
    const auto dropped = Clock::now();
    caller->HangUp();
    // The wait allows five seconds although the limit is one, so that a slow door fails below with
    // its measured time and not here with a bare timeout.
    ASSERT_TRUE(server.WaitForLog(c.logged, seconds(5)));
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - dropped);
    EXPECT_LT(took.count(), 1000) << "the door took " << took.count() << " ms to end";
  }
}

TEST(ProgramServer, HostilePeersLeaveTheServerServingOthers) {
  GameDirectory dir;
  ServerRun server(dir);
  ASSERT_TRUE(server.Ok());

  struct Hostile {
    const char* what;
    std::string bytes;
    const char* logged;
  };
  const std::string megabyte(std::size_t{1024} * 1024, 'A');
  for (const Hostile& h : std::initializer_list<Hostile>{
           {"a handshake cut off", "\0board\0[KB]ri"s, "rlogin handshake cut off"},
           {"1 MB with no zero byte", megabyte, "not an rlogin handshake"},
           {"a name of control bytes and 255s", "\0\x01\x02\0\xff\xff\x1b\x07\xff\0ansi\0"s,
            "rlogin name refused: no [TAG] before the name"}}) {
    const int fd = ConnectLoopback(server.RloginPort());
    ASSERT_GE(fd, 0);
    (void)send(fd, h.bytes.data(), h.bytes.size(), MSG_NOSIGNAL);
    // Closing only the sending side shows the server that the handshake ends in the middle, while
    // the receiving side stays open for the recv below. The other two cases must be turned down on
    // their bytes alone, with the connection still open for sending.
    if (std::string(h.what) == "a handshake cut off") shutdown(fd, SHUT_WR);
    EXPECT_TRUE(server.WaitForLog(h.logged)) << h.what;
    char byte = 0;
    // The call blocks until the server answers or closes. Both 0 (an orderly close) and -1 (a
    // reset, which can follow when unread bytes are thrown away) mean that no byte came back.
    EXPECT_LE(recv(fd, &byte, 1, 0), 0) << h.what << ": the server answered";
    close(fd);
    EXPECT_TRUE(StillServing(server, "[KB]after")) << h.what;
  }

  // A flood from one address: those beyond its limits are closed at once.
  std::vector<int> flood;
  for (int i = 0; i < 40; ++i) flood.push_back(ConnectLoopback(server.TelnetPort()));
  EXPECT_TRUE(server.WaitForLog("refused: more than 10 new connections a second"));
  int served = 0;
  for (const int fd : flood) {
    char buffer[256];
    // A refused connection yields 0 or -1 here, while one that was let in yields the server's
    // first bytes. Counting only positive results therefore counts the callers who were served.
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    served += got > 0 ? 1 : 0;
    close(fd);
  }
  EXPECT_LE(served, 4);
  // The connections just closed include the served ones, and the log shows that the server has
  // noticed at least one of them go.
  ASSERT_TRUE(server.WaitForLog("ended: left before the door"));

  // A caller who never reads: its door fills the connection and waits alone.
  std::this_thread::sleep_for(milliseconds(1100));  // past the flood's second
  const int deaf = ConnectLoopback(server.RloginPort());
  const std::string handshake = BoardHandshake("[KB]deaf");
  ASSERT_EQ(send(deaf, handshake.data(), handshake.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(handshake.size()));
  ASSERT_TRUE(server.WaitForLog("deaf@KB at the door"));
  // Keys that make the door draw, on a connection nobody reads. MSG_DONTWAIT keeps the test itself
  // from blocking once the buffers are full, and the results are ignored because a send that fails
  // then is part of the case.
  for (int i = 0; i < 200; ++i) (void)send(deaf, "h?", 2, MSG_NOSIGNAL | MSG_DONTWAIT);
  EXPECT_TRUE(StillServing(server, "[KB]other"));
  close(deaf);
}

TEST(ProgramServer, RloginFromAPeerOutsideTheAllowedRangesIsClosedWithoutAByte) {
  GameDirectory dir;
  ServerRun server(dir, {"--rlogin-allow", "::1/128"});
  ASSERT_TRUE(server.Ok());
  const auto outsider = RloginCaller(server.RloginPort(), BoardHandshake("[KB]mallory"));
  ASSERT_TRUE(outsider->WaitUntil([&] { return outsider->Closed(); }, seconds(5)));
  EXPECT_EQ(outsider->Output(), "");
  EXPECT_TRUE(server.WaitForLog("127.0.0.1 rlogin refused: not in --rlogin-allow"));
  // Telnet callers are asked who they are, so any address may call.
  TelnetLogin visit(server.TelnetPort());
  EXPECT_TRUE(visit.talk->WaitFor("Enter your name: "));
}

TEST(ProgramServer, TheInstalledServiceVerifiesUnderAnyPrefix) {
  if (!std::filesystem::exists("/usr/bin/systemd-analyze"))
    GTEST_SKIP() << "no systemd-analyze here";
  ScratchDir prefix;
  const ProgramOutcome installed = RunProgram(
      KERBLO_CMAKE, {"--install", KERBLO_BINARY_DIR, "--prefix", prefix.Path().string()});
  // Without a successful install there is no unit file to read, so nothing after this would mean
  // anything.
  ASSERT_EQ(installed.exit_code, 0) << "cmake --install into " << prefix.Path();
  const std::string unit = prefix.File("lib/systemd/system/kerblo-server.service");
  std::ifstream in(unit);
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function named text.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Documentation=file:" + prefix.File("share/man/man6/kerblo-server.6.gz")),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("web callers"), std::string::npos) << text;
  const ProgramOutcome verified = RunProgram("/usr/bin/systemd-analyze", {"verify", unit});
  EXPECT_EQ(verified.exit_code, 0) << "systemd-analyze verify " << unit;
}

TEST(ProgramServer, AGameDirectoryThatIsNotThereIsAnErrorOfOneLine) {
  GameDirectory dir;
  const std::string missing = dir.File("missing");
  PtySession::Options options;
  options.program = KERBLO_SERVER_PROGRAM;
  options.args = {"--dir", missing, "--kerblo", dir.Kerblo(), "--telnet", "127.0.0.1:0"};
  std::string error;
  const auto server = PtySession::Start(options, &error);
  ASSERT_NE(server, nullptr) << error;
  // Exit code 2 for a start with a bad directory, where an orderly stop by SIGTERM gives 0.
  EXPECT_EQ(server->WaitForExit(seconds(10)), ExitedWith(2));
  // The process may end before all its output has been taken from the terminal, so the rest is
  // read before the comparison.
  server->ReadFor(milliseconds(100));
  // The whole output is compared, which is what proves there is a single line. It ends in \r\n
  // because the server writes to a pseudo-terminal, which turns each line feed into that pair.
  EXPECT_EQ(server->Output(), "game directory " + missing +
                                  " does not exist; create it (the service's StateDirectory "
                                  "does)\r\n");
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(ProgramServer, AGameDirectoryWithoutTheHelpTextIsOneWarningInTheLog) {
  GameDirectory dir;
  {
    ServerRun server(dir);
    ASSERT_TRUE(server.Ok()) << server.Log();
    // The same directory with the help text gives no warning, so the one found below can only come
    // from the file's removal.
    EXPECT_EQ(server.Log().find("warning"), std::string::npos) << server.Log();
  }
  std::filesystem::remove(dir.File("how2play.doc"));
  // The old log has to go before the next server starts, or the second ServerRun could take the
  // first one's lines for its own.
  std::filesystem::remove(dir.File("server.log"));
  ServerRun server(dir);
  ASSERT_TRUE(server.Ok()) << server.Log();
  const std::string log = server.Log();
  const std::string warning = "warning: no how2play.doc in " + dir.Path().string();
  ASSERT_NE(log.find(warning), std::string::npos) << log;
  // The search starts one character after the first warning begins, so it skips that one and finds
  // any second one.
  EXPECT_EQ(log.find("warning", log.find(warning) + 1), std::string::npos) << log;
}

TEST(ProgramServer, TheIpv6AnyAddressTakesIpv4CallersUnlessToldNotTo) {
  for (const bool ipv6_only : {false, true}) {
    GameDirectory dir;
    std::vector<std::string> args = {"--telnet", "[::]:0"};
    if (ipv6_only) args.push_back("--ipv6-only");
    ServerRun server(dir, args);
    ASSERT_TRUE(server.Ok()) << server.Log();
    std::smatch found;
    // The log is kept in a variable because the match points into it: found[1] is read later and
    // needs the text to be still there.
    const std::string log = server.Log();
    ASSERT_TRUE(std::regex_search(log, found, std::regex(R"(telnet callers on \[::\]:([0-9]+))")))
        << log;
    const int port = std::stoi(found[1]);
    // This connection is opened first and kept, so it holds node 1. The IPv4 caller after it is
    // therefore logged on node 2.
    const int v6 = ConnectLoopback6(port);
    EXPECT_GE(v6, 0);
    const int v4 = ConnectLoopback(port);
    if (ipv6_only) {
      // With --ipv6-only nothing listens on that port for IPv4, so the connect itself fails and
      // returns a negative descriptor.
      EXPECT_LT(v4, 0);
    } else {
      ASSERT_GE(v4, 0);
      // Logged as the IPv4 caller it is.
      EXPECT_TRUE(server.WaitForLog("127.0.0.1 node 2 telnet connected")) << server.Log();
    }
    if (v4 >= 0) close(v4);
    if (v6 >= 0) close(v6);
  }
}

}  // namespace
}  // namespace kerblo::testing

namespace kerblo::testing {
namespace {

// Three states of one settings file under one running server: one node, then two nodes and 30
// minutes, then a line that cannot be read. ann stays connected throughout, so a second caller
// gets in only if the new node count has really taken effect.
TEST(ProgramServer, SighupReadsTheSettingsFileAgain) {
  GameDirectory dir;
  dir.Put("kerblo-server.conf", "# one node for now\nnodes = 1\n");
  ServerRun server(dir, {"--config", dir.File("kerblo-server.conf")});
  ASSERT_TRUE(server.Ok()) << server.Log();
  const auto first = RloginCaller(server.RloginPort(), BoardHandshake("[KB]ann"));
  ASSERT_TRUE(first->WaitForOutput(kMainMenuPrompt, seconds(15)));
  const auto busy = RloginCaller(server.RloginPort(), BoardHandshake("[KB]bob"));
  ASSERT_TRUE(busy->WaitUntil([&] { return busy->Closed(); }, seconds(5)));
  EXPECT_EQ(busy->Output(), "All 1 nodes are busy.  Please call back later.\r\n");

  dir.Put("kerblo-server.conf", "nodes = 2\nminutes = 30\n");
  server.Session().SendSignal(SIGHUP);
  // A signal returns to its sender before it is acted on. Waiting for this line makes sure that
  // bob is judged by the new settings.
  ASSERT_TRUE(server.WaitForLog("SIGHUP: settings read again"));
  const auto second = RloginCaller(server.RloginPort(), BoardHandshake("[KB]bob"));
  ASSERT_TRUE(second->WaitForOutput(kMainMenuPrompt, seconds(15)));
  EXPECT_TRUE(second->Screen().Seen("on Node 2"));
  // In the door file of node 2 the minutes are now 30, where a server with its default settings
  // writes 60. The 1 and the 2 after them are ANSI and the node.
  EXPECT_NE(server.NodeDoorFile(2).find("\r\n30\r\n1\r\n2\r\n"), std::string::npos);

  // A file that no longer reads keeps the settings in force.
  dir.Put("kerblo-server.conf", "nodes = none\n");
  server.Session().SendSignal(SIGHUP);
  EXPECT_TRUE(server.WaitForLog("SIGHUP: settings kept: "));
}

TEST(ProgramServer, ListensOnIpv6LoopbackAndTrustsItForRloginByDefault) {
  GameDirectory dir;
  ServerRun server(dir, {"--rlogin", "[::1]:0"});
  ASSERT_TRUE(server.Ok());
  std::smatch found;
  const std::string log = server.Log();
  ASSERT_TRUE(std::regex_search(log, found, std::regex(R"(rlogin callers on \[::1\]:([0-9]+))")))
      << log;
  // RloginCaller connects over IPv4, so this connection is made by hand and then given to a
  // SocketCaller, which sends the handshake and reads the answers. No --rlogin-allow is given:
  // getting in shows that the default takes ::1.
  const int fd = ConnectLoopback6(std::stoi(found[1]));
  ASSERT_GE(fd, 0);
  SocketCaller caller({}, nullptr);
  caller.Adopt(fd);
  caller.Type(BoardHandshake("[V6]ada"));
  ASSERT_TRUE(caller.WaitForOutput(kMainMenuPrompt, seconds(15)));
  EXPECT_TRUE(server.WaitForLog("::1 node 1 ada@V6 at the door"));
}

}  // namespace
}  // namespace kerblo::testing

namespace kerblo::testing {
namespace {

namespace fs = std::filesystem;

// The descriptors of every kerblo running in dir: number and what it names.
std::vector<std::map<int, std::string>> DoorDescriptors(const fs::path& dir) {
  // Walks /proc for processes whose program is named kerblo and whose working directory is dir,
  // which leaves out the doors of other tests running at the same time. The result follows the
  // order of /proc, so callers must not take the first entry for the first door.
  std::vector<std::map<int, std::string>> doors;
  for (const auto& process : fs::directory_iterator("/proc")) {
    std::error_code error;
    const std::string name = process.path().filename().string();
    // Only the entries made up of digits alone are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end, or belong to another user, between the listing and this look. The
    // error_code form then gives an empty path, which matches neither test, so the process is
    // skipped without an exception. canonical is needed because the cwd link names the real path,
    // with links resolved.
    if (fs::read_symlink(process.path() / "exe", error).filename() != "kerblo" ||
        fs::read_symlink(process.path() / "cwd", error) != fs::canonical(dir)) {
      continue;
    }
    std::map<int, std::string> fds;
    // Each descriptor is a link named by its number. A directory that cannot be opened yields no
    // entries, and a descriptor closed in the meantime yields an empty target.
    for (const auto& fd : fs::directory_iterator(process.path() / "fd", error)) {
      fds[std::stoi(fd.path().filename().string())] = fs::read_symlink(fd.path(), error).string();
    }
    doors.push_back(fds);
  }
  return doors;
}

TEST(ProgramServer, ADoorGetsItsLineOnDescriptor3AndNoOtherOfTheServers) {
  GameDirectory dir;
  ServerRun server(dir);
  ASSERT_TRUE(server.Ok());
  const auto board = RloginCaller(server.RloginPort(), BoardHandshake("[KB]ann"));
  ASSERT_TRUE(board->WaitForOutput(kMainMenuPrompt, seconds(15)));
  TelnetLogin player(server.TelnetPort());
  ASSERT_TRUE(player.Name("bea"));
  ASSERT_TRUE(player.talk->Answer("Choose a password: ", "bea-pass\r"));
  ASSERT_TRUE(player.talk->Answer("Type the password again: ", "bea-pass\r"));
  ASSERT_TRUE(player.talk->WaitFor(kMainMenuPrompt, seconds(15)));

  // Both callers are at their menus, one by rlogin and one by telnet, so both doors are running
  // and have had their descriptors set up.
  const auto doors = DoorDescriptors(dir.Path());
  ASSERT_EQ(doors.size(), 2u);
  for (const auto& fds : doors) {
    for (int standard = 0; standard <= 2; ++standard) EXPECT_EQ(fds.at(standard), "/dev/null");
    for (const auto& [fd, target] : fds) {
      // The only socket is the line: no listener, no other caller's connection.
      if (target.starts_with("socket:")) {
        EXPECT_EQ(fd, 3) << target;
      }
    }
    // Checked first and fatally, since at(3) would throw if the descriptor were missing.
    ASSERT_TRUE(fds.contains(3));
    EXPECT_TRUE(fds.at(3).starts_with("socket:"));
  }
}

// A door that is gone by the time a caller comes is a visit that ended before
// its door, not a door that ran and failed: the log says so, and the caller's
// connection is closed.
TEST(ProgramServer, ADoorThatCannotBeStartedIsLoggedAsSuch) {
  GameDirectory dir;
  dir.Put("door", "#!/bin/sh\nexit 0\n");
  std::filesystem::permissions(dir.File("door"), std::filesystem::perms::owner_all);
  ServerRun server(dir, {"--kerblo", dir.File("door")});
  ASSERT_TRUE(server.Ok()) << server.Log();
  // The door goes only after the server is serving, so the start meets a program that is there and
  // the failure falls to the visit.
  std::filesystem::remove(dir.File("door"));
  const auto board = RloginCaller(server.RloginPort(), BoardHandshake("[KB]ann"));
  ASSERT_NE(board, nullptr);
  EXPECT_TRUE(server.WaitForLog(
      "127.0.0.1 node 1 ann@KB ended: left before the door: the door could not be started\n"))
      << server.Log();
  EXPECT_TRUE(board->WaitUntil([&] { return board->Closed(); }, seconds(10)));
}

}  // namespace
}  // namespace kerblo::testing
