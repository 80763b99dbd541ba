// The caller's terminal kinds and the UTF-8 line.
#include "terminal/caller_terminal.h"

#include "terminal/ansi.h"
#include "terminal/cp437.h"

namespace kerblo {

std::optional<CallerTerminal> ParseCallerTerminal(std::string_view value) {
  if (value.empty() || value == "ansi-bbs") return CallerTerminal::kAnsiBbs;
  if (value == "ansi") return CallerTerminal::kAnsi;
  if (value == "utf8") return CallerTerminal::kUtf8;
  // The match is exact: "UTF8" in capitals ends here as nullopt, not as the default.
  return std::nullopt;
}

void Utf8CallerLine::Send(std::string_view bytes) {
  // Translation can come first because ESC and ASCII pass through it unchanged, so clear screens
  // are still found afterwards.
  line_.Send(ansi::HomeAfterClears(Cp437ToUtf8(bytes)));
}

void AnsiCallerLine::Send(std::string_view bytes) {
  line_.Send(ansi::HomeAfterClears(std::string(bytes)));
}

}  // namespace kerblo
