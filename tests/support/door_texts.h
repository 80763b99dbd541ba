// The door's own texts that tests compare what they read against, each written
// here once: the lines every start begins with, the usage text, the
// introduction a caller reads before the welcome, and the main menu.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kerblo::testing {

// The release date, the last of the lines every start shows first.
inline constexpr char kReleaseDateLine[] = "Release Date: [1992.09.10]";
// Those lines as written to a stream: an empty line, the version and the date.
inline constexpr char kVersionLines[] =
    "\nChampionship Kerblo version 1.00\nRelease Date: [1992.09.10]\n";
// The two lines shown before the usage text when the port was left off.
inline const std::vector<std::string> kLeftOff = {"■ Comport left off of command line.",
                                                  "■ Displaying help."};

// The usage text, line by line, its empty lines included.
inline const std::vector<std::string> kUsage = {
    "Usage:    KERBLO [path]filename.ext comport [minutes]",
    "",
    "Where:    [path]filename.exe - The path and filename for the DOOR.SYS",
    "                               format file.",
    "          comport            - Number from 1-4, corrosponding to Com1: to Com4:",
    "          minutes            - Maximum number of minutes user can be in Door.",
    "                               (Optional)",
    "",
    "Example:  KERBLO C:\\SF\\DOORS.SYS 2 30",
    "          This will cause KERBLO to load using the DOOR.SYS file located",
    "          in the SF directory.  KERBLO will use Com2:.  User can have 30",
    "          minutes Maximum upon entering door.",
    "",
    "To play Kerblo without a BBS, just use Fireside!",
};

// The introduction a caller reads before the welcome.
inline const std::vector<std::string> kIntroduction = {
    "You break the reins of this reality, and run up the stairs to a small",
    "loft above a garage.  Upon entering the door, you smell the pungent odor",
    "of burning garlic chicken, a speciality of your Aunt Bertha.  You also smell",
    "the sour-sweet smell of witch-hazel, a sure sign that Fast Eddie is here.",
    "You enter the smoke filled room, and come to a table with 3 people sitting",
    "at it.  Your Aunt Bertha, Fast Eddie, and a person who introduces themself",
    "as Sam, invite you to sit at the empty chair at the table.  By looking at the",
    "cards you realize this is no ordinary card game, but Championship Kerblo!",
};

// The main menu's choices above its last one, which is one of the two quit lines.
inline const std::vector<std::string> kMainMenuChoices = {
    "      <P>lay Kerblo! ", "      <V>iew Rankings", "      <H>ow to play"};
inline constexpr char kQuitToBbs[] = "      <Q>uit to BBS";
inline constexpr char kQuitToDos[] = "      <Q>uit to DOS";
// The main menu's prompt, after which the door waits for a command.
inline constexpr char kMainMenuPrompt[] = "[**] MAIN MENU: ";

// lines joined into one text, each followed by end.
inline std::string Lines(const std::vector<std::string>& lines, std::string_view end = "\n") {
  std::string text;
  for (const auto& line : lines) text.append(line).append(end);
  return text;
}

}  // namespace kerblo::testing
