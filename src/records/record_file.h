// KERBLO.DAT, the player record file every node shares: finding or creating the
// caller's record at start-up, writing it back, and reading the file in blocks.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/outcome.h"
#include "records/player_record.h"
#include "records/record_codec.h"
#include "sharedfile/shared_file.h"
#include "terminal/door_console.h"

namespace kerblo {

inline constexpr std::string_view kRecordFileName = "KERBLO.DAT";

// Told to a first-time caller, in light red, when the file holds 65,535 records
// already and so has no room for the caller's record.
inline constexpr std::string_view kRecordFileFullLine =
    "The player file is full!  Your games this visit will not be kept.";

// Where the record file and the bulletins lie, and the sharing state their opens
// use. The program uses the current directory and its one sharing state.
struct RecordFiles {
  std::string directory;  // empty: the current directory
  ShareState& share;

  std::string PathOf(std::string_view file_name) const;
  std::string RecordPath() const { return PathOf(kRecordFileName); }
};

// An operation on the record or bulletin files returns an Outcome: its exit
// code is 100 after a failed first open, else the DOS error number. Main
// releases the port with DTR kept up and ends through its one exit path.

// A byte range of the record file that nodes lock (exclusively, waiting for
// other holders).
struct LockRange {
  std::int64_t offset;
  std::int64_t length;
};
// Held by every node that adds or saves a record, and by a bulletin writer while
// it reads the file: every byte the file has or may grow to.
inline constexpr LockRange kRecordWritersLock{0, INT64_MAX - 1};
// The two offsets beyond the writers' range order the bulletin writers (a
// bulletin lock never keeps a writer out). The order lock is held from before a
// writer's reading of the file to the replacing of both bulletins, so the
// bulletins are replaced in the order the file was read; the next reader's is
// held by the one writer whose reading is still to come or under way.
inline constexpr LockRange kBulletinOrderLock{INT64_MAX - 1, 1};
inline constexpr LockRange kBulletinNextReaderLock{INT64_MAX, 1};

// DosLock of a range: action 0 locks, 1 unlocks.
inline bool LockRecordRange(DosHandle handle, std::uint8_t action, LockRange range,
                            ShareState& share) {
  return DosLock(handle, action, range.offset, range.length, share);
}

// Where the caller's record stands in the file, as the last load or save found
// or put it: the number of the record, none when not known.
struct RecordPlace {
  std::optional<std::uint32_t> index;
};

// Finds the caller's record (name cut to 30 characters) or appends a first-time
// one, leaving it in current_player, and writes the progress line to the caller.
// When the file is full the caller is told that this visit's games are not kept.
// place (may be null) is told where the record was found or appended.
Outcome LoadPlayer(DoorConsole& console, const RecordFiles& files, std::string_view name,
                   PlayerRecord& current_player, RecordPlace* place = nullptr);

// Writes record over the first stored record of the same name, or appends it when
// there is none. Writes and appends hold an exclusive lock of the whole file, so
// nodes never lose each other's new records. With a known place whose record
// still holds the name, that record is overwritten without a search; a record
// moved or removed meanwhile (by the sysop's maintenance of the file) is searched
// for under the lock. place (may be null) is told where the record now stands.
Outcome SavePlayer(const RecordFiles& files, const PlayerRecord& record,
                   RecordPlace* place = nullptr);

// What a save decides under the writers' lock, where no other node or the
// sysop's tool can change the file: the name to store the record under (asked
// first), then the record to store, given the one the file holds under that
// name now (null when it holds none).
struct RecordUpdate {
  std::function<std::string()> name;
  std::function<PlayerRecord(const PlayerRecord* on_file)> merge;
};

// SavePlayer with the record made from the file's own: found and written as
// SavePlayer finds and writes it (appended when the name is on file no more).
Outcome UpdatePlayer(const RecordFiles& files, const RecordUpdate& update,
                     RecordPlace* place = nullptr);

// Reads the whole records of an open file in order, a block at a time, so that a
// scan costs one system call per block and the same memory for any file. Bytes
// after the last whole record are not a record, and neither is anything after
// record 65,535 (kMaxRecords), which no record number reaches.
class RecordReader {
 public:
  // Reading starts at record first_record, wherever the handle stood before.
  RecordReader(DosHandle handle, std::uint32_t first_record = 0);

  // Every whole record the block holds, at least one, in file order: the bytes
  // of record after record. Empty at the end of the file or on a failure. The
  // bytes stay valid until the next call.
  std::span<const std::uint8_t> NextRecords();
  // The number of the record after the last one handed out.
  std::uint32_t Position() const { return position_; }
  // 0, or the DOS error number of a failed read or move.
  int Error() const { return error_; }

 private:
  // 64 KiB a read: a file of 65,535 records in 81 reads.
  static constexpr std::size_t kBlockRecords = 809;

  // Makes a whole record available; false at the end of the file or on a failure.
  bool Fill();

  DosHandle handle_;
  std::uint32_t position_;
  int error_ = 0;
  std::size_t used_ = 0;  // bytes held in block_
  std::size_t next_ = 0;  // offset of the next record in block_
  bool at_end_ = false;
  std::vector<std::uint8_t> block_;
};

}  // namespace kerblo
