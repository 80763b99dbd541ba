// KERBLO.DAT as the sysop's tool holds it: opened and locked against every node's
// saves for the length of one command, read whole, and written back in place.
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

// The record file, open and holding the writers' lock every node takes for its
// saves and new players, so that no node writes while the tool reads and changes
// it. The lock goes when the object does.
class PlayerFile {
 public:
  enum class Missing { kFail, kCreate };

  // Opens the file in files' directory and takes the lock, waiting at most
  // wait_ms for nodes that hold it. A missing file fails unless missing is
  // kCreate; a name that is not a regular file always fails.
  static std::optional<PlayerFile> Open(const RecordFiles& files, Missing missing, ToolError& error,
                                        int wait_ms = kLockWaitMs);

  PlayerFile(PlayerFile&& other) noexcept;
  PlayerFile& operator=(PlayerFile&&) = delete;
  PlayerFile(const PlayerFile&) = delete;
  PlayerFile& operator=(const PlayerFile&) = delete;
  ~PlayerFile();

  const PlayerFileContents& Contents() const { return contents_; }

  // Makes the file hold exactly these records (and the old tail when keep_tail):
  // only the bytes from the first one that differs are written, and the file is
  // then cut to its new length, so a node reading meanwhile never finds a
  // record missing that is still to be kept.
  bool Replace(const std::vector<RecordImage>& records, bool keep_tail, ToolError& error);

  // Copies the file as it was read to KERBLO.DAT.<date>-<time>.bak beside it (a
  // "-2", "-3"... before ".bak" when that name is taken); the name made, or
  // nullopt with error set.
  std::optional<std::string> Backup(ToolError& error) const;

 private:
  PlayerFile(const RecordFiles& files, DosHandle handle);
  bool Read(ToolError& error);

  const RecordFiles* files_;
  DosHandle handle_;
  PlayerFileContents contents_;
};

// A DOS error number in words, for the tool's lines.
std::string DosErrorText(int error);

}  // namespace kerblo::sysop
