// The invariants every parse of a door file keeps, whatever its bytes: shared by
// the fuzz target and the test that replays its saved corpus.
#pragma once

#include <string>
#include <string_view>

namespace kerblo::testing {

// Parses bytes and checks the result: a success keeps every text within 255
// characters, the port within 0-9 (and taken from line 1's fourth character, with
// ConnectBps 0 for port 0), and writes out as a file that parses back the same; a
// failure carries exit code 2 or 3 and its "■ " message, and fills nothing.
// Returns what was broken, or an empty text.
std::string CheckDoorFileParse(std::string_view bytes);

}  // namespace kerblo::testing
