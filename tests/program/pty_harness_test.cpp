// The pty and libvterm harness itself, driven with /bin/sh and printf so that its
// readings can be trusted when the door's own tests rely on them.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/pty_session.h"
#include "support/scratch_dir.h"
#include "support/scripted_player.h"
#include "support/vterm_screen.h"
#include "terminal/cp437.h"

namespace kerblo::testing {
namespace {

// Checks the test harness from the inside out. Fixed byte strings go straight into a VtermScreen
// first; then short shell scripts run in a PtySession, which feeds such a screen; then a
// CallerLine joins as a second terminal line; last, a script plays the door for a ScriptedPlayer.
// StartShell records a failure and returns null when the session does not start, so its callers
// assert on the pointer before using it.
std::unique_ptr<PtySession> StartShell(const std::string& script,
                                       std::vector<std::pair<std::string, std::string>> env = {},
                                       std::string directory = {}) {
  PtySession::Options options;
  options.program = "/bin/sh";
  options.args = {"-c", script};
  options.env = std::move(env);
  options.working_directory = std::move(directory);
  std::string error;
  auto session = PtySession::Start(options, &error);
  EXPECT_NE(session, nullptr) << error;
  return session;
}

TEST(VtermScreen, ReadsTextColoursAndCursorBack) {
  VtermScreen screen;
  // PC light cyan (bold cyan), then blue on red, then plain; "\n\r" line ends.
  screen.FeedUtf8("\x1b[1;36mHi\x1b[0;34;41m there\x1b[0m\n\rnext");
  EXPECT_EQ(screen.RowText(1), "Hi there");
  EXPECT_EQ(screen.RowText(2), "next");
  EXPECT_EQ(screen.CursorRow(), 2);
  EXPECT_EQ(screen.CursorColumn(), 5);

  const ScreenCell h = screen.CellAt(1, 1);
  EXPECT_EQ(h.glyph, "H");
  EXPECT_EQ(h.foreground, 6);
  EXPECT_TRUE(h.bold);
  // ANSI and PC numbers swap red and blue. Cyan is 6 (binary 110) in ANSI and 3 (011) on the PC,
  // and bold adds 8, which gives 11.
  EXPECT_EQ(h.PcForeground(), 11);

  const ScreenCell t = screen.CellAt(4, 1);
  // The t is in column 4, after "Hi" and a blank. The 0 in its sequence drops the bold, so ANSI
  // blue 4 becomes plain PC blue 1 and not 9.
  EXPECT_EQ(t.PcForeground(), 1);
  EXPECT_EQ(t.PcBackground(), 4);
  EXPECT_FALSE(t.bold);

  const ScreenCell n = screen.CellAt(1, 2);
  // -1 stands for the terminal's default colour, which the PC view reads as light grey 7 on black
  // 0.
  EXPECT_EQ(n.foreground, -1);
  EXPECT_EQ(n.PcForeground(), 7);
  EXPECT_EQ(n.PcBackground(), 0);
  EXPECT_EQ(screen.FindRow("next"), 2);
  EXPECT_EQ(screen.FindRow("absent"), 0);
  // An optional is needed here: once rows have scrolled off, 0 is a real row, so it cannot mean
  // "not found" as it does for FindRow.
  EXPECT_EQ(screen.FindSeenRow("absent"), std::nullopt);
}

TEST(VtermScreen, RowsThatScrollOffAreKeptAboveRowOne) {
  VtermScreen screen;
  for (int i = 1; i <= 30; ++i) {
    screen.FeedUtf8((i == 1 ? "\x1b[1;31m" : "\x1b[0m") + std::string("line ") + std::to_string(i) +
                    "\n\r");
  }
  // 30 lines and a line end: line 30 is on row 24, and six rows went off the top.
  EXPECT_EQ(screen.FirstRow(), -5);
  EXPECT_EQ(screen.RowText(24), "line 30");
  EXPECT_EQ(screen.RowText(-5), "line 1");
  EXPECT_EQ(screen.RowText(0), "line 6");
  EXPECT_EQ(screen.FindSeenRow("line 1"), -5);
  EXPECT_EQ(screen.FindSeenRow("line 30"), 24);
  EXPECT_EQ(screen.FindRow("line 5"), 0);  // not on the screen any more
  EXPECT_EQ(screen.CellAt(1, -5).PcForeground(), 12);
  EXPECT_EQ(screen.CellAt(1, -4).PcForeground(), 7);
  EXPECT_FALSE(screen.Contains("line 2\n"));
  // These three lie on rows -1, 0 and 1, so Seen has to join the scrolled-off rows and the screen
  // without a gap.
  EXPECT_TRUE(screen.Seen("line 5\nline 6\nline 7"));
  EXPECT_EQ(screen.RowText(-6), "");
}

TEST(VtermScreen, LineFeedAloneMovesDownWithoutReturning) {
  VtermScreen screen;
  screen.FeedUtf8("ab\ncd");
  EXPECT_EQ(screen.RowText(1), "ab");
  EXPECT_EQ(screen.RowText(2), "  cd");
}

TEST(VtermScreen, Cp437BytesShowAsTheirGlyphs) {
  VtermScreen screen;
  // 205 double bar, 254 square, 3 heart; BEL stays a control and shows nothing.
  screen.FeedCp437("\xcd\xcd \xfe \x03\x07!");
  EXPECT_EQ(screen.RowText(1), Cp437ToUtf8("\xcd\xcd \xfe \x03") + "!");
  EXPECT_EQ(screen.CellAt(1, 1).glyph, "\u2550");
  // Column by column: bars in 1 and 2, a blank, the square in 4, a blank, the heart in 6. The BEL
  // takes no cell, so the exclamation mark lands in 7.
  EXPECT_EQ(screen.CellAt(6, 1).glyph, "\u2665");
  EXPECT_EQ(screen.CellAt(7, 1).glyph, "!");
}

TEST(VtermScreen, AnswersCursorPositionRequests) {
  VtermScreen screen;
  screen.FeedUtf8("\x1b[5;10H\x1b[6n");
  EXPECT_EQ(screen.TakeReplies(), "\x1b[5;10R");
  // Taking the replies empties the queue, so no answer can be handed over twice.
  EXPECT_EQ(screen.TakeReplies(), "");
}

TEST(PtySession, ProgramOutputReachesTheScreenInColour) {
  auto session = StartShell("printf '\\033[1;33mYellow\\033[0m \\033[44mon blue\\033[0m\\n'");
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(session->WaitForText("Yellow on blue"));
  EXPECT_EQ(session->WaitForExit(), ExitedWith(0));
  const ScreenCell y = session->Screen().CellAt(1, 1);
  EXPECT_EQ(y.PcForeground(), 14);
  EXPECT_EQ(session->Screen().CellAt(8, 1).PcBackground(), 1);
}

TEST(PtySession, TypedKeysReachTheProgram) {
  auto session = StartShell("stty -echo; read line; printf 'got [%s]\\n' \"$line\"");
  ASSERT_NE(session, nullptr);
  // The shell's read ends at a line feed, so this passes only if the terminal turns the typed
  // carriage return into one, as it does for the Enter key.
  ASSERT_TRUE(session->Type("hello\r"));
  EXPECT_TRUE(session->WaitForText("got [hello]"));
  EXPECT_EQ(session->WaitForExit(), ExitedWith(0));
}

TEST(PtySession, RunsOnAnEightyByTwentyFiveTerminal) {
  auto session = StartShell("stty size; [ -t 0 ] && [ -t 1 ] && echo tty");
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(session->WaitForText("25 80"));
  EXPECT_TRUE(session->WaitForText("tty"));
  EXPECT_EQ(session->WaitForExit(), ExitedWith(0));
}

TEST(PtySession, EnvironmentAndDirectoryAreTheTestsChoice) {
  ScratchDir dir;
  const std::string directory = dir.Path().string();
  auto session =
      StartShell("echo \"[$KERBLO_PROBE][$TERM]\"; pwd", {{"KERBLO_PROBE", "x y"}}, directory);
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(session->WaitForText("[x y][xterm]"));
  // The shell may print its directory with symbolic links resolved, so the expected path is
  // resolved too.
  const std::string canonical = std::filesystem::canonical(directory).string();
  EXPECT_TRUE(session->WaitForText(canonical));
  EXPECT_EQ(session->WaitForExit(), ExitedWith(0));
}

TEST(PtySession, ReportsExitCodesAndSignals) {
  const struct {
    const char* script;
    ExitStatus status;
  } cases[] = {
      {"exit 0", ExitedWith(0)},
      {"exit 7", ExitedWith(7)},
      {"exit 255", ExitedWith(255)},
      {"kill -TERM $$", ExitStatus{-1, SIGTERM}},
  };
  for (const auto& c : cases) {
    auto session = StartShell(c.script);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->WaitForExit(), c.status) << c.script;
  }
}

TEST(PtySession, TimesOutOnAProgramThatKeepsRunningAndKillsIt) {
  // exec puts sleep in the shell's place, so the kill hits the sleeping process itself and leaves
  // no child holding the terminal.
  auto session = StartShell("echo started; exec sleep 60");
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(session->WaitForText("started"));
  EXPECT_EQ(session->WaitForExit(std::chrono::milliseconds(200)), std::nullopt);
  const pid_t pid = session->Pid();
  session->Kill();
  EXPECT_EQ(session->Status(), (ExitStatus{-1, SIGKILL}));
  // Signal 0 delivers nothing and only asks whether the pid exists. A killed process that nobody
  // has waited for would still be found, so the failure shows that Kill also collected it.
  EXPECT_NE(kill(pid, 0), 0);  // reaped: the pid is gone
}

TEST(PtySession, WaitForTextFailureShowsTheScreen) {
  auto session = StartShell("echo something else; exec sleep 60");
  ASSERT_NE(session, nullptr);
  const auto result = session->WaitForText("never written", std::chrono::milliseconds(300));
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("something else"), std::string::npos);
}

TEST(PtySession, StartFailsForAMissingProgramOrDirectory) {
  std::string error;
  PtySession::Options missing;
  missing.program = "/nonexistent/program";
  EXPECT_EQ(PtySession::Start(missing, &error), nullptr);
  EXPECT_NE(error.find("/nonexistent/program"), std::string::npos) << error;

  PtySession::Options bad_directory;
  bad_directory.program = "/bin/true";
  bad_directory.working_directory = "/nonexistent/directory";
  EXPECT_EQ(PtySession::Start(bad_directory, &error), nullptr);
  EXPECT_NE(error.find("/nonexistent/directory"), std::string::npos) << error;
}

TEST(CallerLine, CarriesBytesBothWaysUnchanged) {
  CallerLine line;
  ASSERT_TRUE(line.Ok());
  // The caller types before the program has opened its end; the bytes wait.
  ASSERT_TRUE(line.Type("ab\r\x1b"));
  const auto [name, path] = line.EnvFor(2);
  EXPECT_EQ(name, "KERBLO_COM2");
  // od stops after four bytes, so it needs no end of file on the line. Seeing 0d rather than 0a
  // proves that the carriage return was not translated on the way.
  auto session = StartShell(
      // Raw bytes out: CP437 double bars, a colour, the "\n\r" line end, an XOFF.
      "printf '\\033[1;32m\\315\\315 OK\\n\\r\\023' > \"$KERBLO_COM2\";"
      "od -An -tx1 -N4 < \"$KERBLO_COM2\"",
      {line.EnvFor(2)});
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(line.WaitForText(Cp437ToUtf8("\xcd\xcd") + " OK"));
  EXPECT_TRUE(session->WaitForText("61 62 0d 1b"));
  EXPECT_EQ(session->WaitForExit(), ExitedWith(0));
  EXPECT_NE(line.Output().find("\n\r\x13"), std::string::npos);
  EXPECT_EQ(line.Screen().CellAt(1, 1).PcForeground(), 10);
  EXPECT_EQ(line.Screen().CursorRow(), 2);
  EXPECT_EQ(line.Screen().CursorColumn(), 1);  // XOFF is not drawn
}

TEST(CallerLine, HangingUpEndsTheProgramsReads) {
  CallerLine line;
  ASSERT_TRUE(line.Ok());
  auto session =
      StartShell("exec 3<>\"$KERBLO_COM1\"; echo open; cat <&3 >/dev/null; echo \"ended $?\"",
                 {line.EnvFor(1)});
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(session->WaitForText("open"));
  line.ReadFor(std::chrono::milliseconds(50));
  // Still running after the pause, so cat is blocked in its read and it is the hang-up that ends
  // it.
  EXPECT_FALSE(session->Status().has_value());
  line.HangUp();
  // The status in $? is left out of the match, as a hang-up may reach cat as end of file or as a
  // read error.
  EXPECT_TRUE(session->WaitForText("ended"));
  EXPECT_EQ(session->WaitForExit(), ExitedWith(0));
}

// The door answers a key with the colour of its reply first, in a write of its
// own, and may be held up before the words follow. The player takes the colour
// for no answer: it types "p" once, and the card's name into the field.
TEST(ScriptedPlayer, ColourAheadOfTheReplyIsNoAnswerYet) {
  // Raw mode passes keys on without waiting for Enter and keeps the carriage return as typed. The
  // first dd takes one byte and the second three, so the right keys join to "pR4\r". Had the
  // player typed p again after the colour, the second dd would have read "pR4" and the script
  // would say wrong.
  auto session = StartShell(
      "stty raw -echo;"
      "printf '\\033[2J\\033[7;1HWhose turn: *** YOU ***\\033[11;1HTop card is a Ren 5."
      "\\033[14;1HYour hand is: G1, R4\\033[18;1H(60.0) What do you do? [?=Help] ';"
      "key=$(dd bs=1 count=1 2>/dev/null);"
      "printf '\\033[1;37m'; sleep 0.3;"
      "printf 'Play\\r\\nWhich card: [  ]\\b\\b\\b';"
      "card=$(dd bs=1 count=3 2>/dev/null);"
      "if [ \"$key$card\" = \"$(printf 'pR4\\r')\" ]; then r=right; else r=wrong; fi;"
      "printf '\\r\\nThe keys came %s.\\r\\nYour score this game is 3\\r\\n' $r;"
      "printf 'Your total score for this series is 3\\r\\n[Pause]';"
      "dd bs=1 count=1 2>/dev/null >/dev/null");
  ASSERT_NE(session, nullptr);
  ScriptedPlayer player(*session, {});
  ASSERT_TRUE(PlayUntilDone({&player}, std::chrono::seconds(10)));
  EXPECT_EQ(player.ProgressSoFar(), ScriptedPlayer::Progress::kGameOver);
  EXPECT_TRUE(session->Screen().Seen("The keys came right.")) << session->Screen().Text();
  EXPECT_EQ(player.CardsLaid(), 1);
  EXPECT_EQ(player.GameScore(), 3);
  // The player stops at [Pause] without answering it. This key ends the script's last dd, without
  // which the wait for the exit would run out.
  ASSERT_TRUE(session->Type(" "));
  EXPECT_EQ(session->WaitForExit(), ExitedWith(0));
}

}  // namespace
}  // namespace kerblo::testing
