// CPU used and wake-ups made while the door waits for a key that does not
// come: the real WaitForKey on a pty line for 10 s, or with --kerblo the built
// program idling at one of its waits. Prints the CPU time as a percentage of
// one core and the wake-ups a second: voluntary context switches of every
// thread (each is one time a thread went to sleep), from /proc/<pid>/task.
//
//   idle_cpu [--seconds N]
//   idle_cpu --kerblo PATH [--seconds N] [--at menu|pager|question|pause|table]
// menu: the main menu's prompt (the default); pager: the help text's
// "Continue?"; question: the graphic hand's yes/no question; pause: the
// [Pause] after the deal; table: the card table's prompt on the caller's turn
// (Novice), where the pounce gets one chance at every change of the clock.
// Goals: under 1 % of a core; at most 1 wake-up a second, 20 at the table.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "bench_line.h"
#include "door/watchdog.h"
#include "doorfile/door_file.h"
#include "terminal/ansi.h"

using namespace kerblo;
using namespace std::chrono;

namespace {

// Voluntary context switches of every thread of a process.
long WakeUps(pid_t pid) {
  long total = 0;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.starts_with("voluntary_ctxt_switches:")) total += std::stol(line.substr(24));
    }
  }
  return total;
}

// True when both goals are met.
bool Report(const std::string& what, double wall_s, double cpu_s, long wake_ups, double wake_goal) {
  const double percent = 100.0 * cpu_s / wall_s;
  const double per_second = static_cast<double>(wake_ups) / wall_s;
  std::printf("idle_cpu: %s\n", what.c_str());
  std::printf("  %.1f s idle, CPU %.3f s = %.3f%% of one core (goal: < 1%%)\n", wall_s, cpu_s,
              percent);
  std::printf("  %ld wake-ups = %.2f a second (goal: at most %.0f)\n", wake_ups, per_second,
              wake_goal);
  return percent < 1.0 && per_second <= wake_goal;
}

int InProcess(double idle_s) {
  bench::CallerPty caller;
  bench::BenchDoor bench_door(caller.SlavePath());
  std::thread typist([&] {
    std::this_thread::sleep_for(duration<double>(idle_s));
    caller.Type("x");
  });
  // The typist's own sleep and the key's arrival are counted too: two or
  // three of the wake-ups are theirs.
  const long wakes_before = WakeUps(getpid());
  const double cpu_before = bench::ProcessCpuSeconds();
  const auto wall_before = steady_clock::now();
  const std::uint8_t key = WaitForKey(bench_door.door);
  const double wall_s = duration<double>(steady_clock::now() - wall_before).count();
  const double cpu_s = bench::ProcessCpuSeconds() - cpu_before;
  const long wakes = WakeUps(getpid()) - wakes_before;
  typist.join();
  if (key != 'X' || bench_door.state.LeaveNow) bench::Fail("the wait did not end with the key");
  return Report("WaitForKey on a pty line, no key", wall_s, cpu_s, wakes, 1) ? 0 : 2;
}

// User plus system time of a process and all its threads, in seconds.
double ChildCpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Fields after the command name, which is in parentheses and may hold blanks.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool EndsWith(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// From the main menu to the table's prompt on the caller's own turn: P, Novice,
// the text hand, a key for every pause, until the table says it is the caller's.
bool ReachCallersTurn(bench::CallerPty& caller, bench::CallerPty& console) {
  caller.Type("P");
  if (!caller.ReadUntil("Your choice? ", seconds(10))) return false;
  caller.Type("4");
  if (!caller.ReadUntil("(Yes/No)", seconds(10))) return false;
  caller.Type("N");
  const auto deadline = steady_clock::now() + seconds(60);
  while (steady_clock::now() < deadline) {
    caller.ReadUntil("\x01never", milliseconds(100));
    console.ReadUntil("\x01never", milliseconds(1));
    const std::string& got = caller.Received();
    if (EndsWith(got, "[Pause]")) {
      caller.Type(" ");
    } else if (EndsWith(got, "[?=Help] ")) {
      const std::size_t turn = got.rfind("Whose turn: ");
      if (turn != std::string::npos && got.find("*** YOU ***", turn) != std::string::npos) {
        return true;
      }
    }
  }
  return false;
}

// From the main menu to the wait named by at: false when the door did not get there.
bool ReachWait(const std::string& at, bench::CallerPty& caller, bench::CallerPty& console) {
  const auto seconds10 = seconds(10);
  if (at == "menu") return true;
  if (at == "table") return ReachCallersTurn(caller, console);
  if (at == "pager") {
    caller.Type("H");
    return caller.ReadUntil("(Yes/No)", seconds10);  // "Continue? " at the page end
  }
  caller.Type("P");
  if (!caller.ReadUntil("Your choice? ", seconds10)) return false;
  caller.Type("4");
  if (!caller.ReadUntil("(Yes/No)", seconds10)) return false;
  if (at == "question") return true;
  caller.Type("N");
  return at == "pause" && caller.ReadUntil("[Pause]", seconds10);
}

int Program(const std::string& kerblo_path, double idle_s, const std::string& at) {
  // The program runs in a directory of its own, so its path must not be relative.
  char* resolved = realpath(kerblo_path.c_str(), nullptr);
  if (resolved == nullptr) bench::Fail("no program at " + kerblo_path);
  const std::string kerblo = resolved;
  free(resolved);
  char dir_template[] = "/tmp/kerblo_idle_XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (dir == nullptr) bench::Fail("no temporary directory");
  DoorInfo info = LauncherDefaults("Idle Bench");
  info.PortText = "COM1:";
  info.PortNumber = 1;
  info.ConnectBps = 2400;
  info.PortBps = 2400;
  info.SecondsLeft = 3600;
  info.MinutesLeft = 60;
  info.GraphicsMode = "GR";
  std::ofstream(std::string(dir) + "/DOOR.SYS", std::ios::binary) << FormatDoorFile(info);
  std::error_code copy_error;
  std::filesystem::copy_file(KERBLO_SOURCE_DIR "/data/how2play.doc",
                             std::string(dir) + "/how2play.doc", copy_error);

  bench::CallerPty caller;
  bench::CallerPty console;  // the sysop's terminal
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int tty = open(console.SlavePath().c_str(), O_RDWR);
    dup2(tty, 0);
    dup2(tty, 1);
    dup2(tty, 2);
    if (chdir(dir) != 0) _exit(126);
    setenv("KERBLO_COM1", caller.SlavePath().c_str(), 1);
    setenv("TERM", "xterm", 1);
    execl(kerblo.c_str(), "kerblo", "DOOR.SYS", "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  const bool at_menu = caller.ReadUntil("MAIN MENU: " + ansi::Color(9), seconds(10));
  if (!at_menu) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    bench::Fail("kerblo did not reach its main menu; the caller got:\n" + caller.Received());
  }
  if (!ReachWait(at, caller, console)) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    bench::Fail("kerblo did not reach the wait: " + at);
  }
  // Let the drawing settle before the count begins.
  console.ReadUntil("\x01never", milliseconds(300));
  const long wakes_before = WakeUps(pid);
  const double cpu_before = ChildCpuSeconds(pid);
  const auto wall_before = steady_clock::now();
  // Keep reading the sysop's screen so the program never waits on it.
  while (steady_clock::now() - wall_before < duration<double>(idle_s)) {
    console.ReadUntil("\x01never", milliseconds(200));
  }
  const double cpu_s = ChildCpuSeconds(pid) - cpu_before;
  const long wakes = WakeUps(pid) - wakes_before;
  const double wall_s = duration<double>(steady_clock::now() - wall_before).count();
  caller.Close();  // hang up; the door leaves on its own
  int status = 0;
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
    console.ReadUntil("\x01never", milliseconds(50));
  }
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  std::string command = std::string("rm -rf '") + dir + "'";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "left %s behind\n", dir);
  const bool at_table = at == "table";
  return Report("kerblo waiting (" + at + "), line on a pty, no key", wall_s, cpu_s, wakes,
                at_table ? 20 : 1)
             ? 0
             : 2;
}

}  // namespace

int main(int argc, char** argv) {
  double idle_s = 10;
  std::string kerblo;
  std::string at = "menu";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      idle_s = std::atof(argv[++i]);
    } else if (arg == "--kerblo" && i + 1 < argc) {
      kerblo = argv[++i];
    } else if (arg == "--at-game") {
      at = "table";
    } else if (arg == "--at" && i + 1 < argc) {
      at = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: idle_cpu [--kerblo PATH [--at menu|pager|question|pause|table]] "
                   "[--seconds N]\n");
      return 1;
    }
  }
  if (idle_s <= 0) idle_s = 10;
  return kerblo.empty() ? InProcess(idle_s) : Program(kerblo, idle_s, at);
}
