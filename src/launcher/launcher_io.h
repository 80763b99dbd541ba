// The small interfaces the launcher works through: the local screen it writes
// to, the local keyboard, the store of its door file and the runner of the game.
// The program wires in the Linux versions; tests use fakes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doorfile/door_file.h"
#include "doorfile/door_info.h"

namespace kerblo {

// The local screen as the launcher sees it: an 80x25 PC text console with a text
// window (whole rows), a text attribute and clearing, plus the system's standard
// output, which bypasses the console so that the terminal interprets ANSI in it.
// Every call returns false once the output could not be written.
class LauncherScreen {
 public:
  virtual ~LauncherScreen() = default;
  // CP437 text at the cursor; "\r\n" ends a line, scrolling inside the window.
  virtual bool Write(std::string_view cp437) = 0;
  // A PC attribute: colour in bits 0-3, background in bits 4-6, blink in bit 7.
  virtual bool SetTextAttr(std::uint8_t attr) = 0;
  // Limits the text window to rows top to bottom (1-based, whole width); the
  // cursor goes to the window's top left.
  virtual bool SetWindow(int top, int bottom) = 0;
  // Cursor to column x, row y of the window (1-based).
  virtual bool GotoXY(int x, int y) = 0;
  // Clears the window in the current attribute, cursor to its top left.
  virtual bool ClearWindow() = 0;
  // Raw bytes to the system's standard output, exactly as given.
  virtual bool WriteStandardOutput(std::string_view bytes) = 0;
  // Hands the terminal to another program in its normal state, and takes it
  // back afterwards.
  virtual void ReleaseTerminal() = 0;
  virtual void TakeTerminal() = 0;
};

// The local keyboard as a stream of PC key bytes: an extended key reads as 0
// followed by its scan code.
class LauncherKeys {
 public:
  virtual ~LauncherKeys() = default;
  // Waits for the next key byte. False when no key can come any more (the
  // keyboard is gone).
  virtual bool NextKey(std::uint8_t& key) = 0;
};

// Where the launcher keeps its door file.
class DoorFileStore {
 public:
  virtual ~DoorFileStore() = default;
  // True when the file is there and can be opened for reading.
  virtual bool Exists(const std::string& name) = 0;
  virtual DoorFileResult Read(const std::string& name, DoorInfo& info) = 0;
  virtual DoorFileResult Write(const std::string& name, const DoorInfo& info) = 0;
  // Writes the door file for one run of the game and holds it until GameEnded:
  // under name, or under a name of its own while another launcher's game in
  // the same place holds name. taken is the name written, for the game.
  virtual DoorFileResult WriteForGame(const std::string& name, const DoorInfo& info,
                                      std::string& taken) {
    taken = name;
    return Write(name, info);
  }
  virtual void GameEnded() {}
};

// How one attempt to run a program ended, in DOS terms.
struct GameRun {
  // 0 when the program ran; otherwise why it could not be started (2 missing,
  // 5 access denied, 8 not enough memory, 11 bad format, ...).
  std::uint16_t dos_error = 0;
  // Low byte: the program's exit code; high byte: how it ended (0 normally).
  std::uint16_t exit_code = 0;
};

class GameRunner {
 public:
  virtual ~GameRunner() = default;
  // Runs program with the arguments and waits until it has ended.
  virtual GameRun Run(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

}  // namespace kerblo
