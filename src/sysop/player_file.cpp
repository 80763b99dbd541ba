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

// For example, "read" with kDosReadFault gives "cannot read <path>: read error".
std::string FileError(const std::string& doing, const std::string& path, int error) {
  return "cannot " + doing + " " + path + ": " + DosErrorText(error);
}

}  // namespace

RecordImage EncodeImage(const PlayerRecord& record) {
  // Zeroed first, so any byte the encoder might leave alone has a fixed value. PlanRepair compares
  // and copies whole images, where stray bytes would matter.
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
    // Backup relies on the same number to tell a name already taken from a real failure.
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

// Takes over the handle: from here on the object closes it. The RecordFiles is held by pointer and
// must outlive the object.
PlayerFile::PlayerFile(const RecordFiles& files, std::string target, DosHandle handle)
    : files_(&files), target_(std::move(target)), handle_(handle) {}

PlayerFile::PlayerFile(PlayerFile&& other) noexcept
    : files_(other.files_),
      target_(std::move(other.target_)),
      handle_(other.handle_),
      contents_(std::move(other.contents_)) {
  // Without this the moved-from object would close the handle in its destructor and let the lock
  // go while the new owner still counts on it.
  other.handle_ = kNoHandle;
}

PlayerFile::~PlayerFile() {
  if (handle_ == kNoHandle) return;
  // Closing the handle lets the lock go as well.
  int ignored = 0;
  // A failure here has nobody to go to and loses nothing, as new contents are written through the
  // temporary's own handle and not this one.
  DosClose(handle_, ignored);
}

std::optional<PlayerFile> PlayerFile::Open(const RecordFiles& files, Missing missing, Access access,
                                           ToolError& error, int wait_ms) {
  const std::string path = files.RecordPath();
  // Found before anything is opened, because Replace must rename over the real file; renaming over
  // path would put a plain file where the link was.
  const std::optional<std::string> target = FileBehindLinks(path);
  if (!target) {
    error = {1, path + " is a symbolic link that leads to no file; nothing changed"};
    return std::nullopt;
  }
  // Asked before the open, since opening something like a named pipe can block or have effects of
  // its own.
  if (DosIsSpecialFile(path)) {
    error = {1, path + " is not a regular file"};
    return std::nullopt;
  }
  const bool change = access == Access::kChange;
  // Set once, outside the loop, so that opening a replaced file again does not start the wait
  // anew. The monotonic clock keeps a change of the system time out of it.
  const std::int64_t deadline = MonotonicMilliseconds() + wait_ms;
  const LockRange range = kRecordWritersLock;
  // Each pass opens the file, locks it and checks that the name still leads to it. A continue
  // destroys file, which closes the outdated handle before the next open.
  for (;;) {
    // Changing needs a handle that may write, for the writers' own lock;
    // reading takes the shared lock, which a handle for reading may hold.
    SelectShareMode(change ? ShareNormal : ShareRead, files.share);
    DosHandle handle = DosOpen(path, files.share.OpenMode, files.share);
    // The share settings belong to files and are used again by the calls below, so the mode is put
    // back right after the open.
    SelectShareMode(ShareNormal, files.share);
    // Only a file that is not there is created; a missing directory or a refused open falls
    // through to the error. When the creation itself fails, the test below reports that code.
    if (handle == kNoHandle && files.share.ShareError == kDosFileNotFound &&
        missing == Missing::kCreate && change) {
      handle = DosCreateNew(path, files.share);
    }
    if (handle == kNoHandle) {
      const int code = files.share.ShareError;
      error = {1, code == kDosFileNotFound ? "no " + path + " here: is this the door's directory?"
                                           : FileError("open", path, code)};
      return std::nullopt;
    }
    // Owns the handle before the first lock attempt, so every return below closes it.
    PlayerFile file(files, *target, handle);
    while (change ? !DosTryLock(handle, range.offset, range.length, files.share)
                  : !DosTryReadLock(handle, range.offset, range.length, files.share)) {
      if (files.share.ShareError != kDosLockViolation) {
        error = {1, FileError("lock", path, files.share.ShareError)};
        return std::nullopt;
      }
      // Looked at only after a failed attempt, so the lock is tried at least once even with a
      // wait_ms of 0.
      if (MonotonicMilliseconds() >= deadline) {
        error = {1, path + " stayed locked by a node for " + std::to_string(wait_ms / 1000) +
                        " s; nothing changed, try again"};
        return std::nullopt;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(kLockRetryMs));
    }
    // Another run of the tool may have put a new file in place while this one
    // waited for the lock of the old one: then the new one is opened.
    if (!PathNamesFile(path, handle)) continue;
    if (change) {
      // Under the writers' lock no other run of the tool is writing: any
      // temporary beside the file is what a killed one left.
      RemoveStaleTemporaries(*target, -1);
      // Behind a link the two names can lie in different directories, so both are tidied.
      if (*target != path) RemoveStaleTemporaries(path, -1);
    }
    // Comes after the lock and the check of the name, so what is read is the current file and no
    // node can save over it meanwhile.
    if (!file.Read(error)) return std::nullopt;
    return file;
  }
}

bool PlayerFile::Read(ToolError& error) {
  const std::string path = files_->RecordPath();
  int code = 0;
  // A failed seek leaves code set, which skips the loop and ends in the error below.
  DosSeek(handle_, 0, 0, code);
  std::string bytes;
  while (code == 0) {
    const std::size_t had = bytes.size();
    bytes.resize(had + kReadBlock);
    const std::int64_t got = DosRead(handle_, bytes.data() + had, kReadBlock, code);
    // Shrinks the buffer to what really came. An error's negative count is taken as 0, since cast
    // to size_t it would be huge.
    bytes.resize(had + static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    // A short read is not taken for the end; the loop goes on until a read brings nothing or
    // fails.
    if (got <= 0) break;
  }
  if (code != 0) {
    error = {1, FileError("read", path, code)};
    return false;
  }
  // A file of 200 bytes gives 2 whole records, 162 bytes, and a tail of 38. An empty file gives
  // neither and is no error.
  const std::size_t whole = bytes.size() / kRecordSize;
  contents_.records.resize(whole);
  for (std::size_t i = 0; i < whole; ++i) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * kRecordSize), kRecordSize,
                contents_.records[i].begin());
  }
  contents_.tail = bytes.substr(whole * kRecordSize);
  return true;
}

std::optional<std::string> PlayerFile::WriteTemporary(const std::string& path,
                                                      const std::string& bytes, int& code,
                                                      bool& created) const {
  const std::string temp = UniqueTempName(path);
  // Exclusive creation fails on a name already there, so no existing file is written over.
  const int fd = OsCreateExclusive(temp, code);
  created = fd >= 0;
  if (fd < 0) return std::nullopt;
  // Done before the file gets its final name, so that the replaced file does not appear even
  // briefly with another owner or mode.
  CopyOwnerAndMode(handle_, fd);
  DosWrite(fd, bytes.data(), bytes.size(), code);
  // The first failure is the one reported: the flush runs only after a good write, and the result
  // of the close goes to its own variable so that it cannot clear an earlier code.
  if (code == 0) code = SyncFile(fd);
  int close_code = 0;
  DosClose(fd, close_code);
  if (code == 0) code = close_code;
  if (code != 0) {
    // After the close, and on every failure past the creation, so callers have nothing to clean up
    // when they get nullopt.
    RemoveFile(temp);
    return std::nullopt;
  }
  return temp;
}

bool PlayerFile::Replace(const std::vector<RecordImage>& records, bool keep_tail,
                         ToolError& error) {
  const std::string path = files_->RecordPath();
  std::string bytes;
  bytes.reserve(records.size() * kRecordSize + contents_.tail.size());
  for (const RecordImage& image : records) bytes.append(image.begin(), image.end());
  // The tail goes after the last record given, so records added by the caller come before it.
  if (keep_tail) bytes += contents_.tail;

  int code = 0;
  bool created = false;
  // Made beside target_ and not beside path: a rename cannot cross file systems, and a link may
  // lead to another one.
  const std::optional<std::string> temp = WriteTemporary(target_, bytes, code, created);
  if (!temp) {
    error = {1, (created ? FileError("write", path, code)
                         : "cannot create a new file beside " + path + ": " + DosErrorText(code)) +
                    "; nothing changed"};
    return false;
  }
  if (code = ReplaceFile(*temp, target_); code != 0) {
    RemoveFile(*temp);
    error = {1, FileError("replace", path, code) + "; nothing changed"};
    return false;
  }
  // Contents() now shows what was written, so a Backup made after this point would copy the new
  // records. The backup of the old ones has to come first.
  contents_.records = records;
  if (!keep_tail) contents_.tail.clear();
  // The new file is in place; only a power cut before the directory reaches
  // the disk could still bring the old one back.
  if (code = SyncDirectoryOf(target_); code != 0) {
    // A warning, not a failure: the exit code is 0 and the result still true. Callers have to look
    // at error.line after a success as well.
    error = {0, "replaced " + path + ", but cannot flush its directory: " + DosErrorText(code) +
                    "; a power cut now could bring the old file back"};
  }
  return true;
}

std::optional<std::string> PlayerFile::Backup(ToolError& error) const {
  // The time is read once, so all names tried below share one stem even when the second changes.
  const std::string stem = std::string(kRecordFileName) + "." + LocalDateTimeStamp();
  std::string bytes;
  for (const RecordImage& image : contents_.records) bytes.append(image.begin(), image.end());
  bytes += contents_.tail;
  int code = 0;
  bool created = false;
  std::string name = stem + ".bak";
  const std::optional<std::string> temp =
      WriteTemporary(files_->PathOf(name), bytes, code, created);
  if (!temp) {
    error = {1, FileError(created ? "write" : "create", files_->PathOf(name), code) +
                    "; nothing changed"};
    return std::nullopt;
  }
  // Only the whole copy ever has a name of a copy, and never one already taken.
  code = 80;
  // The preset 80 lets the first pass in, and only a taken name keeps the loop going. The second
  // try is named stem + "-2.bak". Any other code ends the loop at once, and 100000 taken names end
  // it with 80 still set, which is reported as an existing file.
  for (int copy = 1; code == 80 && copy <= 100000; ++copy) {
    name = stem + (copy == 1 ? "" : "-" + std::to_string(copy)) + ".bak";
    code = PlaceUnderNewName(*temp, files_->PathOf(name));
  }
  if (code != 0) {
    RemoveFile(*temp);
    error = {1, FileError("create", files_->PathOf(name), code) + "; nothing changed"};
    return std::nullopt;
  }
  if (code = SyncDirectoryOf(files_->PathOf(name)); code != 0) {
    // A copy whose name may not survive a power cut does not count as a backup, so it is taken
    // away and the caller gets no name to rely on.
    RemoveFile(files_->PathOf(name));
    error = {1, FileError("create", files_->PathOf(name), code) + "; nothing changed"};
    return std::nullopt;
  }
  return name;
}

void PlayerFile::DropBackup(const std::string& name) const {
  RemoveFile(files_->PathOf(name));
  // The result is dropped: the change was not made, and a copy that stays behind does no harm to
  // the player file.
  SyncDirectoryOf(files_->PathOf(name));
}

}  // namespace kerblo::sysop
