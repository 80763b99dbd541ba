// ReadDoorFile and WriteDoorFile on real files: the file's time, files that will
// not open or cannot be written, and a written file read back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "doorfile/door_file.h"
#include "doorfile/door_info.h"
#include "support/hostile_files.h"
#include "support/scratch_dir.h"

namespace kerblo {
namespace {

namespace fs = std::filesystem;

// Gives each test its own scratch directory and runs door files through WriteDoorFile and
// ReadDoorFile there. The tests compare the bytes on disk with FormatDoorFile, and the fields read
// back with those written. Failures fall into groups told apart by exit code: 1 when the file
// cannot be opened, 2 and 3 for bad contents, 101 when writing fails after opening. A failure to
// open is shown in colour 15, bad contents with -1. A test that sets a file's time must do so
// after writing it, since writing changes the time.
class DoorFileDisk : public ::testing::Test {
 protected:
  // Gives back the rights that one test takes from locked.sys, while the directory still exists:
  // members are destroyed after this. In the other tests the file is missing, and the error code
  // argument keeps that from throwing.
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_ / "locked.sys", fs::perms::owner_all, ignored);
  }

  std::string PathOf(const std::string& name) const { return scratch_.File(name); }
  void WriteBytes(const std::string& name, const std::string& bytes) const {
    scratch_.Put(name, bytes);
  }
  std::string ReadBytes(const std::string& name) const { return scratch_.Get(name); }
  // Sets the file's last-write time to today at h:m:s, local time.
  // Sets the file's last write to h:m:s local time today; the moment it set.
  std::time_t SetWriteTime(const std::string& name, int h, int m, int s) const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    local.tm_hour = h;
    local.tm_min = m;
    local.tm_sec = s;
    // localtime_r filled this in for the present moment. With -1 mktime works out daylight saving
    // for the new time itself; the old flag could shift it by an hour on a day when the clocks
    // change.
    local.tm_isdst = -1;
    const std::time_t moment = mktime(&local);
    // Access and write time are both set, with no fraction of a second, so the time read back can
    // equal the returned moment exactly.
    const timespec times[2] = {{moment, 0}, {moment, 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, PathOf(name).c_str(), times, 0), 0);
    return moment;
  }

  testing::ScratchDir scratch_;
  // Initialised from scratch_, so it must stay declared below it: members are set up in the order
  // of declaration.
  const fs::path& dir_ = scratch_.Path();
  ShareState share_;
};

// Only the port's text is set before writing; PortNumber 2 is worked out from "COM2:" when the
// file is read.
TEST_F(DoorFileDisk, WrittenFileReadsBackWithItsTime) {
  DoorInfo original = LauncherDefaults("John Smith");
  original.GraphicsMode = "GR";
  original.PortText = "COM2:";
  original.ConnectBps = 14400;
  const std::string path = PathOf("FIRESIDE.SYS");
  ASSERT_TRUE(WriteDoorFile(path, original, share_).ok);
  EXPECT_EQ(ReadBytes("FIRESIDE.SYS"), FormatDoorFile(original));

  // Two seconds before midnight and, further down, one second after it: the ends of the day, where
  // a slip in the time would also change the date.
  const std::time_t late = SetWriteTime("FIRESIDE.SYS", 23, 59, 58);
  DoorInfo read;
  const DoorFileResult result = ReadDoorFile(path, read, share_);
  ASSERT_TRUE(result.ok) << result.message;
  EXPECT_EQ(read.DoorFileWritten, late);
  EXPECT_EQ(read.PortNumber, 2);
  EXPECT_EQ(read.ConnectBps, 14400);
  EXPECT_EQ(read.CallerName, "John Smith");
  EXPECT_EQ(FormatDoorFile(read), FormatDoorFile(original));

  const std::time_t early = SetWriteTime("FIRESIDE.SYS", 0, 0, 1);
  // Reads into the same DoorInfo again, so the time left by the first read has to be replaced.
  ASSERT_TRUE(ReadDoorFile(path, read, share_).ok);
  EXPECT_EQ(read.DoorFileWritten, early);
}

TEST_F(DoorFileDisk, WritingReplacesALongerFile) {
  // 5000 bytes are more than the formatted file takes. Were the old contents not cut off, the rest
  // of them would follow the new ones.
  WriteBytes("DOOR.SYS", std::string(5000, 'x'));
  const DoorInfo info = LauncherDefaults("Ann");
  ASSERT_TRUE(WriteDoorFile(PathOf("DOOR.SYS"), info, share_).ok);
  EXPECT_EQ(ReadBytes("DOOR.SYS"), FormatDoorFile(info));
}

TEST_F(DoorFileDisk, FilesThatCannotBeOpened) {
  // The port line is valid, so it is the missing right to read that makes this file fail.
  WriteBytes("locked.sys", "COM1:\r\n");
  fs::permissions(dir_ / "locked.sys", fs::perms::none);
  fs::create_directory(dir_ / "a directory");
  std::vector<std::string> names = {"missing.sys", "a directory"};
  if (geteuid() != 0) names.push_back("locked.sys");  // root reads it all the same
  for (const auto& name : names) {
    const std::string path = PathOf(name);
    DoorInfo info;
    info.CallerName = "untouched";
    const DoorFileResult result = ReadDoorFile(path, info, share_);
    EXPECT_FALSE(result.ok) << name;
    EXPECT_EQ(result.exit_code, 1) << name;
    EXPECT_EQ(result.message, "\xfe Unable to open \"" + path + "\".") << name;
    EXPECT_EQ(result.message_color, 15) << name;
    EXPECT_EQ(info.CallerName, "untouched") << name;
  }
}

// The port is settled before the numbers: an empty file or "COMX:" gives 3 even with a good speed
// behind it, whereas "2400BPS" after a good port gives 2. The 100000 letters without a line end
// are one bad port line.
TEST_F(DoorFileDisk, BadFilesOnDiskGiveTheirCodes) {
  const struct {
    const char* name;
    std::string bytes;
    int exit_code;
    const char* message_start;
  } cases[] = {
      {"empty.sys", "", 3, "\xfe Error determining Comport from \""},
      {"format.sys", "COM1:\r\n2400BPS\r\n", 2, "\xfe Error in DOOR.SYS format in \""},
      {"comx.sys", "COMX:\r\n2400\r\n", 3, "\xfe Error determining Comport from \""},
      {"long.sys", std::string(100000, 'L'), 3, "\xfe Error determining Comport from \""},
  };
  for (const auto& c : cases) {
    WriteBytes(c.name, c.bytes);
    DoorInfo info;
    const DoorFileResult result = ReadDoorFile(PathOf(c.name), info, share_);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.name;
    // The expected start ends with the opening quote; the path and the closing quote are added
    // here.
    EXPECT_EQ(result.message, c.message_start + PathOf(c.name) + "\".") << c.name;
    EXPECT_EQ(result.message_color, -1) << c.name;
  }
  // Whatever follows the end-of-file mark is never looked at.
  WriteBytes("marked.sys", "COM1:\r\n2400\r\n\x1a" + std::string(100000, '\xff'));
  DoorInfo info;
  ASSERT_TRUE(ReadDoorFile(PathOf("marked.sys"), info, share_).ok);
  EXPECT_EQ(info.ConnectBps, 2400);
}

TEST_F(DoorFileDisk, NamesThatAreNoRegularFileCannotBeOpened) {
  for (const testing::HostileFile& file : testing::HostileFiles()) {
    // A directory for each kind, so that the name DOOR.SYS is free when the next one is made.
    testing::ScratchDir dir;
    ASSERT_TRUE(testing::MakeHostileFile(dir, "DOOR.SYS", file.kind)) << file.what;
    const std::string path = dir.File("DOOR.SYS");
    DoorInfo info;
    const DoorFileResult result = ReadDoorFile(path, info, share_);
    if (testing::IsSpecial(file.kind)) {
      EXPECT_EQ(result.exit_code, 1) << file.what;
      EXPECT_EQ(result.message, "\xfe Unable to open \"" + path + "\".") << file.what;
    } else {
      // Read only as far as its lines need: a run of NULs names no port.
      EXPECT_EQ(result.exit_code, 3) << file.what;
      EXPECT_EQ(result.message, "\xfe Error determining Comport from \"" + path + "\".")
          << file.what;
    }
  }
}

TEST_F(DoorFileDisk, OnlyTheFirstPartOfAFileIsRead) {
  // A line far longer than any field still lets the lines after it be read,
  // as long as they lie within the part that is read.
  const std::string long_line(kDoorFileReadLimit - 200, 'x');
  // The nine short lines before the name take 37 bytes, and its line end with the "My House" line
  // takes 12. That is 49 of the 200 bytes left free, so both lines lie within the limit. The name
  // itself is cut to 255.
  WriteBytes("long.sys", "COM1:\r\n2400\r\n8\r\n1\r\n2400\r\nY\r\nN\r\nN\r\nN\r\n" + long_line +
                             "\r\nMy House\r\n");
  DoorInfo info;
  ASSERT_TRUE(ReadDoorFile(PathOf("long.sys"), info, share_).ok);
  EXPECT_EQ(info.CallerName, std::string(255, 'x'));
  EXPECT_EQ(info.CallingFrom, "My House");
  // Nothing after the part that is read is looked at.
  WriteBytes("beyond.sys", "COM1:\r\n" + std::string(kDoorFileReadLimit, ' ') + "2400\r\n");
  ASSERT_TRUE(ReadDoorFile(PathOf("beyond.sys"), info, share_).ok);
  EXPECT_EQ(info.ConnectBps, 0);
}

TEST_F(DoorFileDisk, FilesThatCannotBeWritten) {
  fs::create_directory(dir_ / "a directory");
  // One path lacks its parent directory and the other is itself a directory, so both fail on
  // opening, before a byte is written.
  for (const std::string& path :
       {PathOf("no such directory/FIRESIDE.SYS"), PathOf("a directory")}) {
    const DoorFileResult result = WriteDoorFile(path, LauncherDefaults("Ann"), share_);
    EXPECT_FALSE(result.ok) << path;
    EXPECT_EQ(result.exit_code, 1) << path;
    EXPECT_EQ(result.message, "\xfe Unable to open \"" + path + "\".");
    EXPECT_EQ(result.message_color, 15);
  }
}

TEST_F(DoorFileDisk, AFailedWriteIsFatalWithItsDosError) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  // This device can be opened but refuses each write as if the disk were full, which reaches the
  // error path behind a successful open. Hence the message about writing and not the one about
  // opening.
  const DoorFileResult result = WriteDoorFile("/dev/full", LauncherDefaults("Ann"), share_);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.exit_code, 101);  // disk write error: the disk is full
  EXPECT_EQ(result.message, "\xfe Error writing \"/dev/full\".");
}

}  // namespace
}  // namespace kerblo
