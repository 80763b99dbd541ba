// The line-by-line door files (DORINFOn.DEF, CHAIN.TXT): their lines, and the
// numbers and texts on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kerblo {

// Up to the first most lines of bytes: each ends at CR LF, LF or a CR alone (so
// that no text keeps a line end); byte 26 ends the file, and a last line without
// its end still counts.
std::vector<std::string_view> SplitDoorFileLines(std::string_view bytes, std::size_t most);

// A line holding one whole number, an optional "-" or "+" and up to 18 decimal
// digits, blanks around it allowed; with fraction, digits after a "." may follow
// and are dropped. Anything else is no number.
std::optional<std::int64_t> WholeNumberLine(std::string_view line, bool fraction = false);

// A line as a text field holds it: its first 255 characters.
std::string DoorFileText(std::string_view line);

// The line without the blanks (bytes 0 to 32) around it.
std::string_view TrimmedLine(std::string_view line);

// Upper-casing as the door does it: a to z only.
char UpperAscii(char c);

// True when a and b are the same but for the letter case of a to z.
bool SameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace kerblo
