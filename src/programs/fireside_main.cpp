// fireside: the local launcher. Wires the terminal, the keyboard, the door file
// and the game runner into the launcher's dialogue.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "launcher/door_file_store.h"
#include "launcher/game_place.h"
#include "launcher/keyboard_launcher_keys.h"
#include "launcher/launcher.h"
#include "launcher/process_game_runner.h"
#include "launcher/terminal_launcher_screen.h"
#include "platform/poll_waiter.h"
#include "platform/program_location.h"
#include "platform/signals.h"
#include "platform/standard_fds.h"
#include "platform/terminal_keyboard.h"
#include "platform/terminal_mode.h"
#include "platform/terminal_output.h"
#include "platform/user_data_directory.h"

namespace {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

// The game gets the terminal in the mode the launcher found it in.
class RawModeHandover : public kerblo::TerminalHandover {
 public:
  explicit RawModeHandover(kerblo::RawTerminal& raw) : raw_(raw) {}
  void HandOver() override { raw_.Restore(); }
  void TakeOver() override { raw_.Resume(); }

 private:
  kerblo::RawTerminal& raw_;
};

std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The current directory, or the player's data directory for an installed copy.
kerblo::GamePlace FindGamePlace() {
  using namespace kerblo;
  GamePlaceFacts facts;
  facts.xdg_data_home = Environment("XDG_DATA_HOME");
  facts.home = Environment("HOME");
  facts.executable_directory = ExecutableDirectory();
  facts.exists = PathExists;
  return ChooseGamePlace(facts);
}

}  // namespace

int main() {
  using namespace kerblo;
  // A closed standard descriptor left closed would become the next file opened,
  // and the screen's output would go into it.
  if (const Outcome standard = SafeStandardDescriptors(); !standard.Ok()) {
    std::fprintf(stderr, "fireside: the standard descriptors cannot be kept open (DOS error %d)\n",
                 standard.ExitCode);
    return standard.ExitCode;
  }
  InstallSignalHandlers();
  const GamePlace place = FindGamePlace();
  if (!place.data_directory.empty()) {
    std::string error;
    if (!EnterDataDirectory(place.data_directory, place.installed_help, error)) {
      std::fprintf(stderr, "fireside: %s\n", error.c_str());
      return 1;
    }
  }
  const bool utf8 = UsesUtf8Locale();

  RawTerminal raw(kStandardInput);
  TerminalKeyboard keyboard(kStandardInput);
  PollWaiter waiter(&keyboard);
  TerminalOutput output(kStandardOutput);
  RawModeHandover handover(raw);
  TerminalLauncherScreen screen(output, utf8, &handover);
  KeyboardLauncherKeys keys(
      keyboard, waiter, [&keyboard] { return keyboard.PollFd() < 0 || VisitEndSignalled(); }, utf8);
  ShareState share;  // every open of the launcher's files goes through it
  FileDoorStore store(share);
  ProcessGameRunner runner;

  const int exit_code = RunLauncher({screen, keys, store, runner, place.game_path});
  // Colours, scroll region and terminal mode as they were before the launcher.
  screen.ReleaseTerminal();
  return exit_code;
}
