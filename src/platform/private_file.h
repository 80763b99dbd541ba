// A secret file (a host key) made once: whole or not at all, readable by its
// owner only, never put over one that is already there.
#pragma once

#include <string>
#include <string_view>

namespace kerblo {

enum class PrivateFileMade { kMade, kAlreadyThere, kFailed };

// Writes bytes under a temporary name beside path (mode 0600), flushes it to
// the disk and links it in as path unless path exists by then (another process
// made it first: kAlreadyThere), then flushes the directory. On kFailed, error
// says why and nothing is left behind.
PrivateFileMade MakePrivateFileOnce(const std::string& path, std::string_view bytes,
                                    std::string& error);

// Whether path names a regular file (or a link to one) that only its owner may
// read or write.
bool IsPrivateFile(const std::string& path);

}  // namespace kerblo
