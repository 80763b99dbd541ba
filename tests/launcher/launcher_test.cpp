// The launcher's dialogue driven in-process: a screen model, scripted keys, a
// door file kept in memory and a runner that records each run of the game.
#include "launcher/launcher.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "doorfile/door_file.h"
#include "records/player_name.h"
#include "terminal/cp437.h"
#include "terminal/text_screen.h"

namespace kerblo {
namespace {

// The launcher's screen as an 80x25 PC text screen. Standard output goes to the
// model's console device, which obeys the ANSI sequences in it, while its line
// ends scroll inside the window, as the terminal's scroll region makes them.
class FakeScreen : public LauncherScreen {
 public:
  // A refused write leaves nothing behind: model, transcript and attrs stay as they were. An
  // accepted one adds one attribute per byte, which keeps attrs as long as transcript, so AttrOf
  // can use a transcript position as an index into attrs.
  bool Write(std::string_view cp437) override {
    if (Broken(cp437)) return false;
    model.Write(cp437);
    transcript += cp437;
    attrs.append(cp437.size(), static_cast<char>(model.TextAttr()));
    return true;
  }
  // The model changes even after output has broken; just the result tells. Broken() without text
  // cannot start a failure, since a non-empty breaks_at is not found in an empty string; it passes
  // on one that an earlier write has started.
  bool SetTextAttr(std::uint8_t attr) override {
    model.SetTextAttr(attr);
    return !Broken();
  }
  bool SetWindow(int top, int bottom) override {
    model.SetWindow(1, top, TextScreen::kColumns, bottom);
    return !Broken();
  }
  bool GotoXY(int x, int y) override {
    model.GotoXY(x, y);
    return !Broken();
  }
  bool ClearWindow() override {
    model.ClrScr();
    return !Broken();
  }
  bool WriteStandardOutput(std::string_view bytes) override {
    if (Broken(bytes)) return false;
    for (char c : bytes) {
      if (c == '\r' || c == '\n') {
        model.Write(std::string_view(&c, 1));
      } else {
        model.DeviceWrite(std::string_view(&c, 1));
      }
    }
    standard_output += bytes;
    transcript += bytes;
    // The escape sequences carry their own colours, so no text attribute is noted for these bytes.
    // The zeros keep attrs in step with transcript; AttrOf("TEST") would give 0.
    attrs += std::string(bytes.size(), '\0');
    return true;
  }
  // FakeRunner copies this flag into each RunCall, which shows whether the terminal was handed
  // over before the game started.
  void ReleaseTerminal() override { released = true; }
  void TakeTerminal() override { released = false; }

  // The transcript's lines (split at CR LF); the last one is what is unfinished.
  std::vector<std::string> Lines() const {
    // Starting with one empty line keeps back() valid and the result non-empty. Text that ends in
    // CR LF leaves "" as the last entry, which is why tests look for the last finished line at
    // end()[-2].
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < transcript.size(); ++i) {
      // compare() stops at the end of the string, so a CR as the very last byte is no match and no
      // overrun. A lone CR or LF stays in its line as an ordinary character.
      if (transcript.compare(i, 2, "\r\n") == 0) {
        lines.emplace_back();
        ++i;
      } else {
        lines.back() += transcript[i];
      }
    }
    return lines;
  }
  // The whole line has to match, so a test also notices stray text before or after what it
  // expects.
  bool HasLine(std::string_view line) const {
    for (const std::string& l : Lines()) {
      if (l == line) return true;
    }
    return false;
  }
  // The attribute the first character of text was written in; -1 when absent.
  int AttrOf(std::string_view text) const {
    // Only the first occurrence counts, so the text asked for should not appear earlier in another
    // colour. The cast to an unsigned byte keeps attributes with the blink bit positive: 0x8C
    // comes back as 140 and cannot be mistaken for -1.
    const std::size_t at = transcript.find(text);
    return at == std::string::npos ? -1 : static_cast<std::uint8_t>(attrs[at]);
  }

  TextScreen model;
  std::string transcript;  // every byte written, standard output included
  std::string attrs;       // the attribute of each transcript byte
  std::string standard_output;
  bool released = false;
  std::string breaks_at;  // output fails from the first write holding this on

 private:
  // Once tripped, the failure is permanent, like a terminal that has gone away. The text in
  // breaks_at must lie within a single write; split over two writes it is not noticed. An empty
  // breaks_at means output never fails.
  bool Broken(std::string_view text = {}) {
    if (!broken_ && !breaks_at.empty() && text.find(breaks_at) != std::string_view::npos) {
      broken_ = true;
    }
    return broken_;
  }
  bool broken_ = false;
};

// Keys typed in advance; when they run out the keyboard is gone.
class FakeKeys : public LauncherKeys {
 public:
  explicit FakeKeys(std::string_view typed = {}) : keys(typed.begin(), typed.end()) {}
  // The count and the hook come before the key is taken, so on_wait sees the key about to be
  // delivered still in the queue, and the screen as it stands while the launcher waits. A wait
  // that finds no key is counted too.
  bool NextKey(std::uint8_t& key) override {
    ++waits;
    if (on_wait) on_wait();
    if (keys.empty()) return false;
    key = static_cast<std::uint8_t>(keys.front());
    keys.pop_front();
    return true;
  }
  std::deque<char> keys;
  std::function<void()> on_wait;
  int waits = 0;
};

// Door files as bytes in memory, read and written with the real layout.
class MemoryStore : public DoorFileStore {
 public:
  bool Exists(const std::string& name) override { return files.count(name) != 0; }
  // at() throws for a name that is not stored, so the launcher has to ask Exists first. The time
  // argument is a constant, 12 * 3600 = 43200, and not taken from a clock.
  DoorFileResult Read(const std::string& name, DoorInfo& info) override {
    return ParseDoorFile(files.at(name), std::int64_t{12} * 3600, name, info);
  }
  // writes counts attempts, failed ones included. With write_failure set the stored file stays
  // untouched, so a test can tell a refused save from a completed one.
  DoorFileResult Write(const std::string& name, const DoorInfo& info) override {
    ++writes;
    if (write_failure) return *write_failure;
    files[name] = FormatDoorFile(info);
    return DoorFileResult{true, 0, "", -1};
  }
  std::map<std::string, std::string> files;
  std::optional<DoorFileResult> write_failure;
  int writes = 0;
};

// A snapshot taken at the moment of the run. The values are copies, because the store and the
// screen go on changing after the game returns.
struct RunCall {
  std::string program;
  std::vector<std::string> arguments;
  std::string door_file;  // FIRESIDE.SYS as it stood when the game started
  bool terminal_released = false;
  bool full_window = false;
};

// Holds references to the store and the screen, so both must outlive it.
class FakeRunner : public GameRunner {
 public:
  FakeRunner(MemoryStore& store, FakeScreen& screen) : store_(store), screen_(screen) {}
  // The call is recorded before an outcome is chosen. Outcomes are used in order, one per run;
  // when none are left a default GameRun is returned, which tests without outcomes rely on as a
  // normal ending.
  GameRun Run(const std::string& program, const std::vector<std::string>& arguments) override {
    const auto file = store_.files.find(kLauncherDoorFile);
    calls.push_back({program, arguments, file == store_.files.end() ? "" : file->second,
                     screen_.released,
                     screen_.model.WindowTop() == 1 && screen_.model.WindowBottom() == 25});
    if (outcomes.empty()) return GameRun{};
    const GameRun next = outcomes.front();
    outcomes.pop_front();
    return next;
  }
  std::deque<GameRun> outcomes;
  std::vector<RunCall> calls;

 private:
  MemoryStore& store_;
  FakeScreen& screen_;
};

// The 26 lines of a fresh FIRESIDE.SYS for a player, written out by hand.
std::string DefaultDoorFile(const std::string& name, const std::string& graphics) {
  // Lines 1-9, the name on 10, 11-19, the colour answer on 20, 21-26.
  return "COM0:\r\n0\r\n8\r\n1\r\n0\r\nY\r\nN\r\nN\r\nN\r\n" + name +
         "\r\nMy House\r\nMy Phone\r\nMy Bus Phone\r\n\r\n999\r\n1\r\n01/01/80\r\n6000\r\n100\r\n" +
         graphics + "\r\n24\r\nY\r\n1,\r\n1\r\n01/01/99\r\n0\r\n";
}

std::vector<std::string> FileLines(const std::string& file) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  while (start < file.size()) {
    const auto end = file.find("\r\n", start);
    lines.push_back(file.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// One launcher with its four fakes. The runner refers to the store and screen beside it, so a
// copied Harness would still have its runner looking at the original's members; each test makes
// its own instead.
struct Harness {
  FakeScreen screen;
  FakeKeys keys;
  MemoryStore store;
  FakeRunner runner{store, screen};

  // Queues all keys first and then runs the dialogue to its end, returning the launcher's exit
  // code. Running out of keys counts as a lost keyboard, so typed must answer each question the
  // test means to pass.
  int Run(std::string_view typed) {
    keys.keys.insert(keys.keys.end(), typed.begin(), typed.end());
    return RunLauncher({screen, keys, store, runner});
  }
};

// The port on the first run is 4, although the door file's first line says COM0: and is not
// changed to match.
const std::vector<std::string> kFirstRun = {"FIRESIDE.SYS", "4", "@Fireside"};

TEST(CapitalizeName, TidiesWordsAndCutsAtThirty) {
  const struct {
    std::string typed, name;
  } cases[] = {
      {"  jOHN   smith", "John Smith"},
      {"john smith  ", "John Smith"},
      {"", ""},
      {"     ", ""},
      {"mary-JANE o'NEIL", "Mary-jane O'neil"},
      {"3rd eYE", "3rd Eye"},
      {"a\tb", "A\tb"},                    // only the space separates words
      {"\x82LAN z\x9A", "\x82lan Z\x9A"},  // PC letters are left as they are
      // The first 30 characters only, so the last word is cut short.
      {"abcdefghijklmnopqrstuvwxyzABCDEFG hij", "Abcdefghijklmnopqrstuvwxyzabcd"},
      {"abcdefghij abcdefghij abcdefghiJKLM", "Abcdefghij Abcdefghij Abcdefgh"},
      // Blanks count toward the 30: a word starting at the 31st is dropped.
      {std::string(29, ' ') + "x  yes", "X"},
      {std::string(30, ' ') + "late", ""},
  };
  // In the three-word case the first two words and their blanks use 10 + 1 + 10 + 1 = 22
  // characters, which leaves 8 for the last word: "Abcdefgh".
  for (const auto& c : cases) {
    EXPECT_EQ(CapitalizeName(c.typed), c.name) << '"' << c.typed << '"';
    EXPECT_LE(CapitalizeName(c.typed).size(), kNameLength);
  }
}

TEST(Launcher, FirstStartWritesTheDefaultsWithTheTidiedNameAndColourAnswer) {
  for (const auto& [answer, graphics] : {std::pair{"y", "GR"}, std::pair{"N", "NG"}}) {
    Harness h;
    EXPECT_EQ(h.Run(std::string("  jOHN   smith\ry") + answer), 0);

    // The echo shows the name as typed, with its two leading blanks; the tidied form first appears
    // in the question that follows.
    EXPECT_TRUE(h.screen.HasLine("Enter your name:   jOHN   smith"));
    EXPECT_TRUE(h.screen.HasLine("John Smith, is that correct? (Yes/No) Yes!"));
    EXPECT_EQ(h.store.files.at("FIRESIDE.SYS"), DefaultDoorFile("John Smith", graphics));
    ASSERT_EQ(h.runner.calls.size(), 1u);
    EXPECT_EQ(h.runner.calls[0].program, "./kerblo");
    EXPECT_EQ(h.runner.calls[0].arguments, kFirstRun);
    // The runner saw the same bytes that are stored at the end: the file was complete before the
    // game started and was not changed afterwards.
    EXPECT_EQ(h.runner.calls[0].door_file, DefaultDoorFile("John Smith", graphics));
    EXPECT_TRUE(h.screen.HasLine("Thank you for using Fireside Kerblo!"));
    EXPECT_FALSE(h.screen.released) << "the terminal is taken back after the game";
  }
}

TEST(Launcher, ScreenFollowsTheDialogueInOrderAndColour) {
  Harness h;
  EXPECT_EQ(h.Run("Ann\ryy"), 0);
  // The title goes to the status row without a line end, so the transcript's
  // first line runs on into the greeting.
  const std::string title =
      "Fireside 1.00 - the local launcher for Championship Kerblo, no BBS needed";
  const std::string colour_test =
      "\x1b[0;37;41mTEST\x1b[0m \x1b[1;37;42mTEST\x1b[0m "
      "\x1b[1;37;44mTEST\x1b[0m \x1b[5;37;45mTEST\x1b[0m";
  const std::vector<std::string> expected = {
      title + "Welcome to Fireside Kerblo!",
      "",
      "",
      "I need some information...",
      "Enter your name: Ann",
      "Ann, is that correct? (Yes/No) Yes!",
      "",
      "",
      colour_test,
      "Was the above line in multiple colors and blinking? (Yes/No) Yes!",
      "",
      "Saving information...",
      "Loading Championship Kerblo!",
      "Thank you for using Fireside Kerblo!",
      ""};
  // Comparing the whole transcript also catches an extra, missing or misplaced line, which
  // separate HasLine checks would let through.
  EXPECT_EQ(h.screen.Lines(), expected);
  // The colour line and its line end are the whole of standard output; the rest of the dialogue
  // goes through Write.
  EXPECT_EQ(h.screen.standard_output,
            "\x1b[0;37;41mTEST\x1b[0m \x1b[1;37;42mTEST\x1b[0m \x1b[1;37;44mTEST\x1b[0m "
            "\x1b[5;37;45mTEST\x1b[0m\r\n");
  EXPECT_EQ(h.screen.AttrOf("Fireside 1.00"), 7);
  EXPECT_EQ(h.screen.AttrOf("Welcome"), 15);
  EXPECT_EQ(h.screen.AttrOf("I need"), 7);
  EXPECT_EQ(h.screen.AttrOf("Enter your name"), 15);
  EXPECT_EQ(h.screen.AttrOf("Was the above"), 7);
  EXPECT_EQ(h.screen.AttrOf("Thank you"), 15);
}

TEST(Launcher, NoticeStaysOnRowTwentyFiveWhileTheWindowScrolls) {
  Harness h;
  // Many refused names scroll the window; the notice below it stays.
  std::string typed;
  // Each refusal takes a name line and a question line, so 20 of them produce at least 40 lines,
  // well past the 24 rows of the window.
  for (int i = 0; i < 20; ++i) typed += "Bob\rn";
  typed += "Bob\ry";
  bool checked = false;
  h.keys.on_wait = [&] {
    // The key is still queued while the hook runs, so a size of 1 means the launcher is waiting
    // for the very last key.
    if (h.keys.keys.size() != 1) return;  // the colour question's key
    checked = true;
    EXPECT_EQ(h.screen.model.WindowBottom(), 24);
    EXPECT_EQ(h.screen.model.RowText(25).substr(0, 13), "Fireside 1.00");
    EXPECT_EQ(h.screen.model.RowText(24).substr(0, 52),
              "Was the above line in multiple colors and blinking? ");
    EXPECT_EQ(h.screen.model.RowText(23).substr(0, 19), "TEST TEST TEST TEST");
  };
  EXPECT_EQ(h.Run(typed + "y"), 0);
  // The checks above sit in a hook that returns early on other keys; without this line the test
  // would pass even if they had never run.
  EXPECT_TRUE(checked);
  ASSERT_EQ(h.runner.calls.size(), 1u);
  EXPECT_TRUE(h.runner.calls[0].terminal_released);
  EXPECT_TRUE(h.runner.calls[0].full_window) << "the whole screen is the game's";
}

TEST(Launcher, SecondStartOffersTheNameFound) {
  Harness h;
  std::string file = DefaultDoorFile("John Smith", "NG");
  file.replace(file.find("6000"), 4, "1234");  // edited by hand: kept
  h.store.files["FIRESIDE.SYS"] = file;

  // The first y accepts the stored name, the second answers the colour question and turns the
  // stored NG into GR.
  EXPECT_EQ(h.Run("yy"), 0);
  EXPECT_TRUE(h.screen.HasLine("The name John Smith was found.  Use this? (Yes/No) Yes!"));
  EXPECT_EQ(h.screen.transcript.find("Enter your name"), std::string::npos);
  const std::vector<std::string> lines = FileLines(h.store.files.at("FIRESIDE.SYS"));
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[9], "John Smith");
  EXPECT_EQ(lines[17], "1234");
  EXPECT_EQ(lines[19], "GR") << "the colour test always decides";
}

TEST(Launcher, AnsweringNoAsksForANewNameUntilYes) {
  Harness h;
  h.store.files["FIRESIDE.SYS"] = DefaultDoorFile("John Smith", "GR");
  // The keys in order: n refuses the stored name, n refuses "Ann Lee", y accepts "Ann Lee-jones",
  // and the last n answers the colour question, hence NG in the file.
  EXPECT_EQ(h.Run("nann lee\rnANN LEE-JONES\ryn"), 0);
  EXPECT_TRUE(h.screen.HasLine("The name John Smith was found.  Use this? (Yes/No) No!"));
  EXPECT_TRUE(h.screen.HasLine("Ann Lee, is that correct? (Yes/No) No!"));
  EXPECT_TRUE(h.screen.HasLine("Ann Lee-jones, is that correct? (Yes/No) Yes!"));
  EXPECT_EQ(h.store.files.at("FIRESIDE.SYS"), DefaultDoorFile("Ann Lee-jones", "NG"));
}

TEST(Launcher, OnlySpacesEndsSilentlyAndKeepsTheFile) {
  {
    Harness h;
    const std::string file = DefaultDoorFile("John Smith", "GR");
    h.store.files["FIRESIDE.SYS"] = file;
    EXPECT_EQ(h.Run("n   \r"), 0);
    EXPECT_EQ(h.store.files.at("FIRESIDE.SYS"), file);
    EXPECT_EQ(h.store.writes, 0);
    EXPECT_TRUE(h.runner.calls.empty());
    EXPECT_EQ(h.screen.Lines().back(), "") << "nothing after the name line";
    // The prompt ends in one blank and three were typed, so four follow the colon.
    EXPECT_EQ(h.screen.Lines().end()[-2], "Enter your name:    ");
  }
  {
    Harness h;
    // Enter on an empty line ends the launcher in the same way, here with no door file to begin
    // with.
    EXPECT_EQ(h.Run("\r"), 0);
    EXPECT_TRUE(h.store.files.empty());
    EXPECT_TRUE(h.runner.calls.empty());
  }
}

TEST(Launcher, NameLineHasEchoBackspaceAndIgnoresOtherKeys) {
  Harness h;
  // DEL and BS both rub out; an arrow key (0, scan code) and controls do nothing;
  // rubbing out past the start does nothing.
  const std::string typed = std::string("\x7fJonn\x7f\bhn") + '\0' + "\x48\x01\x1b\ryy";
  // The name goes from "Jonn" to "Jon" to "Jo" and then "John". The arrow's scan code 0x48 is also
  // the letter H, so it must be swallowed with its leading 0 or the name would gain an H.
  EXPECT_EQ(h.Run(typed), 0);
  // Each rub-out is echoed as backspace, blank, backspace. There are two of them, so the DEL typed
  // on the empty line wrote nothing.
  EXPECT_TRUE(h.screen.HasLine("Enter your name: Jonn\b \b\b \bhn"));
  EXPECT_EQ(FileLines(h.store.files.at("FIRESIDE.SYS"))[9], "John");
}

TEST(Launcher, LongNameIsCutToThirtyBeforeTidying) {
  Harness h;
  EXPECT_EQ(h.Run("abcdefghijklmnopqrstuvwxyzABCDEFG hij\ryy"), 0);
  EXPECT_TRUE(h.screen.HasLine("Abcdefghijklmnopqrstuvwxyzabcd, is that correct? (Yes/No) Yes!"));
  // The line itself takes no more than fits on the row.
  Harness full;
  // HasLine wants the exact length, so keys beyond kNameLineLength must not be echoed. The 70
  // typed here has to stay above that limit for the check to mean anything.
  EXPECT_EQ(full.Run(std::string(70, 'x') + "\ryy"), 0);
  EXPECT_TRUE(full.screen.HasLine("Enter your name: " + std::string(kNameLineLength, 'x')));
}

TEST(Launcher, YesNoTakesOnlyYOrN) {
  Harness h;
  // q, 1, Enter, and extended keys whose scan codes read as letters (0,'Y' is
  // shift-F6; 0,'N' is keypad plus) are all ignored without echo.
  EXPECT_EQ(h.Run(std::string("Al\r") + "q1\r" + std::string("\0Y\0N", 4) + "Y" + "n"), 0);
  EXPECT_TRUE(h.screen.HasLine("Al, is that correct? (Yes/No) Yes!"));
  EXPECT_TRUE(h.screen.HasLine("Was the above line in multiple colors and blinking? (Yes/No) No!"));
}

TEST(Launcher, ExitCode255OffersAnotherPortUntilTheGameRuns) {
  Harness h;
  // Each pair is the DOS error and then the exit code. Ports 4 and 2 are refused with 255, and the
  // third run, on port 3, ends normally.
  h.runner.outcomes = {{0, 255}, {0, 255}, {0, 0}};
  // Keys other than 1-4 and Q are ignored at the port question, extended ones too.
  EXPECT_EQ(h.Run("Al\ryy"
                  "x7\r2" +
                  std::string("\0Q", 2) + "3"),
            0);

  // Three runs also show that the extended key 0,'Q' was not taken as Quit, which would have ended
  // the questions after the second.
  ASSERT_EQ(h.runner.calls.size(), 3u);
  EXPECT_EQ(h.runner.calls[0].arguments, kFirstRun);
  EXPECT_EQ(h.runner.calls[1].arguments,
            (std::vector<std::string>{"FIRESIDE.SYS", "2", "@Fireside"}));
  EXPECT_EQ(h.runner.calls[2].arguments,
            (std::vector<std::string>{"FIRESIDE.SYS", "3", "@Fireside"}));
  EXPECT_EQ(h.store.writes, 3) << "the door file is written before every run";
  // The port reaches the game on its command line only; the file stays as it was.
  EXPECT_EQ(h.runner.calls[2].door_file, DefaultDoorFile("Al", "GR"));

  // The number in brackets is the port just tried, so the first refusal names 4 and the second
  // names 2.
  EXPECT_TRUE(h.screen.HasLine("Kerblo did not like the Comport you selected. [4]"));
  EXPECT_TRUE(h.screen.HasLine("Kerblo did not like the Comport you selected. [2]"));
  EXPECT_TRUE(h.screen.HasLine("Please select a different Comport to retry, or Quit."));
  EXPECT_TRUE(h.screen.HasLine("Which Comport (1-4,Q): 2"));
  EXPECT_TRUE(h.screen.HasLine("Which Comport (1-4,Q): 3"));
  EXPECT_EQ(h.screen.AttrOf("Which Comport"), 15);
  EXPECT_EQ(h.screen.AttrOf("Kerblo did not"), 7);
  EXPECT_EQ(h.screen.Lines().end()[-2], "Thank you for using Fireside Kerblo!");
}

TEST(Launcher, QuitAtThePortQuestionEndsWithTheClosingLine) {
  Harness h;
  h.runner.outcomes = {{0, 255}};
  EXPECT_EQ(h.Run("Al\ryyq"), 0);
  EXPECT_EQ(h.runner.calls.size(), 1u);
  const std::vector<std::string> lines = h.screen.Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.end()[-3], "Which Comport (1-4,Q): Quit");
  EXPECT_EQ(lines.end()[-2], "Thank you for using Fireside Kerblo!");
}

TEST(Launcher, OtherEndingsOfTheGameShowOnlyTheClosingLine) {
  // A signal (high byte set) is not 255 either.
  for (const std::uint16_t code : std::initializer_list<std::uint16_t>{0, 5, 100, 0x10F, 0x1FF}) {
    // The low byte of 0x1FF is 255, yet no port question may follow: all 16 bits of the code have
    // to be compared.
    Harness h;
    h.runner.outcomes = {{0, code}};
    EXPECT_EQ(h.Run("Al\ryy"), 0) << code;
    EXPECT_EQ(h.runner.calls.size(), 1u);
    // The closing line comes directly after "Loading", which proves that nothing was reported in
    // between.
    EXPECT_EQ(h.screen.Lines().end()[-3], "Loading Championship Kerblo!") << code;
    EXPECT_EQ(h.screen.Lines().end()[-2], "Thank you for using Fireside Kerblo!") << code;
  }
}

TEST(Launcher, FailedStartsOfTheGameAreReported) {
  const struct {
    std::uint16_t dos_error;
    std::vector<std::string> lines;
  } cases[] = {
      {2, {"Unable to loacate file kerblo!"}},
      {8, {"Dos error: 8", "8 = Not enough memory to load Kerblo."}},
      {5, {"Dos error: 5"}},
      {11, {"Dos error: 11"}},
  };
  for (const auto& c : cases) {
    Harness h;
    h.runner.outcomes = {{c.dos_error, 0}};
    EXPECT_EQ(h.Run("Al\ryy"), 0);
    const std::vector<std::string> lines = h.screen.Lines();
    // The last two entries are the closing line and the empty remainder, so the slice ends before
    // them. For error 8 it runs from end - 4 to end - 2 and holds the two report lines.
    const std::vector<std::string> tail(
        lines.end() - 2 - static_cast<std::ptrdiff_t>(c.lines.size()), lines.end() - 2);
    EXPECT_EQ(tail, c.lines) << c.dos_error;
    // 0x8C is the blink bit 0x80 plus 0x0C, light red.
    EXPECT_EQ(h.screen.AttrOf(c.lines[0]), 0x8C) << "blinking light red";
    if (c.lines.size() > 1) {
      EXPECT_EQ(h.screen.AttrOf(c.lines[1]), 15);
    }
    EXPECT_EQ(h.screen.Lines().end()[-2], "Thank you for using Fireside Kerblo!");
  }
}

TEST(Launcher, FailedRetryIsReportedAndEndsTheQuestions) {
  Harness h;
  // The first run is refused with 255, key 1 picks another port, and the second run fails to start
  // with error 2. That ends the questions, although the game was never accepted.
  h.runner.outcomes = {{0, 255}, {2, 0}};
  EXPECT_EQ(h.Run("Al\ryy1"), 0);
  EXPECT_EQ(h.runner.calls.size(), 2u);
  EXPECT_EQ(h.screen.Lines().end()[-3], "Unable to loacate file kerblo!");
}

TEST(Launcher, BadDoorFileEndsWithItsMessageAndCode) {
  Harness h;
  h.store.files["FIRESIDE.SYS"] = "COMX:\r\n";
  EXPECT_EQ(h.Run("yy"), 3);
  EXPECT_EQ(h.screen.Lines().end()[-2],
            Cp437FromUtf8("■ Error determining Comport from \"FIRESIDE.SYS\"."));
  // The stored file is read before the first question, so a file that cannot be parsed ends the
  // launcher with both typed keys unused.
  EXPECT_EQ(h.keys.waits, 0);
  EXPECT_TRUE(h.runner.calls.empty());
}

TEST(Launcher, DoorFileThatCannotBeWrittenEndsBeforeTheGame) {
  Harness h;
  const std::string message = Cp437FromUtf8("■ Unable to open \"FIRESIDE.SYS\".");
  // The exit code 1, the message and its attribute 15 each come back out of the launcher, as the
  // checks below show.
  h.store.write_failure = DoorFileResult{false, 1, message, 15};
  EXPECT_EQ(h.Run("Al\ryy"), 1);
  EXPECT_TRUE(h.runner.calls.empty());
  // The message is the last finished line, so the closing thanks are not shown after a failed
  // save.
  EXPECT_EQ(h.screen.Lines().end()[-2], message);
  EXPECT_EQ(h.screen.AttrOf(message), 15);
  EXPECT_EQ(h.screen.transcript.find("Loading"), std::string::npos);
}

TEST(Launcher, BrokenScreenStopsWithAWriteFault) {
  const struct {
    std::string breaks_at;
    // Together the rows fix the order of the steps: questions, save, "Loading", game, thanks. A
    // break at "Loading" leaves a saved file but no run; one at "Thank you" still gives the fault
    // code although the game has run.
    bool asked, saved, ran;
  } cases[] = {
      {"Welcome", false, false, false}, {"is that correct", true, false, false},
      {"TEST", true, false, false},  // the colour test on standard output
      {"Loading", true, true, false},   {"Thank you", true, true, true},
  };
  for (const auto& c : cases) {
    Harness h;
    h.screen.breaks_at = c.breaks_at;
    EXPECT_EQ(h.Run("Al\ryy"), kExitLocalWriteFault) << c.breaks_at;
    EXPECT_EQ(h.keys.waits > 0, c.asked) << c.breaks_at;
    EXPECT_EQ(h.store.files.count("FIRESIDE.SYS"), c.saved ? 1u : 0u) << c.breaks_at;
    EXPECT_EQ(h.runner.calls.size(), c.ran ? 1u : 0u) << c.breaks_at;
  }
}

TEST(Launcher, KeyboardGoneOrControlCEndsQuietlyWithoutSaving) {
  for (const std::string& typed : std::vector<std::string>{
           "", "Al", "Al\r", "Al\ry", std::string("Al\ry\0", 5), "Al\x03", "Al\ry\x03"}) {
    // The 5 in the list above keeps the final zero byte: an extended key whose scan code never
    // arrives, which must end like any other lost keyboard.
    Harness h;
    // Losing the keyboard or pressing Control-C (0x03) is not an error: the exit code is 0, but
    // nothing is saved, run or thanked for.
    EXPECT_EQ(h.Run(typed), 0);
    EXPECT_TRUE(h.runner.calls.empty());
    EXPECT_TRUE(h.store.files.empty());
    EXPECT_EQ(h.screen.transcript.find("Thank you"), std::string::npos);
  }
}

}  // namespace
}  // namespace kerblo
