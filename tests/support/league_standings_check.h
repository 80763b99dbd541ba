// The invariants the standings reader keeps whatever bytes a league file holds:
// shared by the fuzz target and the test that replays its saved corpus.
#pragma once

#include <string>
#include <string_view>

namespace kerblo::testing {

// Parses the bytes as standings and, when they are standings, checks: the body
// is the input up to the sig line and the signature is 64 lowercase hex digits;
// every name is 1 to 30 printable bytes and every tag 1 to 8 letters and digits;
// the writer's text of what was read reads back to the same text; and the
// league bulletins built from it have no line wider than 79 columns. Returns
// what was broken, or an empty text.
std::string CheckLeagueStandings(std::string_view bytes);

}  // namespace kerblo::testing
