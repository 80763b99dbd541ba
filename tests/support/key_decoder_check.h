// The invariants the key decoder keeps whatever bytes a terminal sends: shared
// by the fuzz target and the test that replays its saved corpus.
#pragma once

#include <string>
#include <string_view>

namespace kerblo::testing {

// Feeds the bytes to a decoder one millisecond apart (byte 254 is not fed: it
// stands for a pause long enough to settle a pending ESC) and checks every key it
// gives: without a NUL typed (a key of its own), a 0 is always followed by the
// scan code of a function key; DEL never comes out; no byte makes more than two
// keys; nothing is pending once the escape time has passed. The same bytes go
// to a decoder of the caller's line too, some read as they come and some after
// waiting in the ring: there no byte makes more than one key, no 0 comes but
// from a NUL typed, and DEL never comes out. Returns what was broken, or an
// empty text.
std::string CheckKeyDecoding(std::string_view bytes);

}  // namespace kerblo::testing
