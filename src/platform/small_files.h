// The few small files and directories the game server keeps beside the game:
// the nodes' directories and door files, its settings read whole, and paths
// made absolute before the door runs elsewhere.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kerblo {

// Makes dir (one level, mode 0700) if it is not there; false on failure.
bool EnsureDirectory(const std::string& dir);
// Writes bytes to path (mode 0600), replacing it; false on failure.
bool WriteSmallFile(const std::string& path, const std::string& bytes);
// The first max bytes of a file, or nullopt when it cannot be read (missing
// gives an empty text when missing_is_empty).
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t max,
                                         bool missing_is_empty);
// Removes the file, or the empty directory, at path.
void RemovePath(const std::string& path);
// path with every link and relative step resolved; path itself when it cannot be.
std::string AbsolutePath(const std::string& path);

}  // namespace kerblo
