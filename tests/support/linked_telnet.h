// libtelnet's calls as the tests link them, for the filters and telnet devices
// the tests make themselves (the programs load the library instead).
#pragma once

#include "terminal/telnet_calls.h"

namespace kerblo::testing {

const TelnetCalls& LinkedTelnetCalls();

}  // namespace kerblo::testing
