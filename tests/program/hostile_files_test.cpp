// The built programs given hostile data files: a FIFO no one writes, a link to
// /dev/zero, a directory, a bound socket and a sparse file of 1 GiB, as the door
// file, KERBLO.DAT, how2play.doc and the launcher's FIRESIDE.SYS. Each ends (or
// goes on at the menu) at once with its message, in little memory.
#include "support/hostile_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/door_texts.h"
#include "support/kerblo_run.h"
#include "support/pty_session.h"
#include "support/scratch_dir.h"

namespace kerblo::testing {
namespace {

constexpr int kLightRed = 12;
constexpr int kWhite = 15;
// Far above what a visit needs (sanitizer builds included), far below what
// reading a file without end would take.
constexpr long kMemoryLimitKiB = 64L * 1024;

std::string Case(const HostileFile& file, const char* name) {
  return std::string(name) + " is " + file.what;
}

// A program started by /usr/bin/time, a small program, so that the peak memory
// it reports is the program's own and not that of the test it was forked from.
class MeasuredRun {
 public:
  MeasuredRun(const std::string& program, std::vector<std::string> args, const ScratchDir& dir) {
    PtySession::Options options;
    options.program = "/usr/bin/time";
    options.args = {"-f", "%M", "-o", report_.File("peak"), program};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.working_directory = dir.Path().string();
    std::string error;
    session_ = PtySession::Start(options, &error);
    EXPECT_NE(session_, nullptr) << error;
  }
  bool Started() const { return session_ != nullptr; }
  PtySession* operator->() { return session_.get(); }

  // Waits for text written after the last text waited for.
  ::testing::AssertionResult Await(const std::string& text) {
    auto seen = session_->WaitForOutput(text, std::chrono::milliseconds(10000), from_);
    if (seen) from_ = session_->Output().find(text, from_) + text.size();
    return seen;
  }

  // The program ended with code within the harness's deadline, in little memory.
  void ExpectEnded(int code, const std::string& what) {
    EXPECT_EQ(session_->WaitForExit(), ExitedWith(code)) << what << "\n"
                                                         << session_->Screen().Text();
    // The last line of the report is the peak in KiB (a line about a failing
    // exit status may come first).
    std::string report = report_.Get("peak");
    while (!report.empty() && report.back() == '\n') report.pop_back();
    const long peak = std::atol(report.substr(report.rfind('\n') + 1).c_str());
    EXPECT_GT(peak, 0) << what << ": " << report;
    EXPECT_LT(peak, kMemoryLimitKiB) << what;
  }

 private:
  ScratchDir report_;
  std::unique_ptr<PtySession> session_;
  std::size_t from_ = 0;
};

MeasuredRun Kerblo(std::vector<std::string> args, const ScratchDir& dir) {
  return MeasuredRun(KerbloProgram(), std::move(args), dir);
}

// A visit from the launcher's door file, so that no line is needed.
MeasuredRun LauncherVisit(const ScratchDir& dir) {
  PutLauncherDoorFile(dir, "Ada Lovelace", "GR");
  return Kerblo({"FIRESIDE.SYS", "1", "@Fireside"}, dir);
}

// A row (on the screen or scrolled off it) that begins with text, in color.
void ExpectLine(const VtermScreen& screen, const std::string& text, int color,
                const std::string& what) {
  const std::optional<int> row = screen.FindSeenRow(text);
  ASSERT_TRUE(row.has_value()) << what << "\n" << screen.AllText();
  EXPECT_EQ(screen.RowText(*row).rfind(text, 0), 0u) << what << ": " << screen.RowText(*row);
  EXPECT_EQ(screen.CellAt(1, *row).PcForeground(), color) << what;
}

TEST(ProgramHostileFiles, DoorFileEndsAtOnceWithItsMessage) {
  for (const HostileFile& file : HostileFiles()) {
    const std::string what = Case(file, "DOOR.SYS");
    ScratchDir dir;
    ASSERT_TRUE(MakeHostileFile(dir, "DOOR.SYS", file.kind)) << what;
    MeasuredRun run = Kerblo({"DOOR.SYS", "1"}, dir);
    ASSERT_TRUE(run.Started());
    // A huge file without a line end is read only as far as its lines need,
    // and found to name no port.
    const bool special = IsSpecial(file.kind);
    run.ExpectEnded(special ? 1 : 3, what);
    if (special) {
      ExpectLine(run->Screen(), "■ Unable to open \"DOOR.SYS\".", kWhite, what);
    } else {
      EXPECT_GT(run->Screen().FindRow("■ Error determining Comport from \"DOOR.SYS\"."), 0)
          << what << "\n"
          << run->Screen().Text();
    }
    EXPECT_FALSE(run->Screen().Seen("Welcome")) << what;
  }
}

TEST(ProgramHostileFiles, RecordFileThatIsNoFileEndsWith100) {
  for (const HostileFile& file : HostileFiles()) {
    if (!IsSpecial(file.kind)) continue;  // a sparse file is a full record file, below
    const std::string what = Case(file, "KERBLO.DAT");
    ScratchDir dir;
    ASSERT_TRUE(MakeHostileFile(dir, "KERBLO.DAT", file.kind)) << what;
    MeasuredRun run = LauncherVisit(dir);
    ASSERT_TRUE(run.Started());
    run.ExpectEnded(100, what);
    // The progress line, completed by the error, runs on past the 80th column.
    EXPECT_TRUE(run->Screen().Contains(
        "Loading information for Ada Lovelace...Unexpected error 5 while loading KERBLO.D\nAT!"))
        << what << "\n"
        << run->Screen().Text();
    EXPECT_FALSE(run->Screen().Seen("MAIN MENU")) << what;
  }
}

TEST(ProgramHostileFiles, HelpFileIsReportedAndTheVisitGoesOn) {
  for (const HostileFile& file : HostileFiles()) {
    const std::string what = Case(file, "how2play.doc");
    ScratchDir dir;
    ASSERT_TRUE(MakeHostileFile(dir, "how2play.doc", file.kind)) << what;
    MeasuredRun visit = LauncherVisit(dir);
    ASSERT_TRUE(visit.Started());
    ASSERT_TRUE(visit.Await(kMainMenuPrompt)) << what;
    visit->Type("h");
    const bool special = IsSpecial(file.kind);
    // A sparse file's first line is shown; a line as long as that is no text,
    // so the text ends with it.
    ASSERT_TRUE(visit.Await(special ? "Error 5 accessing \"how2play.doc\"!" : "End of File. "))
        << what;
    ASSERT_TRUE(visit.Await("[Pause]")) << what;
    if (special) {
      ExpectLine(visit->Screen(), "Error 5 accessing \"how2play.doc\"![Pause]", kLightRed, what);
    }
    visit->Type(" ");
    ASSERT_TRUE(visit.Await(kMainMenuPrompt)) << what;
    visit->Type("q");
    ASSERT_TRUE(visit.Await("Thank you Ada Lovelace for playing Championship Kerblo!")) << what;
    visit.ExpectEnded(0, what);
  }
}

// KERBLO.DAT of n records of no name, made at once as a sparse file.
void PutEmptyRecords(const ScratchDir& dir, std::uintmax_t records) {
  dir.Put("KERBLO.DAT", "");
  std::filesystem::resize_file(dir.File("KERBLO.DAT"), records * 81);
}

TEST(ProgramHostileFiles, FullRecordFileTellsTheCallerTheGamesAreNotKept) {
  const std::string full_line = "The player file is full!  Your games this visit will not be kept.";
  const struct {
    std::uintmax_t records;
    bool full;
  } cases[] = {
      {65534, false},           // room for one more
      {65535, true},            // as many as a record number reaches
      {(1u << 30) / 81, true},  // a sparse file of 1 GiB
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.records) + " records";
    ScratchDir dir;
    PutEmptyRecords(dir, c.records);
    MeasuredRun visit = LauncherVisit(dir);
    ASSERT_TRUE(visit.Started());
    ASSERT_TRUE(visit.Await("Creating information for first time player!")) << what;
    ASSERT_TRUE(visit.Await(kMainMenuPrompt)) << what;
    if (c.full) {
      ExpectLine(visit->Screen(), full_line, kLightRed, what);
      // Straight below the line that announced the new record.
      const std::optional<int> row = visit->Screen().FindSeenRow(full_line);
      ASSERT_TRUE(row.has_value()) << what;
      EXPECT_EQ(visit->Screen().RowText(*row - 1), "Creating information for first time player!")
          << what;
    } else {
      EXPECT_FALSE(visit->Screen().Seen(full_line)) << what;
    }
    visit->Type("q");
    visit.ExpectEnded(0, what);
    const std::uintmax_t stored = c.full ? c.records : c.records + 1;
    EXPECT_EQ(std::filesystem::file_size(dir.File("KERBLO.DAT")), stored * 81) << what;
  }
}

TEST(ProgramHostileFiles, LauncherDoorFileThatIsNoFileEndsFiresideAtOnce) {
  for (const HostileFile& file : HostileFiles()) {
    const std::string what = Case(file, "FIRESIDE.SYS");
    ScratchDir dir;
    ASSERT_TRUE(MakeHostileFile(dir, "FIRESIDE.SYS", file.kind)) << what;
    MeasuredRun run(FIRESIDE_PROGRAM, {}, dir);
    ASSERT_TRUE(run.Started());
    const bool special = IsSpecial(file.kind);
    run.ExpectEnded(special ? 1 : 3, what);
    const std::string message = special ? "■ Unable to open \"FIRESIDE.SYS\"."
                                        : "■ Error determining Comport from \"FIRESIDE.SYS\".";
    EXPECT_GT(run->Screen().FindRow(message), 0) << what << "\n" << run->Screen().Text();
    EXPECT_FALSE(run->Screen().Seen("Enter your name")) << what;
    EXPECT_FALSE(run->Screen().Seen("was found")) << what;
  }
}

}  // namespace
}  // namespace kerblo::testing
