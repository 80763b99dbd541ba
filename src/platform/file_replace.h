// Replacing a whole file in one step: a unique temporary name beside it, the
// flushes and the rename over the old file, and the clean-up of temporaries a
// dead program left.
#pragma once

#include <optional>
#include <string>

namespace kerblo {

// A name beside path (same directory) that no other process, on this machine or
// another one sharing the directory, picks at the same time:
// path + "." + process id + "-" + random hex + ".tmp".
std::string UniqueTempName(const std::string& path);

// Renames from over to in one step, so that a reader opens either the old file or
// the new one, never a part. 0, or the DOS error number.
int ReplaceFile(const std::string& from, const std::string& to);

// Renames from to to only when no file is under to yet: 0, 80 (the file
// exists) when the name is taken, or another DOS error number. A file once
// under its name is never renamed over by this.
int PlaceUnderNewName(const std::string& from, const std::string& to);

// Removes the file; 0, or the DOS error number (2 when it was not there).
int RemoveFile(const std::string& path);

// Flushes what was written to the file to the disk; 0, or the DOS error number.
int SyncFile(int fd);
// Flushes the directory that holds path, so that a rename or a new name in it
// lasts a power cut; 0, or the DOS error number.
int SyncDirectoryOf(const std::string& path);

// Gives the file of fd the permission bits, and where this program may set them
// the owner and group, of the file of like_fd: a file put in place of another
// serves the same programs.
void CopyOwnerAndMode(int like_fd, int fd);

// True when path names the file fd has open (the same device and inode): false
// once the file under path was replaced or removed.
bool PathNamesFile(const std::string& path, int fd);

// The path at which the file path names lies: path itself when it is not a
// symbolic link (or nothing is there), else where its links end, so that a
// replacement is renamed over the file and the link stays. nullopt when a link
// leads nowhere (to nothing, or round in a loop).
std::optional<std::string> FileBehindLinks(const std::string& path);

// Removes the temporaries of path (as UniqueTempName names them) last written
// more than max_age_seconds ago: what a program killed between creating and
// renaming one left behind. A live writer's temporary is younger than that.
void RemoveStaleTemporaries(const std::string& path, int max_age_seconds);

}  // namespace kerblo
