// Opening the server's text files as the door opens its own: links followed,
// nothing but a regular file opened, and every failure put in words for the log.
#include "platform/game_text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_error.h"
#include "platform/file_ops.h"

namespace kerblo {
namespace {

constexpr int kCommonFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// errno in the log's words: "permission denied", not "Permission denied".
std::string ErrnoWords(int number) {
  std::string text = std::strerror(number);
  if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

// A call on the file that failed with errno number.
Outcome Failed(int number, FileCall call) {
  return Outcome(DosErrorFromErrno(number, call), ErrnoWords(number));
}

// What is not a regular file is never read as text: access to it is denied.
Outcome NotRegular() { return Outcome(kDosAccessDenied, "not a regular file"); }

// Opens path (following links) with flags into fd; a failure when it cannot be
// used, or fd -1 when it is missing and create is false. What is not a regular
// file is refused before it is opened (so a FIFO or a device is never
// touched), and again by the descriptor in case the name changed between.
Outcome OpenGameFile(const std::string& path, int flags, bool create, int& fd) {
  fd = -1;
  for (;;) {
    struct stat named {};
    if (stat(path.c_str(), &named) == 0) {
      if (!S_ISREG(named.st_mode)) return NotRegular();
      do {
        fd = open(path.c_str(), flags | kCommonFlags);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0 && errno == ENOENT) continue;  // removed meanwhile: look again
      if (fd < 0) return Failed(errno, FileCall::kOpen);
      struct stat opened {};
      if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        close(fd);
        fd = -1;
        return NotRegular();
      }
      return {};
    }
    if (errno != ENOENT) return Failed(errno, FileCall::kOpen);
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0) {
      // A link whose target is missing is refused rather than followed into
      // making a file wherever it points.
      return Outcome(kDosFileNotFound, "a symbolic link to nothing");
    }
    if (!create) return {};
    do {
      // O_EXCL: a name that appeared meanwhile (or a link) is opened as it is, above.
      fd = open(path.c_str(), flags | kCommonFlags | O_CREAT | O_EXCL, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return {};
    if (errno != EEXIST) return Failed(errno, FileCall::kWrite);
  }
}

Outcome ReadAll(int fd, std::size_t max, std::string& bytes) {
  char buffer[4096];
  while (bytes.size() < max) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Failed(errno, FileCall::kRead);
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  if (bytes.size() > max) bytes.resize(max);
  return {};
}

// The line appended to the open file fd under its lock, when accept takes
// what the file holds then.
Outcome Append(int fd, const std::string& line,
               const std::function<bool(const std::string& contents)>& accept, bool& appended) {
  // The whole file, as the nodes lock their data files: held by this open
  // file description, waited for while another process holds it.
  int lock_error = 0;
  if (!OsLock(fd, 0, 0, true, lock_error)) {
    // OsLock leaves errno as the lock call set it; the log wants its words.
    return Outcome(lock_error, ErrnoWords(errno));
  }
  std::string contents;
  if (Outcome read = ReadAll(fd, SIZE_MAX, contents); !read.Ok()) return read;
  if (!accept(contents)) return {};
  // A last line left without its line end (by hand, or by an older write)
  // is ended first, so that the new line stays a line of its own.
  std::string bytes = contents.empty() || contents.ends_with('\n') ? "" : "\n";
  bytes += line;
  const auto old_size = static_cast<off_t>(contents.size());
  Outcome written;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count =
        pwrite(fd, bytes.data() + done, bytes.size() - done, old_size + static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      written =
          count < 0 ? Failed(errno, FileCall::kWrite) : Outcome(kDosWriteFault, "nothing written");
      break;
    }
    done += static_cast<std::size_t>(count);
    // A regular file takes less than it is given only when the disk is full
    // or a size limit is reached; a second try would only fail (or raise
    // SIGXFSZ), so the write ends here.
    if (done < bytes.size()) {
      written = Outcome(kDosWriteFault, "a write fell short (is the disk full?)");
      break;
    }
  }
  if (written.Ok() && fsync(fd) != 0) written = Failed(errno, FileCall::kWrite);
  if (written.Ok()) {
    appended = true;
    return {};
  }
  // Nothing of the line may stay: a part of it would join the next one.
  if (ftruncate(fd, old_size) != 0) written.Why += "; cut back failed: " + ErrnoWords(errno);
  return written;
}

}  // namespace

Outcome ReadGameTextFile(const std::string& path, std::size_t max, std::string& text) {
  text.clear();
  int fd = -1;
  if (Outcome opened = OpenGameFile(path, O_RDONLY, false, fd); !opened.Ok() || fd < 0) {
    return opened;
  }
  Outcome read = ReadAll(fd, max, text);
  close(fd);
  if (!read.Ok()) text.clear();
  return read;
}

Outcome AppendGameTextLine(const std::string& path, const std::string& line,
                           const std::function<bool(const std::string& contents)>& accept,
                           bool& appended) {
  appended = false;
  int fd = -1;
  if (Outcome opened = OpenGameFile(path, O_RDWR, true, fd); !opened.Ok()) return opened;
  Outcome outcome = Append(fd, line, accept, appended);
  // Once fsync has returned the line is on disk, whatever close says.
  (void)close(fd);
  return outcome;
}

}  // namespace kerblo
