// The file-system side of fireside's installed copy: the per-user data
// directory it plays in, with the game's help linked into it.
#pragma once

#include <string>

namespace kerblo {

// True when path names something that exists (links followed).
bool PathExists(const std::string& path);

// Makes directory and every missing parent with mode 0700 (less the umask),
// changes into it, and links help_file into it under its own name unless a
// file of that name is already there (a dangling link is replaced). A missing
// help_file is no failure: the game reports its own missing help text. On
// failure error says what could not be done.
bool EnterDataDirectory(const std::string& directory, const std::string& help_file,
                        std::string& error);

}  // namespace kerblo
