// The invariants every parse of a door file keeps, whatever its bytes: shared by
// the fuzz targets and the tests that replay their saved corpora.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kerblo::testing {

// A door file written by hand: the lines, each followed by end.
std::string JoinLines(const std::vector<std::string>& lines, std::string_view end = "\r\n");

// A board's CHAIN.TXT for the alias Sparky (real name Joe Caller) at 2400 bps
// with an hour left: the 31 lines of the public layout (hand-written).
std::vector<std::string> SampleChainLines();
// A CHAIN.TXT as WWIV 5.9 writes it: 37 lines ended by LF but for the speed on
// line 20 (CR LF), the port on 21 and the board's name on 22, the seconds left
// (456) with a fraction, for the alias ADA LOVELACE at 38400 bps.
std::string WwivChainFile();
// A DORINFO1.DEF as WWIV 5.9 writes it: 12 lines ended by CR LF, for ADA
// LOVELACE on COM1 at 38400 bps with 8 minutes left.
std::string WwivDorinfoFile();

// Parses bytes as the game reads any door file and checks the result: a success
// keeps every text within 255 characters; a DOOR.SYS has its port within 0-9
// (taken from line 1's fourth character, with ConnectBps 0 for port 0) and writes
// out as a file that parses back the same; a DOOR32.SYS keeps the invariants of
// CheckDoor32FileParse. A failure carries exit code 2 or 3 and its "■ " message,
// and fills nothing. Returns what was broken, or an empty text.
std::string CheckDoorFileParse(std::string_view bytes);

// Parses bytes as a DOOR32.SYS and checks the result: a success names a line
// that fits its kind (none for a local caller, at speed 0; "fd:<n>" or
// "telnet:<n>" with n of 3 or more, at a speed above 0), keeps its fields in
// their ranges, and reads back the same from an 11-line file written from it;
// a failure carries exit code 2 and the format message, and fills nothing.
std::string CheckDoor32FileParse(std::string_view bytes);

// Parses bytes as a DORINFO1.DEF and as a CHAIN.TXT and checks each result: a
// success names no line and no COM port of its own (the command line's port is
// the line), keeps its texts within 255 characters, its speed, time and graphics
// in their ranges, and reads back the same from a file of its kind written from
// it; a failure carries exit code 2, the DOOR.SYS format message and a reason
// line that names the file and its format, and fills nothing.
std::string CheckDorinfoAndChainParse(std::string_view bytes);

}  // namespace kerblo::testing
