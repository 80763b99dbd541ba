// Hostile data files made in a scratch directory.
#include "support/hostile_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kerblo::testing {
namespace {

// Makes, in a scratch directory, one of five kinds of directory entry that a reader expecting a
// plain data file could block on, fail to open or read without end. MakeHostileFile picks the call
// by kind and leaves the two kinds that need a descriptor to helpers. A call that fails is
// reported as a non-fatal gtest failure and comes back as false, so the test goes on and has to
// look at the result.
constexpr off_t kGiB = off_t{1} << 30;

// Reads errno, so it has to run straight after the failing call, before a close can change it. The
// constant false lets callers return it or put it after ||.
bool Failed(const std::string& what, const std::string& path) {
  ADD_FAILURE() << what << " " << path << ": " << std::strerror(errno);
  return false;
}

// A socket file stays in the directory after the socket that made it is closed.
bool MakeSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The >= keeps room for the ending NUL that the memcpy below copies too: with a sun_path of 108
  // bytes, 107 characters still fit.
  if (path.size() >= sizeof address.sun_path) {
    ADD_FAILURE() << "socket path too long: " << path;
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Failed("socket", path);
  const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (!bound) Failed("bind", path);
  close(fd);
  return bound;
}

bool MakeSparse(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Failed("open", path);
  // Growing an empty file this way writes no data: the gigabyte reads as zeros and takes up almost
  // no disk space.
  const bool sized = ftruncate(fd, kGiB) == 0;
  if (!sized) Failed("ftruncate", path);
  close(fd);
  return sized;
}

}  // namespace

const std::vector<HostileFile>& HostileFiles() {
  static const std::vector<HostileFile> files = {
      {HostileKind::kFifo, "a FIFO without a writer"},
      {HostileKind::kEndlessDevice, "a link to /dev/zero"},
      {HostileKind::kDirectory, "a directory"},
      {HostileKind::kSocket, "a bound unix socket"},
      {HostileKind::kSparseGiB, "a sparse file of 1 GiB without a line end"},
  };
  return files;
}

// A kind added to the enum counts as special unless it is excluded here.
bool IsSpecial(HostileKind kind) { return kind != HostileKind::kSparseGiB; }

bool MakeHostileFile(const ScratchDir& dir, const std::string& name, HostileKind kind) {
  const std::string path = dir.File(name);
  switch (kind) {
    case HostileKind::kFifo:
      return mkfifo(path.c_str(), 0644) == 0 || Failed("mkfifo", path);
    case HostileKind::kEndlessDevice:
      return symlink("/dev/zero", path.c_str()) == 0 || Failed("symlink", path);
    case HostileKind::kDirectory: {
      std::error_code error;
      if (std::filesystem::create_directory(path, error)) return true;
      ADD_FAILURE() << "mkdir " << path << ": " << error.message();
      return false;
    }
    case HostileKind::kSocket:
      return MakeSocket(path);
    case HostileKind::kSparseGiB:
      return MakeSparse(path);
  }
  return false;
}

}  // namespace kerblo::testing
