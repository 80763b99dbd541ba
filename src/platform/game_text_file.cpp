// Opening the server's text files as the door opens its own: links followed,
// nothing but a regular file opened, and every failure put in words for the log.
#include "platform/game_text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

const char kNotRegular[] = "not a regular file";
const char kDanglingLink[] = "a symbolic link to nothing";

// Opens path (following links) with flags; -1 with error set when it cannot be
// used, or -1 with error empty when it is missing and create is false. What is
// not a regular file is refused before it is opened (so a FIFO or a device is
// never touched), and again by the descriptor in case the name changed between.
int OpenGameFile(const std::string& path, int flags, bool create, std::string& error) {
  error.clear();
  for (;;) {
    struct stat named {};
    if (stat(path.c_str(), &named) == 0) {
      if (!S_ISREG(named.st_mode)) {
        error = kNotRegular;
        return -1;
      }
      int fd = -1;
      do {
        fd = open(path.c_str(), flags | kCommonFlags);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0 && errno == ENOENT) continue;  // removed meanwhile: look again
      if (fd < 0) {
        error = ErrnoWords(errno);
        return -1;
      }
      struct stat opened {};
      if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        close(fd);
        error = kNotRegular;
        return -1;
      }
      return fd;
    }
    if (errno != ENOENT) {
      error = ErrnoWords(errno);
      return -1;
    }
    struct stat link {};
    if (lstat(path.c_str(), &link) == 0) {
      // A link whose target is missing is refused rather than followed into
      // making a file wherever it points.
      error = kDanglingLink;
      return -1;
    }
    if (!create) return -1;
    int fd = -1;
    do {
      // O_EXCL: a name that appeared meanwhile (or a link) is opened as it is, above.
      fd = open(path.c_str(), flags | kCommonFlags | O_CREAT | O_EXCL, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) return fd;
    if (errno != EEXIST) {
      error = ErrnoWords(errno);
      return -1;
    }
  }
}

bool ReadAll(int fd, std::size_t max, std::string& bytes, std::string& error) {
  char buffer[4096];
  while (bytes.size() < max) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = ErrnoWords(errno);
      return false;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  if (bytes.size() > max) bytes.resize(max);
  return true;
}

}  // namespace

GameTextRead ReadGameTextFile(const std::string& path, std::size_t max) {
  GameTextRead read;
  const int fd = OpenGameFile(path, O_RDONLY, false, read.error);
  if (fd < 0) return read;
  (void)ReadAll(fd, max, read.text, read.error);
  close(fd);
  if (!read.error.empty()) read.text.clear();
  return read;
}

GameTextAppend AppendGameTextLine(const std::string& path, const std::string& line,
                                  const std::function<bool(const std::string& contents)>& accept) {
  GameTextAppend append;
  const int fd = OpenGameFile(path, O_RDWR, true, append.error);
  if (fd < 0) return append;
  // The whole file, as the nodes lock their data files: held by this open
  // file description, waited for while another process holds it.
  int lock_error = 0;
  const bool locked = OsLock(fd, 0, 0, true, lock_error);
  std::string contents;
  if (!locked) {
    // OsLock leaves errno as the lock call set it; the log wants its words.
    append.error = ErrnoWords(errno);
  } else if (ReadAll(fd, SIZE_MAX, contents, append.error)) {
    append.result = GameTextAppend::Result::kRefused;
    if (accept(contents)) {
      // A last line left without its line end (by hand, or by an older write)
      // is ended first, so that the new line stays a line of its own.
      std::string bytes = contents.empty() || contents.ends_with('\n') ? "" : "\n";
      bytes += line;
      const auto old_size = static_cast<off_t>(contents.size());
      std::size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t written = pwrite(fd, bytes.data() + done, bytes.size() - done,
                                       old_size + static_cast<off_t>(done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
          append.error = written < 0 ? ErrnoWords(errno) : "nothing written";
          break;
        }
        done += static_cast<std::size_t>(written);
        // A regular file takes less than it is given only when the disk is full
        // or a size limit is reached; a second try would only fail (or raise
        // SIGXFSZ), so the write ends here.
        if (done < bytes.size()) {
          append.error = "a write fell short (is the disk full?)";
          break;
        }
      }
      if (done == bytes.size() && fsync(fd) != 0) append.error = ErrnoWords(errno);
      if (append.error.empty()) {
        append.result = GameTextAppend::Result::kAppended;
      } else {
        // Nothing of the line may stay: a part of it would join the next one.
        if (ftruncate(fd, old_size) != 0) append.error += "; cut back failed: " + ErrnoWords(errno);
        append.result = GameTextAppend::Result::kFailed;
      }
    }
  }
  // Once fsync has returned the line is on disk, whatever close says.
  (void)close(fd);
  return append;
}

}  // namespace kerblo
