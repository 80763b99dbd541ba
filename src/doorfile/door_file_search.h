// Finding the door file a path on the command line means, as boards and sysops
// really give it: in another letter case, relative to the board's node directory,
// or as the directory the board writes its door files in.
#pragma once

#include <string>

#include "doorfile/door_file.h"

namespace kerblo {

// The names a directory given as the door file is searched for, in this order.
inline constexpr const char* kDoorFileNamesLookedFor =
    "DOOR32.SYS, DOOR.SYS, DORINFO1.DEF, DORINFOn.DEF and CHAIN.TXT";

// Where a search for a door file ended: path is the file to read, or empty when
// none was found, and failure then carries exit code 1, its message naming the
// path as given and a reason line.
struct DoorFileSearch {
  std::string path;
  DoorFileResult failure;
};

// The door file given means: the path itself when something has that name; else
// the one name in its directory that differs from its last part only in letter
// case; else, for a relative path and a sbbs_node that is not empty, the same two
// looks in sbbs_node. A directory found so is searched for DOOR32.SYS, DOOR.SYS,
// DORINFO1.DEF (or the one DORINFOn.DEF when it holds exactly one) and CHAIN.TXT,
// in that order and in any letter case.
DoorFileSearch FindDoorFile(const std::string& given, const std::string& sbbs_node);

// The reason line for a path that names something that could not be opened (or
// created) for the DOS error given.
std::string OpenFailureReason(const std::string& path, int dos_error);

}  // namespace kerblo
