// fireside: the local launcher. Wires the terminal, the keyboard, the door file
// and the game runner into the launcher's dialogue.
#include "launcher/door_file_store.h"
#include "launcher/keyboard_launcher_keys.h"
#include "launcher/launcher.h"
#include "launcher/process_game_runner.h"
#include "launcher/terminal_launcher_screen.h"
#include "platform/poll_waiter.h"
#include "platform/signals.h"
#include "platform/standard_fds.h"
#include "platform/terminal_keyboard.h"
#include "platform/terminal_mode.h"
#include "platform/terminal_output.h"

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

}  // namespace

int main() {
  using namespace kerblo;
  SafeStandardDescriptors();
  InstallSignalHandlers();
  const bool utf8 = UsesUtf8Locale();

  RawTerminal raw(kStandardInput);
  TerminalKeyboard keyboard(kStandardInput);
  PollWaiter waiter(&keyboard);
  TerminalOutput output(kStandardOutput);
  RawModeHandover handover(raw);
  TerminalLauncherScreen screen(output, utf8, &handover);
  KeyboardLauncherKeys keys(
      keyboard, waiter, [&keyboard] { return keyboard.PollFd() < 0 || VisitEndSignalled(); }, utf8);
  FileDoorStore store;
  ProcessGameRunner runner;

  const int exit_code = RunLauncher({screen, keys, store, runner});
  // Colours, scroll region and terminal mode as they were before the launcher.
  screen.ReleaseTerminal();
  return exit_code;
}
