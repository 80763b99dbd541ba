// The checks the server's parsers of outside input must keep, shared by their
// fuzz targets and the replay of the saved corpora: each returns what broke,
// or "" when all held.
#pragma once

#include <string>
#include <string_view>

namespace kerblo::testing {

// The rlogin handshake read whole and read in two pieces at every cut agree; a
// finished one holds no zero in its fields, stays within its limit and keeps
// the rest, and its length is what it took; the record name it gives is short
// and clean; the window-size filter gives the same bytes and the same window
// however they are cut.
std::string CheckRloginInput(std::string_view bytes);

// A settings file is read or refused without harm, and what it sets stays
// within each setting's range.
std::string CheckServerConfig(std::string_view bytes);

}  // namespace kerblo::testing
