// The invariants kerblo-sysop's reading of players from JSON keeps whatever
// text an import is given: shared by the fuzz target and the test that replays
// its saved corpus.
#pragma once

#include <string>
#include <string_view>

namespace kerblo::testing {

// Reads the text as import does and checks: a refusal says why; players read
// have names of 1 to 30 characters, each given once; and the players written
// back as JSON (as export writes them) read again as the same players. Returns
// what was broken, or an empty text.
std::string CheckPlayerJson(std::string_view text);

}  // namespace kerblo::testing
