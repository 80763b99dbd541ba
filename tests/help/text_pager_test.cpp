// The help viewer on real files: pages, the question between them, the end of
// the file, files that will not open and lines that are too long.
#include "help/text_pager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>

#include "support/door_rig.h"
#include "support/hostile_files.h"
#include "support/scratch_dir.h"

namespace kerblo {
namespace {

using testing::DoorRig;

// Runs ViewTextFile against a simulated caller and compares the exact bytes sent, colour sequences
// included. The constants and small builders here spell out the pieces of that stream, and each
// expectation joins them in order. The fixture answers from its clock hook: when the viewer waits,
// the hook looks at how the output ends and types the key that fits. A test therefore fills
// `answers` before it calls View.
const std::string kCyan = "\x1b[0;36m";
const std::string kLightCyan = "\x1b[1;36m";
const std::string kYellow = "\x1b[1;33m";
const std::string kWhite = "\x1b[1;37m";
// The prompt is wiped after the key: backspace, blank, backspace, seven times for the seven
// characters of "[Pause]".
const std::string kPause = "\x1b[1;34m[Pause]\b \b\b \b\b \b\b \b\b \b\b \b\b \b";
const std::string kEnd = kWhite + "End of File. \n\r";

// Clears the screen and then pads with 65 blanks, so "Page" starts in column 66.
std::string Header(int page) {
  return "\n\r\x1b[2J" + kCyan + std::string(65, ' ') + "Page " + kYellow + std::to_string(page) +
         "\n\r";
}
std::string Shown(const std::string& line) { return kLightCyan + line + "\n\r"; }
// The echoed answer follows "(Yes/No)" directly. The fixture's hook recognises the open question
// by that ending.
std::string Asked(bool yes) {
  return kYellow + "Continue? " + kWhite + "(Yes/No)" + (yes ? " Yes!\n\r" : " No!\n\r");
}

// Holds one simulated caller, one share state and one directory for a test; several views in a
// test run on the same rig.
class TextPager : public ::testing::Test {
 protected:
  TextPager() {
    // The caller answers each question from `answers`, and each pause with a key.
    rig_.clock.on_wait = [this] {
      // A key is still waiting to be read. Typing another now would use up an answer meant for a
      // later question.
      if (!rig_.line.typed.empty()) return;
      const std::string& sent = rig_.line.sent;
      if (sent.ends_with("(Yes/No)") && !answers.empty()) {
        rig_.line.Type(std::string(1, answers.front()));
        answers.pop_front();
      } else if (sent.ends_with("[Pause]")) {
        rig_.line.Type(" ");
      }
    };
  }

  // Each call writes the same name again, so a test has one such file at a time.
  std::string File(const std::string& bytes) {
    dir_.Put("how2play.doc", bytes);
    return dir_.File("how2play.doc");
  }

  // Views the file and returns what the caller was sent.
  std::string View(const std::string& path, int lines_per_page) {
    // The page length is a single byte, so the values that make sense here are 0 to 255.
    ViewTextFile(rig_.door, path, static_cast<std::uint8_t>(lines_per_page), share_);
    return rig_.TakeSent();
  }

  DoorRig rig_;
  ShareState share_;
  // Taken from the front, one per wait at a question. Once it is empty nothing more is typed
  // there, so a test must supply a key for each question it expects.
  std::deque<char> answers;
  // A directory of this test's own: tests of two builds (or two checkouts) may
  // run at the same moment on one machine.
  testing::ScratchDir dir_;
};

TEST_F(TextPager, EmptyFileShowsTheFirstHeaderAndTheEnd) {
  EXPECT_EQ(View(File(""), 23), Header(1) + kEnd + kPause);
}

TEST_F(TextPager, FileShorterThanAPageNeverAsks) {
  EXPECT_EQ(View(File("one\r\ntwo\r\n"), 23),
            Header(1) + Shown("one") + Shown("two") + kEnd + kPause);
}

// A full page brings the question even when no text follows. Three lines at three per page ask
// once: yes opens an empty page 2, and no still reports the end of the file.
TEST_F(TextPager, ExactlyOnePageAsksOnceAndEndsOnce) {
  const std::string path = File("a\r\nb\r\nc\r\n");
  answers = {'y'};
  EXPECT_EQ(View(path, 3), Header(1) + Shown("a") + Shown("b") + Shown("c") + Asked(true) +
                               Header(2) + kEnd + kPause);
  answers = {'n'};
  EXPECT_EQ(View(path, 3),
            Header(1) + Shown("a") + Shown("b") + Shown("c") + Asked(false) + kEnd + kPause);
}

// With lines left unread, no leads straight to the pause and the end line is not shown.
TEST_F(TextPager, NoInTheMiddleStopsWithoutTheEnd) {
  answers = {'x', 'n'};  // x is no answer: the question waits on
  EXPECT_EQ(View(File("1\n2\n3\n4\n5\n"), 2),
            Header(1) + Shown("1") + Shown("2") + Asked(false) + kPause);
}

TEST_F(TextPager, PagesFollowOneAnother) {
  answers = {'y', 'y'};
  EXPECT_EQ(View(File("1\n2\n3\n4\n5"), 2), Header(1) + Shown("1") + Shown("2") + Asked(true) +
                                                Header(2) + Shown("3") + Shown("4") + Asked(true) +
                                                Header(3) + Shown("5") + kEnd + kPause);
}

// 300 lines at 255 per page leave 45 for page 2, so there is one question.
TEST_F(TextPager, PagesOf255LinesForAPageLengthOfNothing) {
  std::string text;
  for (int i = 1; i <= 300; ++i) text += std::to_string(i) + "\r\n";
  answers = {'y'};
  const std::string sent = View(File(text), 255);
  EXPECT_NE(sent.find(Shown("255") + Asked(true) + Header(2) + Shown("256")), std::string::npos);
  // The first and the last occurrence being the same place proves that the question was asked
  // exactly once.
  EXPECT_EQ(sent.find("Continue?"), sent.rfind("Continue?"));
}

// Zero is treated as one line per page: two lines fill pages 1 and 2, and page 3 holds only the
// end.
TEST_F(TextPager, NoLinesPerPageShowsOneLineAPage) {
  answers = {'y', 'y'};
  EXPECT_EQ(View(File("a\nb\n"), 0), Header(1) + Shown("a") + Asked(true) + Header(2) + Shown("b") +
                                         Asked(true) + Header(3) + kEnd + kPause);
}

TEST_F(TextPager, LineEndsLongLinesAndTheEndOfTextMark) {
  const std::string long_line(300, 'x');
  // Covers CR LF, LF and CR alone as line ends, an empty line, and 300 characters cut to 255. The
  // text after \x1a must not appear. The literal is split there because the "a" of "after" would
  // otherwise be read as part of the hex escape.
  const std::string text =
      "crlf\r\nlf\nlone cr\rempty next\r\n\r\n" + long_line + "\r\ntail\x1a" + "after the mark\r\n";
  EXPECT_EQ(View(File(text), 23), Header(1) + Shown("crlf") + Shown("lf") + Shown("lone cr") +
                                      Shown("empty next") + Shown("") +
                                      Shown(std::string(255, 'x')) + Shown("tail") + kEnd + kPause);
}

TEST_F(TextPager, MissingFileIsReportedAndTheViewerReturns) {
  const std::string path = dir_.File("nothing.doc");
  EXPECT_EQ(View(path, 23), "\x1b[1;31m\"" + path + "\" was not found!\n\r" + kPause);
}

TEST_F(TextPager, OtherOpenFailureIsReportedOnThePausesLine) {
  // The path runs through a regular file, so the open fails for another reason than a missing
  // name. This report has no line end before the pause, unlike the one for a missing file.
  const std::string path = File("x") + "/below";  // a file used as a directory
  EXPECT_EQ(View(path, 23), "\x1b[1;31mError 3 accessing \"" + path + "\"!" + kPause);
}

TEST_F(TextPager, CallerLeavingAtTheQuestionEndsWithoutEndOrPause) {
  // Replaces the fixture's hook, so no key is typed: the carrier drops while the question is open.
  rig_.clock.on_wait = [this] {
    if (rig_.line.sent.ends_with("(Yes/No)")) rig_.line.carrier = false;
  };
  const std::string sent = View(File("1\n2\n3\n4\n"), 2);
  EXPECT_TRUE(rig_.state.LeaveNow);
  EXPECT_TRUE(sent.ends_with(Header(2))) << sent;
  EXPECT_EQ(sent.find("End of File"), std::string::npos);
  EXPECT_EQ(sent.find("[Pause]"), std::string::npos);
}

// A file with text shows nothing at all, not even a header, while an empty one still gets its end
// line.
TEST_F(TextPager, AlreadyLeavingShowsNothingButTheEndOfAnEmptyFile) {
  rig_.state.LeaveNow = true;
  EXPECT_EQ(View(File("a\n"), 23), "");
  EXPECT_EQ(View(File(""), 23), kEnd);
}

TEST_F(TextPager, NamesThatAreNoPlainFileAreReportedAtOnce) {
  for (const testing::HostileFile& file : testing::HostileFiles()) {
    // The kinds that are not special are skipped here; the huge sparse file has its own test
    // below.
    if (!testing::IsSpecial(file.kind)) continue;
    testing::ScratchDir dir;
    ASSERT_TRUE(testing::MakeHostileFile(dir, "how2play.doc", file.kind)) << file.what;
    const std::string path = dir.File("how2play.doc");
    EXPECT_EQ(View(path, 23), "\x1b[1;31mError 5 accessing \"" + path + "\"!" + kPause)
        << file.what;
  }
}

TEST_F(TextPager, ReadFailureAfterTheOpenIsReportedAndTheViewerReturns) {
  // The process's own memory is a regular file whose first byte cannot be read.
  const std::string path = dir_.File("how2play.doc");
  ASSERT_EQ(symlink("/proc/self/mem", path.c_str()), 0);
  // The open succeeds, so the header of page 1 is already out when the first read fails.
  EXPECT_EQ(View(path, 23), Header(1) + "\x1b[1;31mError 100 accessing \"" + path + "\"!" + kPause);
}

TEST_F(TextPager, ALineTooLongToBeTextEndsTheText) {
  // The exact limit is still a line and is shown cut to 255, with "next" after it. One byte more
  // ends the text there, and "next" is not reached.
  const std::string longest(kPagerLineReadMax, 'x');
  EXPECT_EQ(View(File(longest + "\r\nnext\r\n"), 23),
            Header(1) + Shown(std::string(255, 'x')) + Shown("next") + kEnd + kPause);
  EXPECT_EQ(View(File(longest + "y\r\nnext\r\n"), 23),
            Header(1) + Shown(std::string(255, 'x')) + kEnd + kPause);
}

TEST_F(TextPager, AHugeSparseFileEndsAfterItsFirstLine) {
  testing::ScratchDir dir;
  ASSERT_TRUE(testing::MakeHostileFile(dir, "how2play.doc", testing::HostileKind::kSparseGiB));
  // The zero bytes hold no line end, so the limit on one line's length stops the reading. The
  // first 255 of them are shown as they are.
  EXPECT_EQ(View(dir.File("how2play.doc"), 23),
            Header(1) + Shown(std::string(255, '\0')) + kEnd + kPause);
}

}  // namespace
}  // namespace kerblo
