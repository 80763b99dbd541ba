// Where the sysop's side of the door writes, decided once at start from what the
// standard descriptors are: the visit's local screen only on a terminal, the
// sysop's lines on standard output, or on standard error when the caller has the
// standard descriptors.
#pragma once

#include "platform/terminal_output.h"
#include "terminal/local_screen.h"
#include "terminal/sysop_lines.h"

namespace kerblo {

struct LocalOutputs {
  TerminalSink* screen = nullptr;  // the visit's local screen; null: not drawn
  SysopStream lines;               // the sysop's lines before the visit
};

// caller_on_stdio: the caller's line is the standard input and output. out and
// err are the program's standard output and standard error; utf8: the locale's.
LocalOutputs ChooseLocalOutputs(bool caller_on_stdio, bool utf8, TerminalOutput& out,
                                TerminalOutput& err);

}  // namespace kerblo
