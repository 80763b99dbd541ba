// The door console: what reaches the caller, what reaches the local screen, and
// the colour table.
#include "terminal/door_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/door_rig.h"
#include "terminal/cp437.h"

namespace kerblo {
namespace {

using testing::DoorRig;
using testing::DoorRigOptions;

TEST(DoorColor, SendsTheSixteenColoursAndNothingElse) {
  // The index is the PC colour number, whose red and blue are swapped against the ANSI order: 1 is
  // blue and gives 34, 4 is red and gives 31. From 8 on the same eight colours return with the
  // bright attribute, so 14 is 6 + 8 and gives 1;33.
  const char* const expected[16] = {"\x1b[0;30m", "\x1b[0;34m", "\x1b[0;32m", "\x1b[0;36m",
                                    "\x1b[0;31m", "\x1b[0;35m", "\x1b[0;33m", "\x1b[0;37m",
                                    "\x1b[1;30m", "\x1b[1;34m", "\x1b[1;32m", "\x1b[1;36m",
                                    "\x1b[1;31m", "\x1b[1;35m", "\x1b[1;33m", "\x1b[1;37m"};
  DoorRig rig;
  for (int n = 0; n < 16; ++n) {
    rig.console.DoorColor(n);
    EXPECT_EQ(rig.TakeSent(), expected[n]) << n;
  }
  // Numbers outside 0 to 15 send nothing, not even a reset.
  rig.console.DoorColor(16);
  rig.console.DoorColor(-1);
  EXPECT_EQ(rig.TakeSent(), "");
  // With ANSI off, a valid colour and a clear send nothing to the caller either.
  rig.console.DoorToggleAnsi();
  rig.console.DoorColor(3);
  rig.console.DoorClearScreen();
  EXPECT_EQ(rig.TakeSent(), "");
}

TEST(DoorWrite, CallerFirstThenLocalScreen) {
  DoorRig rig;
  rig.console.DoorColor(14);
  rig.console.DoorWriteLn("Hello");
  // The line ending goes out as LF before CR, and the checks on sent text throughout these tests
  // depend on that order.
  EXPECT_EQ(rig.TakeSent(), "\x1b[1;33mHello\n\r");
  EXPECT_EQ(rig.screen.Model().RowText(1).substr(0, 5), "Hello");
  // Rows and columns count from 1. The attribute 0x0E is colour 14 on a black background, so the
  // colour call reached the local screen as well as the line.
  EXPECT_EQ(rig.screen.Model().At(1, 1).attr, 0x0E);
  EXPECT_EQ(rig.screen.Model().CursorRow(), 2);
  EXPECT_EQ(rig.screen.Model().CursorColumn(), 1);
}

TEST(DoorWrite, NothingReachesTheLineInLocalMode) {
  DoorRig rig;
  rig.console.SetLocalMode(true);
  rig.console.DoorColor(11);
  rig.console.DoorWriteLn("Active at CONSOLE");
  rig.console.DoorClearScreen();
  EXPECT_EQ(rig.line.sent, "");
  // The text is looked for in what the sink received, because the local screen must go on working
  // while the line stays silent.
  EXPECT_NE(rig.sink.out.find("Active at CONSOLE"), std::string::npos);
}

TEST(DoorWrite, ALocalCallerOnTheConsolesOwnLineGetsTheStream) {
  DoorRig rig;
  rig.console.SetLocalMode(true);
  // This setting lifts the silence of local mode for the line, so the order of the two calls'
  // effects matters: local mode alone would send nothing here.
  rig.console.SetLineIsLocalConsole(true);
  rig.console.DoorWriteLn("Active at CONSOLE");
  EXPECT_EQ(rig.TakeSent(), "Active at CONSOLE\n\r");
  // A remote caller on it is served as always.
  rig.console.SetLocalMode(false);
  rig.console.DoorWrite("x");
  EXPECT_EQ(rig.TakeSent(), "x");
}

TEST(DoorToggleAnsi, SwitchesTheLocalDevice) {
  DoorRig rig;
  rig.console.DoorToggleAnsi();
  EXPECT_FALSE(rig.console.AnsiEnabled());
  // The direct console prints an escape byte as a glyph instead of obeying it.
  rig.console.DoorWrite("\x1b[2J");
  // Four cells hold the escape byte, the bracket, the 2 and the J. Had the sequence been obeyed,
  // the row would be blank.
  EXPECT_EQ(rig.screen.Model().RowText(1).substr(0, 4), "\x1b[2J");
  rig.console.DoorToggleAnsi();
  EXPECT_TRUE(rig.console.AnsiEnabled());
  rig.console.DoorClearScreen();
  EXPECT_EQ(rig.screen.Model().RowText(1), std::string(80, ' '));
}

TEST(DoorKeyPressed, SeesEitherSideAndConsumesNothing) {
  DoorRig rig;
  EXPECT_FALSE(rig.console.DoorKeyPressed());
  rig.line.Type("a");
  EXPECT_TRUE(rig.console.DoorKeyPressed());
  // The second call gives the same answer as the first, which shows that looking does not take the
  // byte; the read below does.
  EXPECT_TRUE(rig.console.DoorKeyPressed());
  std::uint8_t byte = 0;
  EXPECT_TRUE(rig.console.ReadRemoteByte(byte));
  EXPECT_EQ(byte, 'a');
  EXPECT_FALSE(rig.console.DoorKeyPressed());
  rig.keyboard.Press("k");
  EXPECT_TRUE(rig.console.DoorKeyPressed());
}

TEST(Cp437, BoxGlyphsGoOutAsSingleBytesAndShowAsUnicode) {
  DoorRig rig;
  rig.console.DoorWrite(Cp437FromUtf8("═■█"));
  EXPECT_EQ(rig.TakeSent(), "\xCD\xFE\xDB");
  EXPECT_NE(rig.sink.out.find("═■█"), std::string::npos);
  // Byte 3 becomes a glyph, but LF, CR and ESC stay controls. Turning those into glyphs would
  // break line ends and colour sequences on the local terminal.
  EXPECT_EQ(Cp437ToUtf8("\x03\x0A\x0D\x1B"), "♥\n\r\x1b");
  // Every byte from 32 up must survive the trip to UTF-8 and back, which fails if two bytes share
  // a character or one has none.
  for (int b = 32; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Cp437FromUtf8(Cp437ToUtf8(byte)), byte) << b;
  }
}

// --- Gathering: a screen held and handed on in one write -----------------------

// A screen as the door draws one: colours, words, a clear, a line of the
// sysop's own on the local screen between them, and a box glyph.
void DrawAScreen(DoorConsole& console) {
  console.DoorClearScreen();
  console.DoorColor(PcColor::kLightCyan);
  console.DoorWrite("Your hand: ");
  console.DoorColor(PcColor::kYellow);
  console.DoorWriteLn("R5,GS,W,");
  LocalScreen& screen = console.Screen();
  // Moving the cursor and writing on the local screen alone puts bytes in its stream that the
  // caller must not get. A gathering console has to keep them in their place between the door's
  // texts.
  screen.GotoXY(1, 24);
  screen.Write("the sysop's row");
  screen.GotoXY(1, 3);
  console.DoorWrite(Cp437FromUtf8("═══"));
  console.DoorNewLine();
  console.DoorColor(PcColor::kWhite);
  console.DoorWrite("Which card: ");
}

TEST(DoorGathering, TheCallerAndTheScreenGetTheSameBytesInOneWriteEach) {
  for (const bool ansi : {true, false}) {
    SCOPED_TRACE(ansi ? "ANSI on" : "ANSI off");
    DoorRig direct(DoorRigOptions{.ansi = ansi});
    DrawAScreen(direct.console);

    DoorRig gathered(DoorRigOptions{.ansi = ansi});
    // Anything emitted while the rig was being built is left out of the count.
    gathered.sink.emits = 0;
    gathered.console.SetGathering(true);
    DrawAScreen(gathered.console);
    EXPECT_EQ(gathered.line.sends, 0);
    EXPECT_EQ(gathered.sink.emits, 0);
    // Shows that the zeros above mean text is being held, and not that it was lost.
    EXPECT_GT(gathered.console.GatheredForLine(), 0u);

    gathered.console.DoorFlush();
    EXPECT_EQ(gathered.line.sends, 1);
    EXPECT_EQ(gathered.sink.emits, 1);
    EXPECT_GT(direct.line.sends, 5) << "the same screen as small writes";
    // The console that writes as it goes is the reference: gathering may change the number of
    // writes but not one byte or its order, on either side.
    EXPECT_EQ(gathered.line.sent, direct.line.sent);
    EXPECT_EQ(gathered.sink.out, direct.sink.out);
    EXPECT_EQ(gathered.screen.Model().RowText(2), direct.screen.Model().RowText(2));

    gathered.console.DoorFlush();  // nothing held: nothing written
    EXPECT_EQ(gathered.line.sends, 1);
    EXPECT_EQ(gathered.sink.emits, 1);
  }
}

// A sink that notes how much the caller had been sent when the screen got its bytes.
class OrderSink : public TerminalSink {
 public:
  explicit OrderSink(const testing::FakeLine& line) : line_(line) {}
  bool Emit(std::string_view bytes) override {
    // One entry is added per delivery, so the size of this list is also the number of writes to
    // the screen.
    caller_had.push_back(line_.sent.size());
    screen_got += bytes.size();
    return true;
  }
  std::vector<std::size_t> caller_had;
  std::size_t screen_got = 0;

 private:
  const testing::FakeLine& line_;
};

TEST(DoorGathering, AFullBufferGoesOutAtOnceTheCallerFirst) {
  testing::FakeLine line;
  testing::FakeKeyboard keyboard;
  OrderSink sink(line);
  LocalScreen screen(&sink, false);
  DoorConsole console(screen, keyboard);
  console.AttachLine(&line);
  console.SetGathering(true);

  const std::string chunk(100, 'x');
  std::size_t written = 0;
  // Stops with the total below the limit but with no room for another 100 bytes under it, so the
  // next chunk is certain to reach it whatever the limit is.
  while (written + chunk.size() < DoorConsole::kGatherLimit) {
    console.DoorWrite(chunk);
    written += chunk.size();
  }
  EXPECT_EQ(line.sends, 0);
  console.DoorWrite(chunk);  // reaches the limit
  written += chunk.size();
  EXPECT_EQ(line.sends, 1);
  EXPECT_EQ(line.sent.size(), written);
  // The screen is delivered along with the line although nobody asked for a flush.
  ASSERT_EQ(sink.caller_had.size(), 1u);
  EXPECT_EQ(sink.caller_had[0], written) << "the caller is sent the text before the screen";
  EXPECT_EQ(console.GatheredForLine(), 0u);

  // With nothing for the caller (a local caller), the screen's own limit holds.
  console.SetLocalMode(true);
  // Local mode begins with nothing held for the line, and deliveries are counted from here, so the
  // loop below measures the screen's limit by itself.
  const std::size_t emitted = sink.caller_had.size();
  for (written = 0; written + chunk.size() < DoorConsole::kLocalGatherLimit;
       written += chunk.size()) {
    console.DoorWrite(chunk);
  }
  EXPECT_EQ(sink.caller_had.size(), emitted);
  console.DoorWrite(chunk);
  EXPECT_EQ(sink.caller_had.size(), emitted + 1);
  EXPECT_EQ(line.sends, 1) << "nothing for the caller in local mode";
}

TEST(DoorGathering, LettingGoOfTheLineSendsWhatIsHeldToIt) {
  DoorRig rig;
  rig.console.SetGathering(true);
  rig.console.DoorWriteLn("Returning you back to the BBS...");
  // The held text has to go out before the pointer is dropped, or the caller would lose the last
  // words of the session.
  rig.console.AttachLine(nullptr);
  EXPECT_EQ(rig.TakeSent(), "Returning you back to the BBS...\n\r");
  EXPECT_EQ(rig.line.sends, 1);
  rig.console.DoorWriteLn("after");
  rig.console.DoorFlush();
  EXPECT_EQ(rig.TakeSent(), "") << "no line, nothing sent";
}

TEST(DoorGathering, SwitchedOffItSendsWhatIsHeldThenWritesAsItGoes) {
  DoorRig rig;
  rig.console.SetGathering(true);
  rig.console.DoorWrite("held");
  rig.console.SetGathering(false);
  EXPECT_EQ(rig.TakeSent(), "held");
  rig.console.DoorWrite("a");
  rig.console.DoorWrite("b");
  // One write for the held text and one each for "a" and "b".
  EXPECT_EQ(rig.line.sends, 3);
}

TEST(DoorGathering, AFailedWriteToTheTerminalIsReportedByTheNextWrite) {
  DoorRig rig;
  rig.console.SetGathering(true);
  rig.sink.accept = false;
  // Succeeds because the text is just held; the sink has not been asked yet. The refusal shows
  // first in the delivery below, and the write after that repeats it for callers that look at
  // writes alone.
  EXPECT_TRUE(rig.screen.Write("held"));
  EXPECT_FALSE(rig.screen.SendGathered());
  EXPECT_FALSE(rig.screen.Write("next")) << "the terminal refused the last delivery";
  rig.sink.accept = true;
  EXPECT_TRUE(rig.screen.SendGathered());
}

}  // namespace
}  // namespace kerblo
