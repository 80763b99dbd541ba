// The game server's own directory for the nodes' door files, when the service
// manager gives it none: kerblo-server.XXXXXX under the temporary directory,
// marked in use by a lock its server holds for its whole life, so that a
// directory whose lock nobody holds is known to be a dead server's and is
// removed by the next server to start.
#pragma once

#include <string>
#include <vector>

namespace kerblo {

class ServerTempDirectory {
 public:
  ServerTempDirectory() = default;
  ~ServerTempDirectory() { Remove(); }
  ServerTempDirectory(const ServerTempDirectory&) = delete;
  ServerTempDirectory& operator=(const ServerTempDirectory&) = delete;

  // Makes the directory (mode 0700) under TMPDIR or /tmp and takes its lock;
  // false on failure, with nothing left behind.
  bool Make();
  // The directory's path; empty before Make and after Remove.
  const std::string& Path() const { return path_; }
  // Removes the directory and everything in it, then lets go of the lock.
  void Remove();

 private:
  std::string path_;
  int lock_fd_ = -1;
};

// Removes the kerblo-server.XXXXXX directories under TMPDIR or /tmp that belong
// to this user and whose lock no running server holds; a directory without a
// lock file, another user's, or a live server's is left alone. The paths removed.
std::vector<std::string> RemoveDeadServersDirectories();

}  // namespace kerblo
