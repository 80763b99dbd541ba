// The text back-end: appending after the end-of-file mark, 128-byte blocks,
// the sharing mode around every open and close, and failures reported.
#include "sharedfile/shared_text.h"

#include <gtest/gtest.h>

#include "support/scratch_dir.h"

namespace kerblo {
namespace {

using testing::ScratchDir;

// A SharedText is bound to a path and a ShareState by AssignSharedText, opened by OpenRead, Create
// or OpenAppend, used, and closed; the tests then compare the bytes on disk. Written text gathers
// in a buffer and reaches the file a block at a time, with the rest following at Close, so a write
// error may surface later than the call that caused it. Methods return 0 or an error code. Filler
// makes repeatable text of a given length from the alphabet, with no line ends or marks in it.
std::string Filler(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

TEST(SharedTextAppend, StartsAtTheMarkInTheLastBlockOrAtTheEnd) {
  // The mark is byte 0x1A, the DOS end-of-file character. Only the last block is searched for it,
  // so where it stands decides whether new text replaces it or goes after everything.
  std::string mark_at_end = Filler(50) + '\x1a';
  std::string mark_at_100 = Filler(300);
  mark_at_100[100] = '\x1a';
  std::string mark_at_260 = Filler(300);
  mark_at_260[260] = '\x1a';
  const struct {
    const char* what;
    bool exists;
    std::string before;
    std::string after;
  } cases[] = {
      {"last byte is the mark", true, mark_at_end, Filler(50) + "NEW"},
      {"no mark", true, Filler(40), Filler(40) + "NEW"},
      {"empty file", true, "", "NEW"},
      {"missing file", false, "", "NEW"},
      // A 300-byte file is searched from offset 256: the mark at 100 stays.
      {"mark in an earlier block", true, mark_at_100, mark_at_100 + "NEW"},
      // The rest after the mark is cut, so no old bytes follow the new text.
      {"mark at 260 of 300", true, mark_at_260, mark_at_260.substr(0, 260) + "NEW"},
      {"mark as first byte of the last block", true, Filler(256) + '\x1a' + "zz",
       Filler(256) + "NEW"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    if (c.exists) dir.Put("BULL.TXT", c.before);
    ShareState state;
    SharedText text;
    AssignSharedText(text, dir.File("BULL.TXT"), state);
    // A missing file is created here instead of failing, so the caller need not check first.
    ASSERT_EQ(text.OpenAppend(), 0) << c.what;
    EXPECT_EQ(text.State(), SharedText::Mode::kWriting);
    EXPECT_EQ(text.Write("NEW"), 0);
    EXPECT_EQ(text.Close(), 0);
    EXPECT_EQ(dir.Get("BULL.TXT"), c.after) << c.what;
  }
}

TEST(SeekToEofMark, FindsTheMarkPastSixteenMegabytes) {
  ScratchDir dir;
  ShareState state;
  const DosHandle handle = DosCreate(dir.File("big"), state);
  ASSERT_NE(handle, kNoHandle);
  // This is 16777516. The last block starts at 16777472, so the mark is 44 bytes into it, at an
  // offset that does not fit in 24 bits.
  const std::int64_t mark_at = (std::int64_t{1} << 24) + 300;
  int error = 0;
  DosTruncate(handle, mark_at + 10, error);  // sparse: no real 16 MiB written
  ASSERT_EQ(DosSeek(handle, mark_at, 0, error), mark_at);
  DosWrite(handle, "\x1a", 1, error);
  EXPECT_EQ(SeekToEofMark(handle, error), mark_at);
  // The handle must be left on the mark itself, so that the next write goes over it.
  EXPECT_EQ(DosSeek(handle, 0, 1, error), mark_at);
  DosClose(handle, error);
}

TEST(SharedTextCreate, WritesInBlocksOfOneHundredTwentyEight) {
  ScratchDir dir;
  dir.Put("OUT", "old text that must go");
  ShareState state;
  SharedText text;
  AssignSharedText(text, dir.File("OUT"), state);
  ASSERT_EQ(text.Create(), 0);
  EXPECT_EQ(dir.Get("OUT"), "");
  ASSERT_EQ(text.Write(Filler(100)), 0);
  EXPECT_EQ(dir.Get("OUT"), "") << "nothing reaches the file before the block is full";
  // 100 + 30 + 2 for the line end is 132, so 128 go out and 4 stay in the buffer.
  ASSERT_EQ(text.WriteLn(Filler(30)), 0);  // 132 bytes: one block out
  EXPECT_EQ(dir.Get("OUT").size(), 128u);
  EXPECT_EQ(text.BufferedBytes(), 4u);
  ASSERT_EQ(text.Close(), 0);
  EXPECT_EQ(dir.Get("OUT"), Filler(100) + Filler(30) + "\r\n");

  // A closed text can be bound to another path and used again.
  AssignSharedText(text, dir.File("HUNDRED"), state);
  ASSERT_EQ(text.Create(), 0);
  ASSERT_EQ(text.Write(Filler(100)), 0);
  EXPECT_EQ(dir.Get("HUNDRED"), "");
  ASSERT_EQ(text.Close(), 0);
  // The last block is written at its real length, without padding up to 128.
  EXPECT_EQ(dir.Get("HUNDRED").size(), 100u);
}

TEST(SharedText, OpenModeIsNormalAfterEveryOpenAndClose) {
  ScratchDir dir;
  dir.Put("F", "line\r\n");
  ShareState state;
  SharedText text;
  AssignSharedText(text, dir.File("F"), state);
  // The order is harmless: Create empties the file, and OpenAppend works on an empty one.
  int (SharedText::*opens[])() = {&SharedText::OpenRead, &SharedText::Create,
                                  &SharedText::OpenAppend};
  for (auto open : opens) {
    // A mode other than normal is put in first, so the check proves that the open itself set it
    // back.
    state.OpenMode = 0x41;
    ASSERT_EQ((text.*open)(), 0);
    EXPECT_EQ(state.OpenMode, ShareNormal);
    state.OpenMode = 0x40;
    ASSERT_EQ(text.Close(), 0);
    EXPECT_EQ(state.OpenMode, ShareNormal);
  }
  AssignSharedText(text, dir.File("missing"), state);
  state.OpenMode = 0x41;
  EXPECT_EQ(text.OpenRead(), kDosFileNotFound);
  // A failed open must reset the mode too, or the next open by other code would inherit it.
  EXPECT_EQ(state.OpenMode, ShareNormal);
  EXPECT_EQ(text.State(), SharedText::Mode::kClosed);
}

TEST(SharedTextRead, OpensInSharedReadModeAndReadsLines) {
  ScratchDir dir;
  // Lines may end in CR LF, a lone CR or a lone LF, and the mark ends the last one. The literal is
  // split after \x1a because the "a" of "after" would be read as another hex digit.
  dir.Put("T",
          "first\r\nsecond\rthird\nfourth\x1a"
          "after the mark");
  ShareState state;
  SharedText text;
  AssignSharedText(text, dir.File("T"), state);
  ASSERT_EQ(text.OpenRead(), 0);
  std::string line;
  std::vector<std::string> lines;
  while (!text.Eof()) {
    ASSERT_EQ(text.ReadLine(line), 0);
    lines.push_back(line);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "third", "fourth"}));
  // A text open for reading gives a different code from a closed one.
  EXPECT_EQ(text.Write("x"), kTextNotOpenForOutput);
  EXPECT_EQ(text.Close(), 0);
  EXPECT_EQ(text.ReadLine(line), kTextNotOpen);
}

TEST(SharedTextRead, LinesLongerThanABlock) {
  ScratchDir dir;
  // 300 characters span three blocks of 128, so the line must be put together across refills.
  const std::string longer = Filler(300);
  dir.Put("T", longer + "\r\n" + "end");
  ShareState state;
  SharedText text;
  AssignSharedText(text, dir.File("T"), state);
  ASSERT_EQ(text.OpenRead(), 0);
  std::string line;
  ASSERT_EQ(text.ReadLine(line), 0);
  EXPECT_EQ(line, longer);
  ASSERT_EQ(text.ReadLine(line), 0);
  // The last line counts even without a line end.
  EXPECT_EQ(line, "end");
  EXPECT_TRUE(text.Eof());
  text.Close();
}

TEST(SharedTextFailures, ACreateFailureIsReportedWithItsCode) {
  ScratchDir dir;
  ShareState state;
  SharedText text;
  AssignSharedText(text, dir.File("no/such/folder/KERBLO.BBS"), state);
  EXPECT_EQ(text.Create(), kDosFileNotFound);
  EXPECT_EQ(text.OpenAppend(), kDosFileNotFound);
  EXPECT_EQ(text.State(), SharedText::Mode::kClosed);
  // After a failed open the text is closed, so writing is refused and nothing is buffered.
  EXPECT_EQ(text.Write("x"), kTextNotOpen);
}

TEST(SharedTextFailures, AFullDiskIsReportedNotSilent) {
  ShareState state;
  SharedText text;
  AssignSharedText(text, "/dev/full", state);
  ASSERT_EQ(text.Create(), 0);
  EXPECT_EQ(text.Write(Filler(10)), 0);  // still in the buffer
  // 10 + 200 is more than a block, so the buffer has to be written out, and the device refuses it.
  EXPECT_EQ(text.Write(Filler(200)), kDosWriteFault);
  // The failure keeps coming back from later calls, so a caller that checks only Close still
  // learns of it.
  EXPECT_EQ(text.WriteLn("more"), kDosWriteFault);
  EXPECT_EQ(text.Close(), kDosWriteFault);

  // Opening again clears the old failure, so the next short write succeeds in the buffer.
  ASSERT_EQ(text.Create(), 0);
  EXPECT_EQ(text.Write("short"), 0);
  EXPECT_EQ(text.Close(), kDosWriteFault) << "the rest written at closing fails too";
}

}  // namespace
}  // namespace kerblo
