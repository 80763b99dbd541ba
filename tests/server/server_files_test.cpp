// The files a visit's server writes and reads: the node's DOOR32.SYS, read back
// by the door's own reader, and KERBLO.PWD with its Argon2id hashes.
#include <gtest/gtest.h>

#include <filesystem>

#include "doorfile/door32_file.h"
#include "platform/dos_error.h"
#include "server/password_file.h"
#include "server/visit_door_file.h"
#include "support/scratch_dir.h"

namespace kerblo {
namespace {

// Checks two file formats by using them from both ends. The door file is formatted from a visit
// and then parsed by the door's reader, so a change on one side that the other does not follow
// shows up here. The password file is tested first as text in memory, then as hashes, and last on
// disk in a scratch directory, where a lookup and a claim must tell a missing or taken name from a
// file that cannot be used.
TEST(VisitDoorFile, TheDoorReadsTheLineNameSpeedTimeAndNode) {
  for (const bool telnet : {true, false}) {
    VisitDoorFile file;
    file.telnet = telnet;
    file.descriptor = 3;
    file.name = "rita@KB";
    file.minutes = 45;
    file.node = 7;
    const std::string bytes = FormatVisitDoorFile(file);
    EXPECT_EQ(bytes.substr(0, 3), telnet ? "2\r\n" : "1\r\n");
    DoorInfo info;
    const DoorFileResult read = ParseDoor32File(bytes, 0, "DOOR32.SYS", info);
    ASSERT_TRUE(read.ok) << read.message;
    EXPECT_EQ(info.LineName, telnet ? "telnet:3" : "fd:3");
    EXPECT_EQ(info.CallerName, "rita@KB");
    // Speed and graphics mode are not set on the visit above; the formatter and the reader supply
    // them.
    EXPECT_EQ(info.ConnectBps, 38400);
    EXPECT_EQ(info.MinutesLeft, 45);
    EXPECT_EQ(info.NodeNumber, 7);
    EXPECT_EQ(info.GraphicsMode, "GR");
  }
}

TEST(PasswordFile, LinesOfNameAndHash) {
  // PasswordLine ends its line itself, so lines can simply be joined. The line without a tab is
  // skipped and does not hide those after it, and the carriage return after Ann's hash is not part
  // of the hash. Names match whole and by letter case: Rita is not Rita Hayworth, nor rita.
  const std::string contents = PasswordLine("Rita", "$argon2id$a") + "Bad line without a tab\n" +
                               PasswordLine("Rita Hayworth", "$argon2id$b") +
                               "Ann\t$argon2id$c\r\n";
  EXPECT_EQ(FindPasswordHash(contents, "Rita"), "$argon2id$a");
  EXPECT_EQ(FindPasswordHash(contents, "Rita Hayworth"), "$argon2id$b");
  EXPECT_EQ(FindPasswordHash(contents, "Ann"), "$argon2id$c");
  EXPECT_EQ(FindPasswordHash(contents, "rita"), std::nullopt);
  EXPECT_EQ(FindPasswordHash(contents, "Bad line without a tab"), std::nullopt);
}

TEST(PasswordFile, HashesAreArgon2idAndNeverThePassword) {
  const std::string hash = HashPassword("correct horse");
  ASSERT_TRUE(hash.starts_with("$argon2id$")) << hash;
  EXPECT_EQ(hash.find("correct horse"), std::string::npos);
  // Since the same password hashes differently each time, hashes cannot be compared as text;
  // PasswordMatches has to do the check.
  EXPECT_NE(HashPassword("correct horse"), hash);  // salted
  EXPECT_TRUE(PasswordMatches(hash, "correct horse"));
  EXPECT_FALSE(PasswordMatches(hash, "correct horsf"));
  // An empty or malformed stored hash is a plain mismatch, even when the password is empty too.
  EXPECT_FALSE(PasswordMatches("", ""));
  EXPECT_FALSE(PasswordMatches("$argon2id$garbage", "x"));
}

// A name already claimed is no failure; a file that cannot be used is, with
// its DOS error number and the file named for the log.
TEST(PasswordFile, ALookupAndAClaimSayWhetherTheFileCouldBeUsed) {
  testing::ScratchDir dir;
  dir.Put("KERBLO.PWD", PasswordLine("Ann", "$argon2id$a"));
  const PasswordLookup ann = LookUpPassword(dir.File("KERBLO.PWD"), 1000, "Ann");
  EXPECT_TRUE(ann.outcome.Ok());
  EXPECT_EQ(ann.hash, "$argon2id$a");
  // The outcome alone does not tell a claimant that the name is now theirs; stored must be looked
  // at as well. The contents compared below show that Ann's first hash survives.
  const PasswordClaim taken = ClaimPassword(dir.File("KERBLO.PWD"), "Ann", "$argon2id$b");
  EXPECT_TRUE(taken.outcome.Ok());
  EXPECT_FALSE(taken.stored);
  const PasswordClaim rita = ClaimPassword(dir.File("KERBLO.PWD"), "Rita", "$argon2id$c");
  EXPECT_TRUE(rita.outcome.Ok());
  EXPECT_TRUE(rita.stored);
  EXPECT_EQ(dir.Get("KERBLO.PWD"),
            PasswordLine("Ann", "$argon2id$a") + PasswordLine("Rita", "$argon2id$c"));

  // A directory is a path that exists but cannot serve as the password file. The message still
  // says KERBLO.PWD, not DIR.PWD.
  std::filesystem::create_directory(dir.File("DIR.PWD"));
  const PasswordLookup unread = LookUpPassword(dir.File("DIR.PWD"), 1000, "Ann");
  EXPECT_EQ(unread.outcome.ExitCode, kDosAccessDenied);
  EXPECT_EQ(unread.outcome.Why, "KERBLO.PWD: not a regular file");
  EXPECT_EQ(unread.hash, std::nullopt);
  const PasswordClaim unstored = ClaimPassword(dir.File("DIR.PWD"), "Rita", "$argon2id$c");
  EXPECT_EQ(unstored.outcome.ExitCode, kDosAccessDenied);
  EXPECT_EQ(unstored.outcome.Why, "KERBLO.PWD: not a regular file");
  EXPECT_FALSE(unstored.stored);
}

}  // namespace
}  // namespace kerblo
