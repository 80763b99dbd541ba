// A secret file (a host key) made once: whole or not at all, readable by its
// owner only, never put over one that is already there.
#pragma once

#include <string>
#include <string_view>

#include "platform/outcome.h"

namespace kerblo {

// Writes bytes under a temporary name beside path (mode 0600), flushes it to
// the disk and links it in as path unless path exists by then (another process
// made it first: made is false), then flushes the directory. On failure the
// DOS error number and why in the system's words, with nothing left behind.
Outcome MakePrivateFileOnce(const std::string& path, std::string_view bytes, bool& made);

// Whether path names a regular file (or a link to one) that only its owner may
// read or write.
bool IsPrivateFile(const std::string& path);

}  // namespace kerblo
