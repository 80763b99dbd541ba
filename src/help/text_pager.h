// The help viewer: shows a text file to the caller a page at a time, asking
// before every further page.
#pragma once

#include <cstdint>
#include <string>

#include "sharedfile/shared_file.h"
#include "door/door.h"

namespace kerblo {

// The longest line shown; the rest of a longer line is skipped.
inline constexpr std::size_t kPagerLineMax = 255;

// Starts page `page` on a cleared screen with "Page n" at column 71.
void ShowPageHeader(Door& door, std::uint16_t page);

// Shows the file `name` (read only, never changed) with lines_per_page lines a
// page. A file that will not open is reported to the caller and is not an
// error. Returns 0, or the DOS error number of a read or close that failed after
// the file was open: such a failure must end the program with that exit code.
// A lines_per_page of 0 is taken as one line a page.
int ViewTextFile(Door& door, const std::string& name, std::uint8_t lines_per_page,
                 ShareState& share = ProcessShareState());

}  // namespace kerblo
