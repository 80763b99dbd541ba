// Replacing a whole file in one step: a unique temporary name beside it, the
// rename over the old file, and the clean-up of temporaries a dead program left.
#pragma once

#include <string>

namespace kerblo {

// A name beside path (same directory) that no other process, on this machine or
// another one sharing the directory, picks at the same time:
// path + "." + process id + "-" + random hex + ".tmp".
std::string UniqueTempName(const std::string& path);

// Renames from over to in one step, so that a reader opens either the old file or
// the new one, never a part. 0, or the DOS error number.
int ReplaceFile(const std::string& from, const std::string& to);

// Removes the file; 0, or the DOS error number (2 when it was not there).
int RemoveFile(const std::string& path);

// Removes the temporaries of path (as UniqueTempName names them) last written
// more than max_age_seconds ago: what a program killed between creating and
// renaming one left behind. A live writer's temporary is younger than that.
void RemoveStaleTemporaries(const std::string& path, int max_age_seconds);

}  // namespace kerblo
