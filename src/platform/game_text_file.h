// The server's text files in the game directory (KERBLO.PWD): read whole or
// appended to a line at a time under a lock, following symbolic links as the
// door's files do, never opening a FIFO, device or directory, and saying in a
// few words why a file could not be used.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/outcome.h"

namespace kerblo {

// A file that cannot be used gives its DOS error number and why in a few words
// ("permission denied", "not a regular file", "a symbolic link to nothing").

// The first max bytes of the file at path into text (a missing file is an
// empty text; text is empty on failure).
Outcome ReadGameTextFile(const std::string& path, std::size_t max, std::string& text);

// Appends line to the text file at path (created mode 0600 when missing) while
// holding a lock on it, but only when accept says yes to what the file holds
// then (appended tells which); so two processes claiming the same entry at
// once cannot both have it. A file whose last line has no line end gets one
// first. A write that fails or falls short is cut back off, so the file is
// left as it was.
Outcome AppendGameTextLine(const std::string& path, const std::string& line,
                           const std::function<bool(const std::string& contents)>& accept,
                           bool& appended);

}  // namespace kerblo
