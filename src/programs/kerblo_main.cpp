// The door game program: reads the environment once, builds the Linux pieces
// (the local terminal, the keyboard, the clock, the poll and the caller's
// lines) and hands them to the door's start-up, which runs the visit and gives
// the exit code back through this one path.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/inherited_descriptor.h"
#include "platform/line_device_open.h"
#include "platform/line_device_wake.h"
#include "platform/local_outputs.h"
#include "platform/poll_waiter.h"
#include "platform/signals.h"
#include "platform/standard_fds.h"
#include "platform/sysop_log.h"
#include "platform/system_clock.h"
#include "platform/terminal_keyboard.h"
#include "platform/terminal_mode.h"
#include "platform/terminal_output.h"
#include "shell/door_startup.h"
#include "terminal/local_screen.h"

namespace {

constexpr int kStandardInput = 0;
constexpr int kStandardOutput = 1;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The caller's lines on Linux: a KERBLO_COM<N> value or a DOOR32.SYS's line
// opened as a device, a descriptor, a telnet or tcp: connection, or stdio.
class PosixDoorLines : public kerblo::DoorLines {
 public:
  bool DescriptorIsOpen(int fd) override { return kerblo::DescriptorIsOpen(fd); }
  bool Open(kerblo::SerialPort& serial, const std::string& name, std::int32_t speed,
            std::string& error, kerblo::WindowReport*& window) override {
    kerblo::PortOpening opening;
    opening.wake = wake;
    // A signal ends the visit: output to the line no longer waits, and on a
    // line without modem lines a hang-up signal is the carrier gone.
    opening.options.end_on_signals = true;
    // The caller's first screen goes out before the receiver's thread is made.
    opening.receiver_at_first_use = true;
    const bool opened = kerblo::OpenPortOn(serial, name, speed, 'N', 8, 1, opening);
    error = opening.error;
    window = opened ? opening.window : nullptr;
    return opened;
  }
  std::int64_t NowMs() override { return kerblo::MonotonicMilliseconds(); }

  // Raised by the receiver on every byte; made only once the door file is read.
  kerblo::WakeSignal* wake = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace kerblo;
  // A closed standard descriptor left closed would become the next file opened,
  // and the screen's output would go into it.
  if (const Outcome standard = SafeStandardDescriptors(); !standard.Ok()) {
    std::fprintf(stderr, "kerblo: the standard descriptors cannot be kept open (DOS error %d)\n",
                 standard.ExitCode);
    return standard.ExitCode;
  }
  InstallSignalHandlers();

  StartupSettings settings;
  settings.node_directory = Environment("SBBSNODE");
  settings.caller_term = Environment("KERBLO_CALLER_TERM");
  settings.caller_window = Environment("KERBLO_CALLER_WINDOW");
  settings.caller_protocol = Environment("KERBLO_CALLER_PROTOCOL");
  settings.port_lines = ReadPortLines();
  settings.utc_now = UtcSecondsNow;
  settings.console = StandardIoIsConsole();
  settings.process_id = ThisProcessId();
  settings.started_at = UtcSecondsNow();
  PosixDoorLines lines;
  ShareState share;  // every open of the program's files goes through it
  // The door file is read here, before the door opens a descriptor of its own.
  DoorStartup startup(std::vector<std::string>(argv + 1, argv + argc), settings, lines, share);

  TerminalOutput output(kStandardOutput);
  const bool utf8 = UsesUtf8Locale();
  const bool caller_on_stdio = startup.CallerOnStandardIo();
  // With the caller on stdio, the sysop's lines go to the system log or to the
  // file KERBLO_SYSOP_LOG names, each with the node the door file gives.
  SysopLog sysop_log(Environment("KERBLO_SYSOP_LOG"));
  sysop_log.SetNode(startup.Node());
  const LocalOutputs local = ChooseLocalOutputs(caller_on_stdio, utf8, output, sysop_log);
  // The terminal on standard input (the sysop's, or the caller's line on stdio)
  // is raw from here to the very end: a line on stdio hands it back in this raw
  // mode, and its own modes return only after every leaving step, so that no key
  // typed while the door leaves can stop it.
  RawTerminal raw(kStandardInput);
  std::unique_ptr<Keyboard> keyboard;
  TerminalKeyboard* local_keys = nullptr;
  if (caller_on_stdio) {
    keyboard = std::make_unique<NoKeyboard>();
  } else {
    auto keys = std::make_unique<TerminalKeyboard>(kStandardInput);
    local_keys = keys.get();
    keyboard = std::move(keys);
  }
  // The terminal is cleared for the model only when the visit begins.
  LocalScreen screen(local.screen, utf8, local.lines);
  // The receiver raises the wake so that a key from the caller ends the main
  // line's poll at once.
  EventFdWake line_wake;
  lines.wake = &line_wake;
  SystemClock clock;
  PollWaiter waiter(local_keys);
  waiter.WatchPendingKeys([&startup] { return startup.MsUntilKeyDue(); });
  waiter.RegisterWake(line_wake);

  const int exit_code = startup.Run(screen, *keyboard, clock, waiter);
  raw.RestoreForGood();
  return exit_code;
}
