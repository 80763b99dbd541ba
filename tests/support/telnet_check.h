// The invariants of the telnet filter on any bytes a client may send, shared
// by the fuzz target and the replay of its saved corpus.
#pragma once

#include <string>
#include <string_view>

namespace kerblo::testing {

// Feeds input to a filter in pieces (their size taken from the first byte) and
// to another in one go. Empty when every invariant held, else what broke: no
// piece gives more data than it had bytes, answers stay within their limit,
// the pieces give what the whole gives (the window reported too), and the data
// encodes back unchanged apart from every 255 doubled, and a terminal type
// kept only when asked for, within its limit and printable. Once as the
// filter starts by default, once asking for the window as the door's telnet
// line does, once asking for the terminal type as the server's telnet caller
// does.
std::string CheckTelnetFilter(std::string_view input);

}  // namespace kerblo::testing
