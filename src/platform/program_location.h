// Where programs are found: the directory of the running program (its own
// files and the door beside it), an executable name on PATH, and the
// environment's values that main reads once.
#pragma once

#include <string>

namespace kerblo {

// The directory of the running program (from /proc/self/exe); empty when it
// cannot be read.
std::string ExecutableDirectory();
// Whether path names a regular file this process may run.
bool IsExecutableFile(const std::string& path);
// The first executable name on PATH, or "".
std::string FindOnPath(const std::string& name);
// The value of the environment variable name; "" when it is not set.
std::string EnvironmentValue(const char* name);

}  // namespace kerblo
