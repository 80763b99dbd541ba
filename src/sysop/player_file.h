// KERBLO.DAT as the sysop's tool holds it: opened and locked against every node's
// saves for the length of one command, read whole, and replaced whole.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/player_record.h"
#include "records/record_codec.h"
#include "records/record_file.h"

namespace kerblo::sysop {

// The longest the tool waits for the nodes' lock before it gives up.
inline constexpr int kLockWaitMs = 10000;

// The 81 bytes of one stored record, as they lie in the file.
using RecordImage = std::array<std::uint8_t, kRecordSize>;

RecordImage EncodeImage(const PlayerRecord& record);
PlayerRecord DecodeImage(const RecordImage& image);

// A failure the tool reports in one line and ends with (nothing changed).
struct ToolError {
  int exit_code = 1;
  std::string line;
};

// The file's contents: its whole records and the bytes after the last of them.
struct PlayerFileContents {
  std::vector<RecordImage> records;
  std::string tail;  // bytes of a record cut short, normally empty
};

// The record file, open and holding the lock every node takes for its saves
// and new players, so that no node writes while the tool reads and changes it.
// A change is never made in the file itself: the new contents are written to a
// temporary beside it, flushed to the disk and renamed over it while the lock is
// held, so that the file is always either the old one or the new one, whole. A
// node that waited for the lock on the old file finds the name moved on and
// opens the new one. The lock goes when the object does.
class PlayerFile {
 public:
  enum class Missing { kFail, kCreate };
  // kRead holds the nodes' saves off with a shared lock on a handle that only
  // reads, so the commands that change nothing work on a file the sysop may
  // not write; kChange takes the writers' own exclusive lock.
  enum class Access { kRead, kChange };

  // Opens the file in files' directory and takes the lock, waiting at most
  // wait_ms for nodes that hold it. A missing file fails unless missing is
  // kCreate; a name that is not a regular file, or a symbolic link that leads
  // nowhere, always fails.
  static std::optional<PlayerFile> Open(const RecordFiles& files, Missing missing, Access access,
                                        ToolError& error, int wait_ms = kLockWaitMs);

  PlayerFile(PlayerFile&& other) noexcept;
  PlayerFile& operator=(PlayerFile&&) = delete;
  PlayerFile(const PlayerFile&) = delete;
  PlayerFile& operator=(const PlayerFile&) = delete;
  ~PlayerFile();

  const PlayerFileContents& Contents() const { return contents_; }

  // Puts a file holding exactly these records (and the old tail when keep_tail)
  // in place of the one read: written to a temporary, flushed, renamed over the
  // file (behind its links) and the directory flushed. On a failure before the
  // rename the temporary is removed and the file is as it was; error says so.
  bool Replace(const std::vector<RecordImage>& records, bool keep_tail, ToolError& error);

  // Copies the file as it was read to KERBLO.DAT.<date>-<time>.bak beside it (a
  // "-2", "-3"... before ".bak" when that name is taken), whole or not at all:
  // the copy is written and flushed under a temporary name and only then given
  // its own. The name made, or nullopt with error set.
  std::optional<std::string> Backup(ToolError& error) const;
  // Removes a copy Backup made, for a change that was then not made.
  void DropBackup(const std::string& name) const;

 private:
  PlayerFile(const RecordFiles& files, std::string target, DosHandle handle);
  bool Read(ToolError& error);
  // Writes bytes to a new temporary beside path, with the mode and owner of the
  // file read, and flushes it; its name, or nullopt (nothing left) with code set
  // and created telling whether the failure came after the file was made.
  std::optional<std::string> WriteTemporary(const std::string& path, const std::string& bytes,
                                            int& code, bool& created) const;

  const RecordFiles* files_;
  std::string target_;  // where the file lies, behind any symbolic links
  DosHandle handle_;
  PlayerFileContents contents_;
};

// A DOS error number in words, for the tool's lines.
std::string DosErrorText(int error);

}  // namespace kerblo::sysop
