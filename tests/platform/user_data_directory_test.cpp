// The data directory of an installed fireside on a real file system: made with
// its parents, private, entered, and given a link to the installed help text.
#include "platform/user_data_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/scratch_dir.h"

namespace kerblo {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// Each test enters a directory; the next one starts where this one began.
class DataDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    start_ = fs::current_path();
    scratch_.Put("how2play.doc", "the installed help\n");
    help_ = scratch_.File("how2play.doc");
  }
  // Runs before the fixture's members are destroyed, so the process has already left the scratch
  // directory when scratch_ goes.
  void TearDown() override { fs::current_path(start_); }

  // The mask drops the file type bits and keeps the permission, set-id and sticky bits. If stat
  // fails, info is still zeroed, so the result is 0 and the test carries on with a failure
  // recorded.
  static mode_t Mode(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }
  // umask can only be read by setting it, so it is set to 0 and put back at once. The mask belongs
  // to the whole process.
  static mode_t Umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
  }

  fs::path start_;
  ScratchDir scratch_;
  std::string help_;
};

TEST_F(DataDirectory, IsMadeWithItsParentsPrivateEnteredAndLinkedToTheHelpText) {
  const fs::path data = scratch_.Path() / "home" / ".local" / "share" / "kerblo";
  std::string error;
  ASSERT_TRUE(EnterDataDirectory(data.string(), help_, error)) << error;
  EXPECT_EQ(fs::current_path(), data);
  // Climbs from kerblo through share and .local to home. It ends only because data was built from
  // scratch_.Path().
  for (fs::path dir = data; dir != scratch_.Path(); dir = dir.parent_path()) {
    // The umask can take bits away from 0700 but add none: 022 leaves 0700.
    EXPECT_EQ(Mode(dir), 0700 & ~Umask()) << dir;
  }
  EXPECT_EQ(fs::read_symlink(data / "how2play.doc"), help_);
  EXPECT_EQ(scratch_.Get("home/.local/share/kerblo/how2play.doc"), "the installed help\n");

  // A second start finds everything in place and changes nothing.
  fs::current_path(start_);
  ASSERT_TRUE(EnterDataDirectory(data.string(), help_, error)) << error;
  EXPECT_EQ(fs::read_symlink(data / "how2play.doc"), help_);
}

TEST_F(DataDirectory, KeepsTheDirectorysModeAndAHelpTextOfItsOwn) {
  fs::create_directory(scratch_.Path() / "kerblo");
  // Set explicitly, so the umask has no say, and unlike 0700, so a reset mode would show.
  fs::permissions(scratch_.Path() / "kerblo", fs::perms(0750));
  scratch_.Put("kerblo/how2play.doc", "the player's own help\n");
  std::string error;
  ASSERT_TRUE(EnterDataDirectory(scratch_.File("kerblo"), help_, error)) << error;
  EXPECT_EQ(Mode(scratch_.Path() / "kerblo"), 0750u);
  EXPECT_FALSE(fs::is_symlink(scratch_.Path() / "kerblo" / "how2play.doc"));
  EXPECT_EQ(scratch_.Get("kerblo/how2play.doc"), "the player's own help\n");
}

TEST_F(DataDirectory, ReplacesALinkToAHelpTextThatIsGone) {
  fs::create_directory(scratch_.Path() / "kerblo");
  // The directory old is never made, so this link dangles: its name is taken, though a check that
  // follows links finds nothing.
  fs::create_symlink(scratch_.Path() / "old" / "how2play.doc",
                     scratch_.Path() / "kerblo" / "how2play.doc");
  std::string error;
  ASSERT_TRUE(EnterDataDirectory(scratch_.File("kerblo"), help_, error)) << error;
  EXPECT_EQ(fs::read_symlink(scratch_.Path() / "kerblo" / "how2play.doc"), help_);
}

TEST_F(DataDirectory, WithoutAnInstalledHelpTextThereIsNoLink) {
  std::string error;
  ASSERT_TRUE(EnterDataDirectory(scratch_.File("kerblo"), scratch_.File("missing.doc"), error))
      << error;
  // symlink_status looks at the entry itself, so even a dangling link to missing.doc would fail
  // this.
  EXPECT_FALSE(fs::exists(fs::symlink_status(scratch_.Path() / "kerblo" / "how2play.doc")));
}

TEST_F(DataDirectory, AFileInTheWayIsAFailureThatNamesIt) {
  scratch_.Put("kerblo", "not a directory");
  std::string error;
  EXPECT_FALSE(EnterDataDirectory(scratch_.File("kerblo"), help_, error));
  EXPECT_NE(error.find(scratch_.File("kerblo")), std::string::npos) << error;
  EXPECT_EQ(fs::current_path(), start_);

  scratch_.Put("plain", "a file where a parent should be");
  // The search below accepts an error naming either plain or the longer path under it.
  EXPECT_FALSE(EnterDataDirectory(scratch_.File("plain") + "/kerblo", help_, error));
  EXPECT_NE(error.find(scratch_.File("plain")), std::string::npos) << error;
}

}  // namespace
}  // namespace kerblo
