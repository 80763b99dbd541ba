// PauseForKey, ReadLine and AskYesNo: each waits through the watchdog.
#include "door/prompts.h"

#include "door/watchdog.h"

namespace kerblo {

// Runs three dialogues that take their keys from WaitForKey, whose watchdog may set LeaveNow
// during the wait. That flag ends every key loop here, and each dialogue then returns without an
// answer from the caller: ReadLine gives back what was typed so far, AskYesNo gives true.
void PauseForKey(Door& door) {
  if (door.state.LeaveNow) return;
  DoorConsole& con = door.console;
  while (con.DoorKeyPressed()) {  // type-ahead is thrown away
    if (con.Keys().KeyPressed()) {
      con.Keys().ReadKey();
    } else {
      std::uint8_t discarded;
      con.ReadRemoteByte(discarded);
    }
  }
  con.DoorColor(PcColor::kLightBlue);
  con.DoorWrite("[Pause]");
  WaitForKey(door);
  // Seven times back, blank, back: one for each character of "[Pause]".
  con.DoorWrite("\b \b\b \b\b \b\b \b\b \b\b \b\b \b");
}

std::string ReadLine(Door& door, std::uint8_t max_len, bool masked) {
  std::string text;
  if (door.state.LeaveNow) return text;
  DoorConsole& con = door.console;
  con.DoorColor(PcColor::kWhite);
  // For max_len 3 this draws three blanks in brackets, then steps back four, onto the first blank.
  con.DoorWrite("[" + std::string(max_len, ' ') + "]" + std::string(max_len + 1u, '\b'));
  con.DoorColor(PcColor::kLightGrey);
  bool finished = false;
  while (!finished && !door.state.LeaveNow) {
    const std::uint8_t key = WaitForKey(door);
    if (door.state.LeaveNow) break;
    // Keys come upper-cased, so 32 to 95 takes in the capitals; a full field ignores further ones.
    if (key >= 32 && key <= 95) {
      if (text.size() < max_len) {
        text += static_cast<char>(key);
        con.DoorWrite(masked ? std::string("X") : std::string(1, static_cast<char>(key)));
      }
    } else if (key == 13) {
      finished = true;
      con.DoorNewLine();
    } else if (key == 8 && !text.empty()) {
      text.pop_back();
      con.DoorWrite("\b \b");
    }
  }
  // Leaving skips the Enter branch, so the line is still open here.
  if (door.state.LeaveNow) con.DoorNewLine();
  return text;
}

bool AskYesNo(Door& door) {
  DoorConsole& con = door.console;
  con.DoorColor(PcColor::kWhite);
  con.DoorWrite("(Yes/No)");
  std::uint8_t key = 0;
  while (!door.state.LeaveNow && key != 'Y' && key != 'N') key = WaitForKey(door);
  if (door.state.LeaveNow) return true;
  if (key == 'Y') {
    con.DoorWriteLn(" Yes!");
    return true;
  }
  con.DoorWriteLn(" No!");
  return false;
}

}  // namespace kerblo
