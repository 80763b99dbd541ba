// libtelnet, loaded the first time a caller's line speaks telnet. The programs
// do not link it, so a door on a serial line, a pty, a descriptor or standard
// input starts without the loader mapping libtelnet and the compression
// library it needs; the package still depends on it.
#pragma once

#include <optional>
#include <string>

#include "terminal/telnet_calls.h"

namespace kerblo {

// libtelnet's calls, loaded once for the whole program and never unloaded;
// nullptr, with error saying why ("libtelnet.so.2 could not be loaded: ..."),
// when the library or one of its calls is not there. Safe from any thread.
const TelnetCalls* LoadTelnetLibrary(std::string& error);

// The calls found in the shared library named file (a soname or a path),
// which then stays loaded; nullopt, with error saying why, when it cannot be
// loaded or lacks one of them. For the tests, which point it at a library that
// is not there or is not libtelnet.
std::optional<TelnetCalls> LoadTelnetCallsFrom(const std::string& file, std::string& error);

}  // namespace kerblo
