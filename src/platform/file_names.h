// What a name on disk is, and the names a directory holds: what the door needs
// to find a door file a board wrote in another letter case or another place.
#pragma once

#include <string>
#include <vector>

namespace kerblo {

enum class PathKind {
  kMissing,      // nothing by that name (or a part of the path is no directory)
  kRegularFile,  // a file, or a link to one
  kDirectory,    // a directory, or a link to one
  kOther,        // a FIFO, socket or device
  kUnreachable,  // something that cannot be looked at (no search right on the way)
};

// What path names, following symbolic links.
PathKind OsPathKind(const std::string& path);

// The names directory holds, without "." and ".."; false when it cannot be read.
bool OsDirectoryNames(const std::string& directory, std::vector<std::string>& names);

}  // namespace kerblo
