// Raw mode on the local terminal and its restoring on every way out: normal
// exit, exit() from anywhere, and crash signals (assert, bad memory access).
#include "platform/terminal_mode.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace kerblo {
namespace {

// One terminal at a time is kept raw; the crash handlers reach it through here.
struct SavedTerminal {
  int fd = -1;
  struct termios mode = {};
  volatile std::sig_atomic_t raw = 0;
};
SavedTerminal g_saved;

constexpr int kCrashSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction g_previous[sizeof kCrashSignals / sizeof kCrashSignals[0]];
bool g_exit_hooks_installed = false;

// Async-signal-safe: tcsetattr is.
void RestoreSaved() {
  if (g_saved.raw) {
    ::tcsetattr(g_saved.fd, TCSAFLUSH, &g_saved.mode);
    g_saved.raw = 0;
  }
}

extern "C" void RestoreAtExit() { RestoreSaved(); }

// Puts the terminal back, then hands the signal to whoever handled it before
// (the default action, or a sanitizer's report): returning re-runs the fault, and
// abort() raises again once its handler returns.
extern "C" void OnCrashSignal(int signal_number) {
  RestoreSaved();
  for (std::size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i) {
    if (kCrashSignals[i] == signal_number) ::sigaction(signal_number, &g_previous[i], nullptr);
  }
}

void InstallExitHooks() {
  if (g_exit_hooks_installed) return;
  g_exit_hooks_installed = true;
  std::atexit(RestoreAtExit);
  struct sigaction action = {};
  action.sa_handler = OnCrashSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_NODEFER;
  for (std::size_t i = 0; i < sizeof kCrashSignals / sizeof kCrashSignals[0]; ++i) {
    ::sigaction(kCrashSignals[i], &action, &g_previous[i]);
  }
}

bool SetAttributes(int fd, const struct termios& mode) {
  int result;
  do {
    result = ::tcsetattr(fd, TCSAFLUSH, &mode);
  } while (result < 0 && errno == EINTR);
  return result == 0;
}

}  // namespace

RawTerminal::RawTerminal(int fd) : fd_(fd) {
  if (g_saved.raw || ::isatty(fd) != 1) return;
  if (::tcgetattr(fd, &g_saved.mode) != 0) return;
  g_saved.fd = fd;
  saved_ = true;
  InstallExitHooks();
  Resume();
}

RawTerminal::~RawTerminal() { Restore(); }

void RawTerminal::Resume() {
  if (!saved_ || active_) return;
  struct termios raw = g_saved.mode;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 0;  // a read takes what is there and never waits
  raw.c_cc[VTIME] = 0;
  if (!SetAttributes(fd_, raw)) return;
  active_ = true;
  g_saved.raw = 1;
}

void RawTerminal::RestoreForGood() {
  std::signal(SIGQUIT, SIG_IGN);
  std::signal(SIGTSTP, SIG_IGN);
  Restore();
}

void RawTerminal::Restore() {
  if (!active_) return;
  active_ = false;
  g_saved.raw = 0;
  SetAttributes(fd_, g_saved.mode);
}

}  // namespace kerblo
