// The terminal types that get UTF-8.
#include "server/terminal_choice.h"

#include <string>

namespace kerblo {

// Lower-cases the ASCII letters of the reported type, then tries prefixes and whole names, unless
// the override has already decided.
bool WantsUtf8(std::string_view terminal_type, TerminalOverride override_choice) {
  if (override_choice != TerminalOverride::kNone) return override_choice == TerminalOverride::kUtf8;
  std::string type;
  for (const char c : terminal_type) type += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  // XTERM-256color matches here as xterm-256color, while vt100-nav fails, since vt100 must match
  // whole.
  for (const std::string_view prefix : {"xterm", "screen", "tmux", "rxvt"}) {
    if (type.starts_with(prefix)) return true;
  }
  for (const std::string_view exact : {"linux", "vt100", "vt220", "putty"}) {
    if (type == exact) return true;
  }
  return false;
}

}  // namespace kerblo
