// The invariants the league's readers keep whatever bytes a packet, a resend
// request or a state file holds: shared by the fuzz target and the test that
// replays its saved corpus.
#pragma once

#include <string>
#include <string_view>

namespace kerblo::testing {

// Reads the bytes as a score packet, a resend request, the hub's and a board's
// state files and the hub's member file; for each that reads, checks that
// what it holds is within its fields (names 1 to 30 printable bytes, a packet's
// first at or below its seq, a request's numbers ascending) and that writing
// it again gives the same text (a packet's and a request's body byte for
// byte, a state file's text read back unchanged). Returns what was broken, or
// an empty text.
std::string CheckLeaguePacket(std::string_view bytes);

}  // namespace kerblo::testing
