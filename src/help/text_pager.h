// The help viewer: shows a text file to the caller a page at a time, asking
// before every further page.
#pragma once

#include <cstdint>
#include <string>

#include "door/door.h"
#include "sharedfile/shared_file.h"

namespace kerblo {

// The longest line shown; the rest of a longer line is skipped.
inline constexpr std::size_t kPagerLineMax = 255;
// The longest line read: a longer one ends the text there.
inline constexpr std::size_t kPagerLineReadMax = std::size_t{64} * 1024;

// Starts page `page` on a cleared screen with "Page n" at column 71.
void ShowPageHeader(Door& door, std::uint16_t page);

// Shows the file `name` (read only, never changed) with lines_per_page lines a
// page. A file that will not open (it must be a regular file), or fails to read
// after it opened, is reported to the caller with its DOS error, and the
// caller's pause follows: it never ends the visit. A lines_per_page of 0 is
// taken as one line a page.
void ViewTextFile(Door& door, const std::string& name, std::uint8_t lines_per_page,
                  ShareState& share);

}  // namespace kerblo
