// Start-up and leaving on fakes: the command-line rules, the greeting, the
// leaving lines for each reason, and the order of the steps around the record,
// the line and the bulletins.
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "door/watchdog.h"
#include "shell/command_line.h"
#include "support/door_rig.h"
#include "support/door_texts.h"
#include "terminal/ansi.h"
#include "terminal/cp437.h"

namespace kerblo {
namespace {

using testing::DoorRig;

// A rig whose door file reads as info, with hooks that record what they did.
struct StartupRig : DoorRig {
  // Every test starts from this caller: COM2, node 1, ANSI graphics. With lines_apart false the
  // sysop's lines and the local screen are both found in sink.out. When it is true the sysop's
  // lines go to sysop.out instead, which the local screen test needs to tell the two apart.
  explicit StartupRig(bool lines_apart = false) : DoorRig(lines_apart) {
    info.PortText = "COM2:";
    info.PortNumber = 2;
    info.NodeNumber = 1;
    info.GraphicsMode = "GR";
    // The read hook copies door_file over the DoorInfo it is handed, so a test that wants another
    // caller changes door_file before Run. A change made to info after this point would be
    // overwritten by the read.
    door_file = info;
    // Reading the door file is the one hook wired here; the others stay empty until WireAll, so a
    // plain rig also tests a visit without port, record or menu. The hooks capture this, so a rig
    // must stay where it was built.
    hooks.read_door_file = [this](const std::string& path, DoorInfo& into) {
      calls.push_back("read " + path);
      into = door_file;
      return DoorFileResult{true, 0, {}, -1};
    };
  }
  // Wires the optional hooks, each noting its call.
  void WireAll() {
    // The call is noted before the result is returned, so a refused opening still shows up in
    // calls. The speed is part of the text: "open 2 19200" checks the port and the rate together.
    hooks.open_port = [this](Door&, std::uint16_t port, std::int32_t speed) {
      calls.push_back("open " + std::to_string(port) + " " + std::to_string(speed));
      return open_ok;
    };
    hooks.close_port = [this](Door&) { calls.push_back("close"); };
    hooks.load_player = [this](Door&) {
      calls.push_back("load");
      return Outcome{load_code};
    };
    // The menu function stands for what the caller does during the visit. It runs after the call
    // is noted, and menu_code is returned whatever it did, so a test can change the door's state
    // and the outcome separately.
    hooks.main_menu = [this](Door& d) {
      calls.push_back("menu");
      if (menu) menu(d);
      return Outcome{menu_code};
    };
    hooks.save_player = [this](Door&) {
      calls.push_back("save");
      return Outcome{save_code};
    };
    hooks.write_bulletins = [this](Door&) {
      calls.push_back("bulletins");
      return Outcome{};
    };
  }
  // Goes through the real command-line parser, so the tests cover parsing and start-up together,
  // and returns the program's exit code.
  int Run(const std::vector<std::string>& args) {
    return RunDoor(ParseCommandLine(args), door, hooks);
  }
  // What the sysop's terminal was sent, as UTF-8 text with its sequences.
  bool LocalShows(std::string_view utf8) const { return sink.out.find(utf8) != std::string::npos; }
  // Searches the raw bytes sent on the line, colour sequences included. A string found here
  // therefore also proves that nothing was sent between its parts.
  bool CallerGot(std::string_view cp437) const {
    return line.sent.find(cp437) != std::string::npos;
  }
  // The screen row holding exactly text (trailing blanks ignored), 0 if none.
  int RowWith(const std::string& text) const {
    for (int row = 1; row <= TextScreen::kRows; ++row) {
      std::string r = screen.Model().RowText(row);
      // On a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row
      // is erased. An empty text would thus match the first blank row.
      r.erase(r.find_last_not_of(' ') + 1);
      if (r == text) return row;
    }
    // Rows count from 1, so 0 can never be mistaken for a row.
    return 0;
  }

  DoorInfo door_file;
  DoorHooks hooks;
  std::vector<std::string> calls;
  // The hooks read this and the three codes below when they are called, not when they are wired,
  // so a test may set them before or after WireAll, as long as it does so before Run.
  bool open_ok = true;
  int load_code = 0;
  int save_code = 0;
  int menu_code = 0;
  std::function<void(Door&)> menu;
};

TEST(ReadWholeNumber, ReadsOnlyWholeNumbersInRange) {
  // Leading blanks and a sign are accepted, but anything after the digits spoils the number, even
  // one blank. The long row of nines must be refused as too large rather than wrap into range.
  // INT32_MIN is written as -2147483647 - 1 so that its literal fits an int.
  const struct {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"30", 30},
      {"  30", 30},
      {"+7", 7},
      {"-5", -5},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"-", std::nullopt},
      {"30 ", std::nullopt},
      {"3x", std::nullopt},
      {"abc", std::nullopt},
      {"0x2", std::nullopt},
      {"2147483647", 2147483647},
      {"2147483648", std::nullopt},
      {"-2147483648", -2147483647 - 1},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadWholeNumber(c.text, INT32_MIN, INT32_MAX), c.value) << '"' << c.text << '"';
  }
  // The bounds are the caller's, not the type's: 32768 would pass as 32 bits but is one above
  // INT16_MAX.
  EXPECT_EQ(ReadWholeNumber("32768", INT16_MIN, INT16_MAX), std::nullopt);
  // A range far from 0 holds to its top: port 4 is a port.
  EXPECT_EQ(ReadWholeNumber("4", 1, 4), 4);
  EXPECT_EQ(ReadWholeNumber("5", 1, 4), std::nullopt);
}

TEST(StartupCommandLine, FollowsTheRulesForEachArgument) {
  const std::string& usage_first = testing::kUsage[0];
  // Fewer than two arguments give the usage and the left-off lines. The port is checked before the
  // usage request, so "/?" with port 7 ends with 5 and no usage. A limit of 0 or "abc" means no
  // limit, while -5 is taken as it stands. The launcher word must match in case and be the last
  // argument: a fourth argument turns it off.
  const struct {
    std::vector<std::string> args;
    int exit_code;
    bool usage;
    bool left_off_lines;
    const char* line;  // a line the local screen must show, or null
    bool launcher;
    std::int32_t limit;
  } cases[] = {
      {{}, 0, true, true, nullptr, false, NoLimit},
      {{"/?"}, 0, true, true, nullptr, false, NoLimit},
      {{"DOOR.SYS"}, 0, true, true, nullptr, false, NoLimit},
      {{"/?", "2"}, 0, true, false, nullptr, false, NoLimit},
      {{"/?", "7"}, 5, false, false, "■ Error in Comport number \"7\".", false, NoLimit},
      {{"DOOR.SYS", "0"}, 5, false, false, "■ Error in Comport number \"0\".", false, NoLimit},
      {{"DOOR.SYS", "5"}, 5, false, false, "■ Error in Comport number \"5\".", false, NoLimit},
      {{"DOOR.SYS", "x"}, 5, false, false, "■ Error in Comport number \"x\".", false, NoLimit},
      {{"DOOR.SYS", "2", "30"},
       0,
       false,
       false,
       "KERBLO: Time Limit of 30 minute(s) in effect.",
       false,
       30},
      {{"DOOR.SYS", "2", "0"}, 0, false, false, nullptr, false, NoLimit},
      {{"DOOR.SYS", "2", "abc"}, 0, false, false, nullptr, false, NoLimit},
      {{"DOOR.SYS", "2", "-5"},
       0,
       false,
       false,
       "KERBLO: Time Limit of -5 minute(s) in effect.",
       false,
       -5},
      {{"DOOR.SYS", "2", "@Fireside"},
       0,
       false,
       false,
       "KERBLO: Fireside Mode Selected.",
       true,
       NoLimit},
      {{"DOOR.SYS", "2", "@Fireside", "4th"}, 0, false, false, nullptr, false, NoLimit},
      {{"DOOR.SYS", "2", "@fireside"}, 0, false, false, nullptr, false, NoLimit},
  };
  for (const auto& c : cases) {
    StartupRig rig;
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(rig.Run(c.args), c.exit_code) << shown;
    EXPECT_TRUE(rig.LocalShows(testing::kReleaseDateLine)) << shown;
    EXPECT_EQ(rig.RowWith(usage_first) != 0, c.usage) << shown;
    EXPECT_EQ(rig.LocalShows(testing::kLeftOff[0]), c.left_off_lines) << shown;
    EXPECT_EQ(rig.LocalShows(testing::kLeftOff[1]), c.left_off_lines) << shown;
    if (c.line != nullptr) {
      EXPECT_TRUE(rig.LocalShows(c.line)) << shown;
    }
    // Looks for the start of the message, not the whole of it, so the rows with "0" and "abc" also
    // prove that no limit line with some other number was shown.
    EXPECT_EQ(rig.LocalShows("KERBLO: Time Limit"), c.limit != NoLimit) << shown;
    // Bad ports and usage requests both stop before the door file, but the usage does so with exit
    // code 0, so the exit code alone can't tell whether a visit ran.
    const bool ran = c.exit_code == 0 && !c.usage;
    EXPECT_EQ(!rig.calls.empty(), ran) << shown << " reads the door file only when it runs";
    if (!ran) {
      EXPECT_EQ(rig.line.sent, "") << shown << " the caller never sees sysop texts";
      continue;
    }
    EXPECT_EQ(rig.calls.front(), "read DOOR.SYS");
    EXPECT_EQ(rig.state.LauncherMode, c.launcher) << shown;
    EXPECT_EQ(rig.state.MinutesLimit, c.limit) << shown;
    EXPECT_EQ(rig.CallerGot("Active at "), !c.launcher) << shown;
    EXPECT_FALSE(rig.CallerGot("Release Date")) << shown;
  }
}

TEST(StartupUsage, IsExactAndEndsOnLightGrey) {
  StartupRig rig;
  EXPECT_EQ(rig.Run({"/?", "1"}), 0);
  // The usage text's lines, its empty lines left out.
  std::vector<std::string> lines;
  // Empty lines are left out because RowWith would find the first blank row for them, which says
  // nothing about their place in the text. The gaps are checked by row distance further down.
  for (const auto& line : testing::kUsage) {
    if (!line.empty()) lines.push_back(line);
  }

  // Starting from 0 makes the first comparison fail too when a line is missing, since RowWith then
  // returns 0. After that, rising rows prove the order.
  int previous = 0;
  for (const auto& l : lines) {
    const int row = rig.RowWith(l);
    EXPECT_GT(row, previous) << l;
    previous = row;
  }
  const int usage = rig.RowWith(lines[0]);
  EXPECT_EQ(rig.RowWith(lines[1]), usage + 2) << "an empty line between";
  EXPECT_EQ(rig.RowWith(lines.back()), rig.RowWith(lines[9]) + 2);
  // In PC text attributes 0x07 is light grey on black and 0x0B light cyan on black. The last usage
  // line is light cyan, so the final check shows that the colour is put back after it.
  EXPECT_EQ(rig.screen.Model().At(1, usage).attr, 0x07);
  EXPECT_EQ(rig.screen.Model().At(1, rig.RowWith(lines.back())).attr, 0x0B);
  EXPECT_EQ(rig.screen.Model().TextAttr(), 0x07);
}

TEST(StartupGreeting, ShowsTheCallerAndNodeInColour) {
  StartupRig rig;
  // The greeting shows the caller's connect speed, 14,400, while the port is opened at 19200, so
  // the two must not be mixed up. Both numbers here are above 999 to show the thousands comma.
  rig.door_file.ConnectBps = 14400;
  rig.door_file.NodeNumber = 1234;
  rig.WireAll();
  EXPECT_EQ(rig.Run({"DOOR.SYS", "2"}), 0);
  // The order matters: the record is loaded before the menu and saved while the line is still
  // open, and the bulletins are written after the line is released.
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"read DOOR.SYS", "open 2 19200", "load", "menu",
                                                 "save", "close", "bulletins"}));
  EXPECT_TRUE(rig.LocalShows("KERBLO: Comport opened at COM2:19200,N,8,1."));
  EXPECT_TRUE(
      rig.CallerGot("\x1b[1;36mActive at \x1b[1;34m14,400\x1b[1;36m on Node \x1b[1;34m1,234\n\r"));
  EXPECT_TRUE(rig.CallerGot("\n\r\x1b[1;36m" + testing::kIntroduction.front() + "\n\r"));
  EXPECT_TRUE(rig.CallerGot(testing::kIntroduction.back() +
                            "\n\r\n\r\x1b[1;36mWelcome \x1b[1;34mJOHN SMITH"
                            "\x1b[1;36m to Championship KERBLO! (1.00) \x1b[0;37m[1992.09.10]"
                            "\n\r\n\r"));
  // Quit: no leaving lines, straight to the goodbye.
  EXPECT_TRUE(
      rig.CallerGot("\n\r\n\r\x1b[1;36mThank you JOHN SMITH for playing "
                    "Championship Kerblo!\n\r\x1b[0;37m"));
  EXPECT_FALSE(rig.CallerGot("Returning"));
  EXPECT_FALSE(rig.CallerGot("KERBLO:"));
}

TEST(StartupGreeting, AWindowSmallerThanTheGameIsToldItsSizeBeforeTheIntroduction) {
  const std::string active_at =
      "\x1b[1;36mActive at \x1b[1;34m2,400\x1b[1;36m on Node \x1b[1;34m1\n\r";
  const std::string introduction = "\n\r\x1b[1;36m" + testing::kIntroduction.front();
  // The note appears when a known side is too small: 79 columns or 24 rows are enough. A side of 0
  // is unknown and is printed as "?", so 0 x 20 gets a note for its rows, while 0 x 0 has nothing
  // to complain about and gets none.
  const struct {
    std::optional<WindowSize> window;
    std::string note;  // empty: the bytes of a caller with no window told
  } cases[] = {
      {std::nullopt, ""},
      {WindowSize{80, 25}, ""},
      {WindowSize{132, 50}, ""},
      {WindowSize{0, 0}, ""},
      {WindowSize{60, 20}, "Kerblo is drawn for 80 x 25; your window is 60 x 20."},
      {WindowSize{79, 25}, "Kerblo is drawn for 80 x 25; your window is 79 x 25."},
      {WindowSize{80, 24}, "Kerblo is drawn for 80 x 25; your window is 80 x 24."},
      {WindowSize{0, 20}, "Kerblo is drawn for 80 x 25; your window is ? x 20."},
      {WindowSize{40, 0}, "Kerblo is drawn for 80 x 25; your window is 40 x ?."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window ? std::to_string(c.window->columns) + "x" + std::to_string(c.window->rows)
                          : "none");
    EXPECT_EQ(WindowSizeNote(c.window.value_or(WindowSize{})), c.note);
    StartupRig rig;
    rig.WireAll();
    int asked = 0;
    rig.hooks.caller_window = [&](Door&) {
      ++asked;
      return c.window;
    };
    ASSERT_EQ(rig.Run({"DOOR.SYS", "2"}), 0);
    EXPECT_EQ(asked, 1) << "asked once, before the introduction";
    const std::string between = c.note.empty() ? "" : "\x1b[1;33m" + c.note + "\n\r";
    // Searching for the three parts as one string fixes the note's place, and for an empty note it
    // proves that the introduction follows the node line with nothing between.
    EXPECT_TRUE(rig.CallerGot(active_at + between + introduction)) << rig.line.sent;
  }
}

TEST(StartupGreeting, ALocalCallerIsNotAskedForAWindow) {
  StartupRig rig;
  rig.door_file.ConnectBps = 0;
  rig.WireAll();
  // The size returned is too small on purpose: 40 x 10 would call for a note, but being asked at
  // all already fails the test.
  rig.hooks.caller_window = [](Door&) -> std::optional<WindowSize> {
    ADD_FAILURE() << "asked";
    return WindowSize{40, 10};
  };
  EXPECT_EQ(rig.Run({"DOOR.SYS", "2"}), 0);
}

TEST(StartupGreeting, LocalModeUsesTheCommandLinePortAndSendsNothing) {
  StartupRig rig;
  // A connect speed of 0 marks a local caller. The file's port number is 0 as well, so the 3 in
  // the open call can have come from the command line alone.
  rig.door_file.ConnectBps = 0;
  rig.door_file.PortNumber = 0;
  rig.WireAll();
  EXPECT_EQ(rig.Run({"DOOR.SYS", "3"}), 0);
  EXPECT_EQ(rig.calls[1], "open 3 19200") << "the port is still opened";
  EXPECT_TRUE(rig.console.LocalMode());
  EXPECT_EQ(rig.line.sent, "");
  EXPECT_TRUE(rig.LocalShows("Active at \x1b[1;34mCONSOLE"));
}

TEST(StartupGreeting, ALineTheDoorFileNamesIsOpenedAsTheCommandLinesPort) {
  // A DOOR32.SYS names its line and no COM port: the sysop's lines show the
  // command line's port, and a caller on a line is no local caller.
  StartupRig rig;
  // The port number is 0, just as in the local-mode test, yet this caller must stay remote and be
  // sent the greeting. A port number of 0 by itself must therefore not switch local mode on.
  rig.door_file.PortNumber = 0;
  rig.door_file.ConnectBps = 38400;
  rig.door_file.PortBps = 38400;
  rig.door_file.LineFromFile = true;
  rig.door_file.LineName = "fd:7";
  rig.WireAll();
  EXPECT_EQ(rig.Run({"DOOR32.SYS", "2"}), 0);
  EXPECT_EQ(rig.calls[1], "open 2 38400");
  EXPECT_FALSE(rig.console.LocalMode());
  EXPECT_TRUE(rig.LocalShows("KERBLO: Comport opened at COM2:38400,N,8,1."));
  EXPECT_TRUE(rig.CallerGot("Active at \x1b[1;34m38,400"));
}

TEST(StartupGreeting, GraphicsOtherThanGrTurnsAnsiOff) {
  // The match is exact: lower case, a trailing blank or an empty field all turn colour off. The
  // caller then gets the same greeting words without a single escape byte.
  for (const char* graphics : {"gr", "NG", "GR ", ""}) {
    StartupRig rig;
    rig.door_file.GraphicsMode = graphics;
    EXPECT_EQ(rig.Run({"DOOR.SYS", "2"}), 0);
    EXPECT_FALSE(rig.console.AnsiEnabled()) << graphics;
    EXPECT_EQ(rig.line.sent.find('\x1b'), std::string::npos) << graphics;
    EXPECT_TRUE(rig.CallerGot("Active at 2,400 on Node 1\n\r"));
  }
  StartupRig rig;
  EXPECT_EQ(rig.Run({"DOOR.SYS", "2"}), 0);
  EXPECT_TRUE(rig.console.AnsiEnabled());
}

TEST(StartupFailures, EndWithTheirCodesAfterTheirMessage) {
  {
    StartupRig rig;
    // The result's code becomes the exit code and its text goes to the local screen. The text is
    // made in CP437 here and looked for as UTF-8, so the translation on the way out is covered as
    // well.
    rig.hooks.read_door_file = [](const std::string&, DoorInfo&) {
      return DoorFileResult{false, 1, Cp437FromUtf8("■ Unable to open \"NOPE.SYS\"."), 15};
    };
    EXPECT_EQ(rig.Run({"NOPE.SYS", "1"}), 1);
    EXPECT_TRUE(rig.LocalShows("■ Unable to open \"NOPE.SYS\"."));
    EXPECT_EQ(rig.line.sent, "");
  }
  {
    StartupRig rig;
    rig.WireAll();
    rig.open_ok = false;
    EXPECT_EQ(rig.Run({"DOOR.SYS", "2"}), 255);
    EXPECT_TRUE(rig.LocalShows("KERBLO: Unable to open port COM2:19200,N,8,1."));
    // No "close" follows a refused opening, as there is no open line to release.
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"read DOOR.SYS", "open 2 19200"}));
  }
  {  // a reason the opening gives comes on the line after
    StartupRig rig;
    rig.WireAll();
    rig.open_ok = false;
    rig.hooks.port_error = [] { return std::string("KERBLO: the reason."); };
    EXPECT_EQ(rig.Run({"DOOR.SYS", "2"}), 255);
    // The cursor rests on the row below the last message, so the reason is one row up and the
    // failure message two. The substr lengths cut off the blanks that pad a screen row.
    const int row = rig.screen.Model().WhereY();
    EXPECT_EQ(rig.screen.Model().RowText(row - 2).substr(0, 45),
              "KERBLO: Unable to open port COM2:19200,N,8,1.");
    EXPECT_EQ(rig.screen.Model().RowText(row - 1).substr(0, 19), "KERBLO: the reason.");
  }
  {
    StartupRig rig;
    rig.WireAll();
    rig.load_code = 100;
    EXPECT_EQ(rig.Run({"DOOR.SYS", "2"}), 100);
    EXPECT_EQ(rig.calls,
              (std::vector<std::string>{"read DOOR.SYS", "open 2 19200", "load", "close"}))
        << "the line is released, DTR up, before the program ends";
  }
  {
    StartupRig rig;
    rig.WireAll();
    rig.save_code = 101;
    EXPECT_EQ(rig.Run({"DOOR.SYS", "2"}), 101);
    // A failed save still releases the line, but as "close" is the last call no bulletins are
    // written, and the caller gets no goodbye.
    EXPECT_EQ(rig.calls.back(), "close");
    EXPECT_FALSE(rig.CallerGot("Thank you"));
  }
  {  // a file failure inside the visit (the help file, the rankings)
    StartupRig rig;
    rig.WireAll();
    rig.menu_code = 100;
    EXPECT_EQ(rig.Run({"DOOR.SYS", "2"}), 100);
    // "save" is missing: after a file failure inside the visit the player's record is not written
    // back, though the line is still released.
    EXPECT_EQ(rig.calls,
              (std::vector<std::string>{"read DOOR.SYS", "open 2 19200", "load", "menu", "close"}));
  }
}

TEST(StartupFailures, ALocalConsoleThatTakesNoTextEndsTheProgramWithAWriteFault) {
  struct Case {
    std::vector<std::string> args;
    int exit_code_when_written;
  };
  const Case cases[] = {
      {{}, 0},                 // the usage text
      {{"DOOR.SYS", "x"}, 5},  // the bad port line
      {{"DOOR.SYS", "2"}, 0},  // the version lines, before the door file
      {{"DOOR.SYS", "2", "@Fireside"}, 0},
  };
  for (const Case& c : cases) {
    // The same arguments run first on a console that takes text, which shows that 101 comes from
    // the refused text and not from the arguments.
    StartupRig written;
    EXPECT_EQ(written.Run(c.args), c.exit_code_when_written) << c.args.size();
    StartupRig refused;
    refused.WireAll();
    refused.sink.accept = false;
    EXPECT_EQ(refused.Run(c.args), 101) << c.args.size();
    EXPECT_TRUE(refused.calls.empty()) << "the door file is never read";
    EXPECT_EQ(refused.line.sent, "");
  }
  {  // the terminal goes while the port opens: the line is released again
    StartupRig rig;
    rig.WireAll();
    // Replaces the hook from WireAll so that the local console fails at the moment the port opens.
    // The next sysop line then meets the fault with the line already open, which is why "close"
    // has to follow.
    rig.hooks.open_port = [&rig](Door&, std::uint16_t, std::int32_t) {
      rig.calls.push_back("open");
      rig.sink.accept = false;
      return true;
    };
    EXPECT_EQ(rig.Run({"DOOR.SYS", "2", "30"}), 101);
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"read DOOR.SYS", "open", "close"}));
    EXPECT_EQ(rig.line.sent, "") << "the caller is never greeted";
  }
}

TEST(StartupLocalScreen, TakenOverWhenTheVisitBeginsAndLeftTidyHoweverItEnds) {
  const std::string tidy_end = ansi::EraseToEndOfScreen();
  const struct {
    const char* what;
    std::vector<std::string> args;
    int load_code;
    int exit_code;
    bool visit;
  } cases[] = {
      {"usage", {"/?", "2"}, 0, 0, false},
      {"bad port", {"DOOR.SYS", "x"}, 0, 5, false},
      {"a visit", {"DOOR.SYS", "2", "30"}, 0, 0, true},
      {"a record file that fails", {"DOOR.SYS", "2"}, 100, 100, true},
  };
  for (const auto& c : cases) {
    StartupRig rig(/*lines_apart=*/true);
    rig.WireAll();
    rig.load_code = c.load_code;
    EXPECT_EQ(rig.Run(c.args), c.exit_code) << c.what;
    // rfind with position 0 tests for a prefix: the version lines must be the very first thing the
    // sysop sees.
    EXPECT_EQ(rig.sysop.out.rfind(testing::kVersionLines, 0), 0u)
        << c.what << ": " << rig.sysop.out;
    EXPECT_EQ(rig.sysop.out.find("Active at"), std::string::npos) << c.what;
    if (!c.visit) {
      EXPECT_EQ(rig.sink.out, "") << c.what << ": the terminal is never drawn on";
      continue;
    }
    // Only the visit that loads its record has a limit argument, so load_code can pick the
    // expected ending. Without a limit an empty line stands where the limit line would be.
    const std::string limit =
        c.load_code == 0 ? "KERBLO: Time Limit of 30 minute(s) in effect.\n" : "\n";
    EXPECT_TRUE(rig.sysop.out.ends_with("KERBLO: Comport opened at COM2:19200,N,8,1.\n" + limit))
        << c.what << ": " << rig.sysop.out;
    EXPECT_EQ(rig.sink.out.rfind(ansi::ClearScreen(), 0), 0u) << c.what << ": cleared first";
    EXPECT_TRUE(rig.LocalShows("Active at ")) << c.what;
    EXPECT_TRUE(rig.sink.out.ends_with(tidy_end)) << c.what << ": left tidy";
  }
}

TEST(StartupWithoutHooks, GoesFromTheWelcomeStraightToLeaving) {
  StartupRig rig;
  EXPECT_EQ(rig.Run({"DOOR.SYS", "2", "@Fireside"}), 0);
  // Two line ends close the welcome and two open the goodbye. Finding all four in a row proves
  // that nothing is written between them.
  EXPECT_TRUE(rig.CallerGot("[1992.09.10]\n\r\n\r\n\r\n\r\x1b[1;36mThank you JOHN SMITH"));
}

TEST(LeavingLines, ForEachExitReason) {
  const std::string red = "\x1b[1;31m";
  const std::string back = red + "Returning you back to the BBS...\n\r";
  // The time limit has wording of its own, without the red line the other reasons share, and
  // launcher mode changes where it says the caller is going. A lost carrier has no bracketed
  // reason, and a plain quit writes nothing at all.
  const struct {
    ExitReasonCode reason;
    bool launcher;
    std::string bytes;
  } cases[] = {
      {ExitReasonCode::kNone, false, ""},
      {ExitReasonCode::kCarrier, false, back},
      {ExitReasonCode::kTwoMinutes, false, "[2 minutes left on BBS]\n\r" + back},
      {ExitReasonCode::kInactivity, false, "[2 minute inactivity]\n\r" + back},
      {ExitReasonCode::kTimeLimit, false,
       "[Time limit exceeded.]\n\rReturning you to the BBS...\n\r"},
      {ExitReasonCode::kTimeLimit, true, "[Time limit exceeded.]\n\rExiting to DOS...\n\r"},
      {ExitReasonCode::kSysop, false, "[Sysop Initiated Abort]\n\r" + back},
  };
  for (const auto& c : cases) {
    DoorRig rig;
    rig.state.ExitReason = c.reason;
    rig.state.LauncherMode = c.launcher;
    WriteLeavingLines(rig.door);
    EXPECT_EQ(rig.TakeSent(), c.bytes) << static_cast<int>(c.reason);
  }
}

TEST(Leaving, NegativeLimitSendsTheCallerBackAtTheFirstWait) {
  StartupRig rig;
  rig.WireAll();
  // A limit of -5 minutes is already used up when the visit starts, so this wait ends the visit
  // without a key. Leaving this way still counts as success: the exit code is 0 and the bulletins
  // are written.
  rig.menu = [](Door& d) { WaitForKey(d); };
  EXPECT_EQ(rig.Run({"DOOR.SYS", "2", "-5"}), 0);
  EXPECT_EQ(rig.state.ExitReason, ExitReasonCode::kTimeLimit);
  EXPECT_TRUE(rig.CallerGot("[Time limit exceeded.]\n\rReturning you to the BBS...\n\r\n\r\n\r"));
  EXPECT_EQ(rig.calls.back(), "bulletins");
}

TEST(Leaving, SysopAbortOutlastsALaterCarrierLoss) {
  StartupRig rig;
  rig.WireAll();
  rig.menu = [&rig](Door& d) {
    // The order is the point of the test: the wait takes in F8 and sets the reason before the
    // carrier drops. The loss is still reported on its own line, but it must not replace the
    // reason already set.
    rig.keyboard.PressF8();
    WaitForKey(d);
    rig.line.carrier = false;
  };
  EXPECT_EQ(rig.Run({"DOOR.SYS", "2"}), 0);
  EXPECT_EQ(rig.state.ExitReason, ExitReasonCode::kSysop);
  EXPECT_TRUE(rig.CallerGot("KERBLO: Loss of carrier.\n\r[Sysop Initiated Abort]\n\r"));
  EXPECT_EQ(rig.calls.back(), "bulletins");
}

TEST(Leaving, ASignalEndsTheVisitAsALostCarrierAndSavesTheRecord) {
  StartupRig rig;
  rig.WireAll();
  rig.menu = [&](Door& d) {
    rig.clock.end_requested = true;  // a signal came: the wait sees it at once
    // A return of 0 means no key was typed; LeaveNow tells the menu that the visit is over.
    EXPECT_EQ(WaitForKey(d), 0);
    EXPECT_TRUE(d.state.LeaveNow);
  };
  EXPECT_EQ(rig.Run({"DOOR.SYS", "2", "@Fireside"}), 0);
  EXPECT_EQ(rig.state.ExitReason, ExitReasonCode::kCarrier);
  EXPECT_TRUE(rig.CallerGot("\x1b[1;31mReturning you back to the BBS...\n\r"));
  EXPECT_EQ(rig.calls,
            (std::vector<std::string>{"read DOOR.SYS", "load", "menu", "save", "bulletins"}))
      << "launcher mode opens and closes no port";
}

}  // namespace
}  // namespace kerblo
