// The terminal test behind the local screen's outputs.
#include "platform/local_outputs.h"

#include <unistd.h>

namespace kerblo {

LocalOutputs ChooseLocalOutputs(bool caller_on_stdio, bool utf8, TerminalOutput& out,
                                TerminalSink& log) {
  LocalOutputs chosen;
  chosen.lines.utf8 = utf8;
  if (caller_on_stdio) {
    // Standard output is the caller's, and a board may pass standard error on
    // to the caller too: the sysop's plain lines go to the log.
    chosen.lines.sink = &log;
    chosen.lines.utf8 = true;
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
