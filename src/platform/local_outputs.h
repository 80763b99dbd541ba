// Where the sysop's side of the door writes, decided once at start from what the
// standard descriptors are: the visit's local screen only on a terminal, the
// sysop's lines on standard output, or in the sysop's log when the caller has
// the standard descriptors (a board may show the caller all three).
#pragma once

#include "platform/terminal_output.h"
#include "terminal/local_screen.h"
#include "terminal/sysop_lines.h"

namespace kerblo {

struct LocalOutputs {
  TerminalSink* screen = nullptr;  // the visit's local screen; null: not drawn
  SysopStream lines;               // the sysop's lines before the visit
};

// caller_on_stdio: the caller's line is the standard input and output. out is
// the program's standard output, utf8 the locale's; log takes the sysop's lines,
// in UTF-8, while the caller is on stdio.
LocalOutputs ChooseLocalOutputs(bool caller_on_stdio, bool utf8, TerminalOutput& out,
                                TerminalSink& log);

}  // namespace kerblo
