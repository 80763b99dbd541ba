// LoadPlayer, SavePlayer and the block reader of KERBLO.DAT.
#include "records/record_file.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/exit_codes.h"
#include "platform/file_replace.h"
#include "terminal/text_util.h"

namespace kerblo {
namespace {

constexpr std::int64_t OffsetOf(std::uint32_t record) {
  return static_cast<std::int64_t>(record) * static_cast<std::int64_t>(kRecordSize);
}

// Opens an existing file in the sharing mode of kind, leaving ShareNormal selected
// afterwards so that no other open inherits the mode.
DosHandle OpenShared(const RecordFiles& files, const std::string& path, std::uint8_t kind) {
  SelectShareMode(kind, files.share);
  const DosHandle handle = DosOpen(path, files.share.OpenMode, files.share);
  SelectShareMode(ShareNormal, files.share);
  return handle;
}

// Closes a handle; returns the first error of error and the close.
int CloseKeeping(DosHandle handle, int error) {
  if (handle == kNoHandle) return error;
  int close_error = 0;
  DosClose(handle, close_error);
  return error != 0 ? error : close_error;
}

// The handles of one operation, closed however it ends.
class Handles {
 public:
  DosHandle reader = kNoHandle;
  DosHandle writer = kNoHandle;
  bool locked = false;

  // Unlocks and closes both; returns error, or the first failure of closing.
  int Finish(int error, ShareState& share) {
    if (locked && !LockRecordRange(writer, 1, kRecordWritersLock, share) && error == 0) {
      error = share.ShareError;
    }
    locked = false;
    error = CloseKeeping(writer, error);
    error = CloseKeeping(reader, error);
    writer = reader = kNoHandle;
    return error;
  }
};

// Scans for name with reader, a block at a time; the index of the first match,
// or none (the reader then stands at the end of the file).
std::optional<std::uint32_t> FindName(RecordReader& reader, std::string_view name,
                                      PlayerRecord* found_record) {
  for (std::span<const std::uint8_t> records = reader.NextRecords(); !records.empty();
       records = reader.NextRecords()) {
    const std::uint32_t first =
        reader.Position() - static_cast<std::uint32_t>(records.size() / kRecordSize);
    for (std::size_t at = 0; at < records.size(); at += kRecordSize) {
      const ConstRecordBytes bytes{records.data() + at, kRecordSize};
      if (!RecordNameIs(bytes, name)) continue;
      if (found_record != nullptr) DecodePlayerRecord(bytes, *found_record);
      return first + static_cast<std::uint32_t>(at / kRecordSize);
    }
  }
  return std::nullopt;
}

// True when record index of the file is whole and holds name (then decoded into
// found_record); error is set when the file could not be read there.
bool RecordAtHolds(DosHandle reader, std::uint32_t index, std::string_view name, int& error,
                   PlayerRecord* found_record) {
  std::array<std::uint8_t, kRecordSize> bytes{};
  DosSeek(reader, OffsetOf(index), 0, error);
  if (error != 0) return false;
  const std::int64_t got = DosRead(reader, bytes.data(), bytes.size(), error);
  const bool holds = error == 0 && got == static_cast<std::int64_t>(kRecordSize) &&
                     RecordNameIs(ConstRecordBytes{bytes}, name);
  if (holds && found_record != nullptr) DecodePlayerRecord(ConstRecordBytes{bytes}, *found_record);
  return holds;
}

int WriteRecordAt(DosHandle writer, std::uint32_t index, const PlayerRecord& record) {
  std::array<std::uint8_t, kRecordSize> bytes{};
  EncodePlayerRecord(record, bytes);
  int error = 0;
  DosSeek(writer, OffsetOf(index), 0, error);
  if (error != 0) return error;
  DosWrite(writer, bytes.data(), bytes.size(), error);
  return error;
}

// Appends record at the end of the file's whole records, so that bytes a broken
// write left after the last whole record are overwritten. A failed or short write
// cuts the file back to its whole records. A full file (65,535 records) takes no
// more: full is then set and nothing is written. stored_at is set to the record's
// number when it was written.
int AppendRecord(DosHandle writer, const PlayerRecord& record, bool& full,
                 std::optional<std::uint32_t>& stored_at) {
  int error = 0;
  const std::int64_t size = DosSeek(writer, 0, 2, error);
  if (error != 0) return error;
  const auto whole = static_cast<std::uint64_t>(size) / kRecordSize;
  full = whole >= kMaxRecords;
  if (full) return 0;
  const auto index = static_cast<std::uint32_t>(whole);
  error = WriteRecordAt(writer, index, record);
  if (error != 0) {
    int cut_error = 0;
    DosTruncate(writer, OffsetOf(index), cut_error);
    return error;
  }
  stored_at = index;
  return 0;
}

// Opens the writer's handle and locks the file against every other writer.
// The sysop's tool puts a changed file in place whole, by a rename made while
// it holds this lock on the old file: handles opened before that rename hold a
// file nobody reads any more. So once the lock is had, the name must still
// name the reader's file (and so the writer's, opened after it); else both are
// opened again and the new file locked.
int LockForWriting(const RecordFiles& files, Handles& handles) {
  const std::string path = files.RecordPath();
  for (;;) {
    handles.writer = OpenShared(files, path, ShareWrite);
    if (handles.writer == kNoHandle) return files.share.ShareError;
    if (!LockRecordRange(handles.writer, 0, kRecordWritersLock, files.share)) {
      return files.share.ShareError;
    }
    handles.locked = true;
    if (PathNamesFile(path, handles.reader)) return 0;
    handles.Finish(0, files.share);
    handles.reader = OpenShared(files, path, ShareRead);
    if (handles.reader == kNoHandle) return files.share.ShareError;
  }
}

// The end of the progress line when the record file cannot be had at all.
Outcome FirstOpenFailed(DoorConsole& console, int error, std::string_view doing) {
  console.DoorWriteLn("Unexpected error " + NumberText(error) + " while " + std::string(doing) +
                      " KERBLO.DAT!");
  return Outcome{kExitRecordFileFailed};
}

}  // namespace

std::string RecordFiles::PathOf(std::string_view file_name) const {
  if (directory.empty()) return std::string(file_name);
  std::string path = directory;
  if (path.back() != '/') path += '/';
  return path.append(file_name);
}

RecordReader::RecordReader(DosHandle handle, std::uint32_t first_record)
    : handle_(handle), position_(first_record), block_(kRecordSize * kBlockRecords) {
  DosSeek(handle_, OffsetOf(first_record), 0, error_);
  if (error_ != 0) at_end_ = true;
}

bool RecordReader::Fill() {
  if (used_ - next_ >= kRecordSize) return true;
  if (at_end_) return false;
  // Keep the part of a record the last block ended in, then fill up behind it.
  std::memmove(block_.data(), block_.data() + next_, used_ - next_);
  used_ -= next_;
  next_ = 0;
  while (used_ < kRecordSize && !at_end_) {
    const std::int64_t got = DosRead(handle_, block_.data() + used_, block_.size() - used_, error_);
    if (error_ != 0 || got <= 0) {
      at_end_ = true;
    } else {
      used_ += static_cast<std::size_t>(got);
    }
  }
  return used_ >= kRecordSize && error_ == 0;
}

std::span<const std::uint8_t> RecordReader::NextRecords() {
  // Records past the last one a record number can reach are never read, so a
  // scan ends however large the file is, or however fast it grows.
  if (position_ >= kMaxRecords || !Fill()) return {};
  const std::size_t whole =
      std::min<std::size_t>((used_ - next_) / kRecordSize, kMaxRecords - position_);
  const std::span<const std::uint8_t> records{block_.data() + next_, whole * kRecordSize};
  next_ += whole * kRecordSize;
  position_ += static_cast<std::uint32_t>(whole);
  return records;
}

Outcome LoadPlayer(DoorConsole& console, const RecordFiles& files, std::string_view name,
                   PlayerRecord& current_player, RecordPlace* place) {
  console.DoorColor(PcColor::kLightCyan);
  console.DoorWrite("Loading information for ");
  console.DoorColor(PcColor::kLightBlue);
  console.DoorWrite(name);
  console.DoorColor(PcColor::kLightCyan);
  console.DoorWrite("...");
  // The caller sees the line while the file is read (or waited for).
  console.DoorFlush();

  const std::string path = files.RecordPath();
  Handles handles;
  handles.reader = OpenShared(files, path, ShareRead);
  if (handles.reader == kNoHandle) {
    if (files.share.ShareError != kDosFileNotFound) {
      return FirstOpenFailed(console, files.share.ShareError, "loading");
    }
    // Created without emptying: another node may have made it a moment ago.
    const DosHandle created = DosCreateNew(path, files.share);
    if (created == kNoHandle) return FirstOpenFailed(console, files.share.ShareError, "creating");
    if (const int error = CloseKeeping(created, 0); error != 0) return Outcome{error};
    handles.reader = OpenShared(files, path, ShareRead);
    if (handles.reader == kNoHandle) {
      return FirstOpenFailed(console, files.share.ShareError, "loading");
    }
  }

  // The search holds the writers' lock, as a save does: another node adding the
  // same name waits for this one, and the sysop's tool, which moves records up
  // when it deletes one, never moves them under the search (which could then pass
  // over the caller's record, or read it half moved).
  if (const int error = LockForWriting(files, handles); error != 0) {
    return Outcome{handles.Finish(error, files.share)};
  }
  const std::string_view stored_name = StoredName(name);
  RecordReader reader(handles.reader);
  std::optional<std::uint32_t> stored_at = FindName(reader, stored_name, &current_player);
  if (reader.Error() != 0) return Outcome{handles.Finish(reader.Error(), files.share)};

  int error = 0;
  if (stored_at) {
    console.DoorWriteLn("Done!");
  } else {
    console.DoorNewLine();
    console.DoorWriteLn("Creating information for first time player!");
    current_player = PlayerRecord{};
    current_player.UserName = std::string(stored_name);
    bool full = false;
    error = AppendRecord(handles.writer, current_player, full, stored_at);
    if (error == 0 && full) {
      console.DoorColor(PcColor::kLightRed);
      console.DoorWriteLn(kRecordFileFullLine);
    }
  }
  if (place != nullptr) place->index = error == 0 ? stored_at : std::nullopt;
  return Outcome{handles.Finish(error, files.share)};
}

Outcome SavePlayer(const RecordFiles& files, const PlayerRecord& record, RecordPlace* place) {
  RecordUpdate update;
  update.name = [&record] { return record.UserName; };
  update.merge = [&record](const PlayerRecord*) { return record; };
  return UpdatePlayer(files, update, place);
}

Outcome UpdatePlayer(const RecordFiles& files, const RecordUpdate& update, RecordPlace* place) {
  Handles handles;
  handles.reader = OpenShared(files, files.RecordPath(), ShareRead);
  if (handles.reader == kNoHandle) return Outcome{files.share.ShareError};
  if (const int error = LockForWriting(files, handles); error != 0) {
    return Outcome{handles.Finish(error, files.share)};
  }

  const std::string name(StoredName(update.name()));
  // Where the record was is where it is, unless the file was rearranged since:
  // the name stored there tells, and only then is the file searched.
  std::optional<std::uint32_t> stored_at;
  PlayerRecord on_file;
  int error = 0;
  if (place != nullptr && place->index &&
      RecordAtHolds(handles.reader, *place->index, name, error, &on_file)) {
    stored_at = place->index;
  }
  if (error != 0) return Outcome{handles.Finish(error, files.share)};
  if (!stored_at) {
    RecordReader reader(handles.reader);
    stored_at = FindName(reader, name, &on_file);
    if (reader.Error() != 0) return Outcome{handles.Finish(reader.Error(), files.share)};
  }

  PlayerRecord to_store = update.merge(stored_at ? &on_file : nullptr);
  to_store.UserName = name;
  if (stored_at) {
    error = WriteRecordAt(handles.writer, *stored_at, to_store);
  } else {
    bool full = false;  // the caller was told so when the visit began
    error = AppendRecord(handles.writer, to_store, full, stored_at);
  }
  if (place != nullptr) place->index = error == 0 ? stored_at : std::nullopt;
  return Outcome{handles.Finish(error, files.share)};
}

}  // namespace kerblo
