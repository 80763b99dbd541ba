// Which terminal a caller has, from the type its client reports: a BBS
// terminal takes code page 437, today's terminals want UTF-8.
#pragma once

#include <string_view>

#include "server/server_options.h"

namespace kerblo {

// True when the reported type (any case) is one of today's terminals: xterm*,
// screen*, tmux*, rxvt*, linux, vt100, vt220, putty. Everything else, unknown
// types included, is a BBS terminal. The override, when set, decides.
bool WantsUtf8(std::string_view terminal_type, TerminalOverride override_choice);

}  // namespace kerblo
