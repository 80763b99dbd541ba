// Opening, locking, reading, rewriting and backing up KERBLO.DAT for the tool.
#include "sysop/player_file.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/file_ops.h"
#include "platform/file_replace.h"
#include "platform/system_clock.h"
#include "sharedfile/shared_file.h"

namespace kerblo::sysop {
namespace {

// How often a lock held by a node is tried again.
constexpr int kLockRetryMs = 20;
// Enough for any file whose records a number can reach, and a little more.
constexpr std::size_t kReadBlock = 1 << 16;

std::string FileError(const std::string& doing, const std::string& path, int error) {
  return "cannot " + doing + " " + path + ": " + DosErrorText(error);
}

}  // namespace

// The image starts as all zeros, so no byte of it is ever indeterminate, whatever the encoder
// leaves unset.
RecordImage EncodeImage(const PlayerRecord& record) {
  RecordImage image{};
  EncodePlayerRecord(record, image);
  return image;
}

PlayerRecord DecodeImage(const RecordImage& image) {
  PlayerRecord record;
  DecodePlayerRecord(image, record);
  return record;
}

std::string DosErrorText(int error) {
  switch (error) {
    case kDosFileNotFound:
      return "no such file";
    case kDosPathNotFound:
      return "no such directory";
    case kDosTooManyFiles:
      return "too many open files";
    case kDosAccessDenied:
      return "permission denied";
    case kDosNoMemory:
      return "out of memory";
    case kDosLockViolation:
      return "locked by another program";
    case 80:
      return "the file exists";
    case kDosReadFault:
      return "read error";
    case kDosWriteFault:
      return "write error (is the disk full?)";
    default:
      return "DOS error " + std::to_string(error);
  }
}

// Only the address of files is kept, so the RecordFiles object must outlive this one.
PlayerFile::PlayerFile(const RecordFiles& files, DosHandle handle)
    : files_(&files), handle_(handle) {}

// The handle changes owner. Without the reset below, the destructor of the moved-from object would
// close it and drop the lock while the new owner still relies on both; Open's return moves the
// file this way.
PlayerFile::PlayerFile(PlayerFile&& other) noexcept
    : files_(other.files_), handle_(other.handle_), contents_(std::move(other.contents_)) {
  other.handle_ = kNoHandle;
}

PlayerFile::~PlayerFile() {
  if (handle_ == kNoHandle) return;
  // Closing the handle lets the lock go as well.
  int ignored = 0;
  DosClose(handle_, ignored);
}

std::optional<PlayerFile> PlayerFile::Open(const RecordFiles& files, Missing missing,
                                           ToolError& error, int wait_ms) {
  const std::string path = files.RecordPath();
  if (DosIsSpecialFile(path)) {
    error = {1, path + " is not a regular file"};
    return std::nullopt;
  }
  // Read and write access: the lock every node takes needs a handle that may write.
  SelectShareMode(ShareNormal, files.share);
  DosHandle handle = DosOpen(path, files.share.OpenMode, files.share);
  // Only a file that is not there is created. Any other failure to open, such as denied access, is
  // reported even with kCreate. ShareError is read again below, so it then tells why the creation
  // failed.
  if (handle == kNoHandle && files.share.ShareError == kDosFileNotFound &&
      missing == Missing::kCreate) {
    handle = DosCreateNew(path, files.share);
  }
  if (handle == kNoHandle) {
    const int code = files.share.ShareError;
    error = {1, code == kDosFileNotFound ? "no " + path + " here: is this the door's directory?"
                                         : FileError("open", path, code)};
    return std::nullopt;
  }
  // From here the object owns the handle, so every early return below closes it.
  PlayerFile file(files, handle);

  // With the default 10000 ms and 20 ms between tries this makes at most about 500 attempts. The
  // lock is tried before the deadline is looked at, so a wait_ms of 0 still gets one try.
  const std::int64_t deadline = MonotonicMs() + wait_ms;
  const LockRange range = kRecordWritersLock;
  while (!DosTryLock(handle, range.offset, range.length, files.share)) {
    // Only a lock held by someone else can clear by waiting; any other error ends the command at
    // once.
    if (files.share.ShareError != kDosLockViolation) {
      error = {1, FileError("lock", path, files.share.ShareError)};
      return std::nullopt;
    }
    if (MonotonicMs() >= deadline) {
      error = {1, path + " stayed locked by a node for " + std::to_string(wait_ms / 1000) +
                      " s; nothing changed, try again"};
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kLockRetryMs));
  }
  // The file is read only after the lock is held, so what is read cannot be outdated by a node's
  // save before Replace writes.
  if (!file.Read(error)) return std::nullopt;
  return file;
}

bool PlayerFile::Read(ToolError& error) {
  const std::string path = files_->RecordPath();
  int code = 0;
  // A failed seek sets code, which skips the loop and is reported below as a read error.
  DosSeek(handle_, 0, 0, code);
  std::string bytes;
  while (code == 0) {
    const std::size_t had = bytes.size();
    // The buffer grows by a full block and is then cut back to what arrived; a negative count is
    // taken as 0. The end of the file is a read of 0 bytes, so a short read does not end the loop.
    bytes.resize(had + kReadBlock);
    const std::int64_t got = DosRead(handle_, bytes.data() + had, kReadBlock, code);
    bytes.resize(had + static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    if (got <= 0) break;
  }
  if (code != 0) {
    error = {1, FileError("read", path, code)};
    return false;
  }
  // Integer division leaves the remainder as the tail: 200 bytes make 2 records of 81 and a tail
  // of 38.
  const std::size_t whole = bytes.size() / kRecordSize;
  contents_.records.resize(whole);
  for (std::size_t i = 0; i < whole; ++i) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * kRecordSize), kRecordSize,
                contents_.records[i].begin());
  }
  contents_.tail = bytes.substr(whole * kRecordSize);
  return true;
}

bool PlayerFile::Replace(const std::vector<RecordImage>& records, bool keep_tail,
                         ToolError& error) {
  const std::string path = files_->RecordPath();
  // The old bytes are rebuilt from memory, not read again. This holds because the lock is kept
  // since the read and contents_ is updated after each successful Replace.
  std::string old_bytes;
  for (const RecordImage& image : contents_.records) old_bytes.append(image.begin(), image.end());
  old_bytes += contents_.tail;
  std::string new_bytes;
  for (const RecordImage& image : records) new_bytes.append(image.begin(), image.end());
  if (keep_tail) new_bytes += contents_.tail;

  // The comparison stops at the end of the shorter side. With records A, B, C and B removed, it
  // stops at the first byte where C differs from B, at offset 81 or later; the bytes from there to
  // 162 are written and the file is cut from 243 to 162. When the last record goes, the new bytes
  // are a prefix of the old, nothing is written and only the cut is made.
  const auto differ =
      std::mismatch(new_bytes.begin(), new_bytes.end(), old_bytes.begin(), old_bytes.end());
  const auto from = static_cast<std::size_t>(differ.first - new_bytes.begin());
  int code = 0;
  if (from < new_bytes.size()) {
    DosSeek(handle_, static_cast<std::int64_t>(from), 0, code);
    if (code == 0) DosWrite(handle_, new_bytes.data() + from, new_bytes.size() - from, code);
  }
  // Cut only once the records that move up are in their new places.
  if (code == 0 && new_bytes.size() < old_bytes.size()) {
    DosTruncate(handle_, static_cast<std::int64_t>(new_bytes.size()), code);
  }
  if (code != 0) {
    error = {1, FileError("write", path, code)};
    return false;
  }
  // Changed only after the file was written, so that the next Replace compares with what the file
  // holds.
  contents_.records = records;
  if (!keep_tail) contents_.tail.clear();
  return true;
}

// The copy is made from contents_, not from the file, so it must be made before Replace:
// afterwards it would hold the new records.
std::optional<std::string> PlayerFile::Backup(ToolError& error) const {
  const std::string stem = std::string(kRecordFileName) + "." + LocalDateTimeStamp();
  std::string name;
  int fd = -1;
  int code = 0;
  for (int copy = 1; fd < 0 && copy <= 100000; ++copy) {
    name = stem + (copy == 1 ? "" : "-" + std::to_string(copy)) + ".bak";
    fd = OsCreateExclusive(files_->PathOf(name), code);
    // Only code 80, a name already taken, leads to the next name. Any other error would repeat for
    // every name, so it ends the search.
    if (fd < 0 && code != 80) break;
  }
  if (fd < 0) {
    error = {1, FileError("create", files_->PathOf(name), code) + "; nothing changed"};
    return std::nullopt;
  }
  std::string bytes;
  for (const RecordImage& image : contents_.records) bytes.append(image.begin(), image.end());
  bytes += contents_.tail;
  DosWrite(fd, bytes.data(), bytes.size(), code);
  // The close has its own code because a write may fail only then. When the write itself failed,
  // its error is the one reported.
  int close_code = 0;
  DosClose(fd, close_code);
  if (code == 0) code = close_code;
  if (code != 0) {
    // An incomplete copy is removed so that nobody restores from it later.
    RemoveFile(files_->PathOf(name));
    error = {1, FileError("write", files_->PathOf(name), code) + "; nothing changed"};
    return std::nullopt;
  }
  return name;
}

}  // namespace kerblo::sysop
