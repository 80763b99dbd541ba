// The terminal test behind the local screen's outputs.
#include "platform/local_outputs.h"

#include <unistd.h>

namespace kerblo {

LocalOutputs ChooseLocalOutputs(bool caller_on_stdio, bool utf8, TerminalOutput& out,
                                TerminalOutput& err) {
  LocalOutputs chosen;
  chosen.lines.utf8 = utf8;
  if (caller_on_stdio) {
    // Standard output is the caller's: the sysop reads plain lines on standard
    // error, which may well be the same terminal, in raw mode once the line opens.
    chosen.lines.sink = &err;
    chosen.lines.cr_lf = ::isatty(err.Fd()) == 1;
    return chosen;
  }
  const bool terminal = ::isatty(out.Fd()) == 1;
  chosen.lines.sink = &out;
  chosen.lines.colours = terminal;
  chosen.lines.cr_lf = terminal;
  // A file or a pipe gets the sysop's lines alone, never a screen drawn for a terminal.
  if (terminal) chosen.screen = &out;
  return chosen;
}

}  // namespace kerblo
