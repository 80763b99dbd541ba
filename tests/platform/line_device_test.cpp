// Lines on Linux: how ports are named, what a device is set to, which lines
// cannot be opened, and a socket left open by the BBS as the line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/line_device_open.h"
#include "platform/line_device_posix.h"
#include "platform/line_device_speed.h"
#include "platform/modem_watcher.h"
#include "platform/signals.h"
#include "support/pty_session.h"
#include "support/scratch_dir.h"

namespace kerblo {
namespace {

using std::chrono::milliseconds;
using testing::CallerLine;

// Each case gives the whole result: a field the kind does not use stays at its empty value, "" for
// the path and -1 for the descriptor. A descriptor has to be all digits and fit an int, so "fd:3x"
// and "fd:99999999999" are invalid and not cut short. The words are case-sensitive: "STDIO"
// matches none of them and is taken as a device path.
TEST(LineName, NamesADevicePathADescriptorOrTheStandardDescriptors) {
  struct Case {
    const char* value;
    LineKind kind;
    const char* path;
    int fd;
  };
  const Case cases[] = {
      {"/dev/ttyUSB0", LineKind::kDevice, "/dev/ttyUSB0", -1},
      {"stdio", LineKind::kStdio, "", -1},
      {"fd:7", LineKind::kDescriptor, "", 7},
      {"fd:0", LineKind::kDescriptor, "", 0},
      {"fd:", LineKind::kInvalid, "", -1},
      {"fd:x", LineKind::kInvalid, "", -1},
      {"fd:3x", LineKind::kInvalid, "", -1},
      {"fd:-1", LineKind::kInvalid, "", -1},
      {"fd:99999999999", LineKind::kInvalid, "", -1},
      {"", LineKind::kInvalid, "", -1},
      {"STDIO", LineKind::kDevice, "STDIO", -1},
  };
  for (const Case& c : cases) {
    const LineName name = ParseLineName(c.value);
    EXPECT_EQ(name.kind, c.kind) << c.value;
    EXPECT_EQ(name.path, c.path) << c.value;
    EXPECT_EQ(name.fd, c.fd) << c.value;
  }
}

// A tcp name needs both a host and a numeric port from 1 to 65535, so 0, 65536 and the service
// name "telnet" are all refused. The brackets around an IPv6 address keep its colons apart from
// the one before the port and are dropped: "[::1]:5001" gives host "::1" and port "5001".
TEST(LineName, NamesATelnetDescriptorOrAListenerToConnectTo) {
  struct Case {
    const char* value;
    LineKind kind;
    int fd;
    const char* host;
    const char* port;
  };
  const Case cases[] = {
      {"telnet:5", LineKind::kTelnet, 5, "", ""},
      {"telnet:", LineKind::kInvalid, -1, "", ""},
      {"telnet:5x", LineKind::kInvalid, -1, "", ""},
      {"telnet:-2", LineKind::kInvalid, -1, "", ""},
      {"tcp:127.0.0.1:5001", LineKind::kTcp, -1, "127.0.0.1", "5001"},
      {"tcp:localhost:23", LineKind::kTcp, -1, "localhost", "23"},
      {"tcp:[::1]:5001", LineKind::kTcp, -1, "::1", "5001"},
      {"tcp:127.0.0.1", LineKind::kInvalid, -1, "", ""},
      {"tcp::5001", LineKind::kInvalid, -1, "", ""},
      {"tcp:127.0.0.1:0", LineKind::kInvalid, -1, "", ""},
      {"tcp:127.0.0.1:65536", LineKind::kInvalid, -1, "", ""},
      {"tcp:127.0.0.1:telnet", LineKind::kInvalid, -1, "", ""},
  };
  for (const Case& c : cases) {
    const LineName name = ParseLineName(c.value);
    EXPECT_EQ(name.kind, c.kind) << c.value;
    EXPECT_EQ(name.fd, c.fd) << c.value;
    EXPECT_EQ(name.host, c.host) << c.value;
    EXPECT_EQ(name.port, c.port) << c.value;
  }
}

// Port N without a setting is /dev/ttyS(N-1), so port 3 gives /dev/ttyS2. Numbers outside 1 to 4
// still give a line: 7 gives what port 4 has and 0 what port 1 has.
TEST(LineName, PortNComesFromKerbloComNElseTtySNMinusOne) {
  unsetenv("KERBLO_COM1");
  setenv("KERBLO_COM2", "fd:5", 1);
  setenv("KERBLO_COM3", "", 1);
  setenv("KERBLO_COM4", "stdio", 1);
  EXPECT_EQ(LineNameForPort(1), "/dev/ttyS0");
  EXPECT_EQ(LineNameForPort(2), "fd:5");
  EXPECT_EQ(LineNameForPort(3), "/dev/ttyS2") << "an empty value counts as unset";
  EXPECT_EQ(LineNameForPort(4), "stdio");
  EXPECT_EQ(LineNameForPort(7), "stdio") << "port 7 is port 4";
  EXPECT_EQ(LineNameForPort(0), "/dev/ttyS0");
  // The environment belongs to the whole process, so settings left here would reach tests that run
  // later.
  for (const char* name : {"KERBLO_COM2", "KERBLO_COM3", "KERBLO_COM4"}) unsetenv(name);
}

// What tcgetattr shows for a rate set through termios2 (the kernel's BOTHER).
constexpr speed_t kOtherSpeed = 0010000;

// Terminal settings belong to the device and not to a descriptor, so a second, short-lived open
// sees what the port under test has set. O_NOCTTY keeps the pty from becoming the test's
// controlling terminal.
termios SlaveMode(const std::string& path) {
  termios mode{};
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(tcgetattr(fd, &mode), 0);
  close(fd);
  return mode;
}

// Needed beside the termios constant because that cannot tell 14400 from 28800: both show as
// kOtherSpeed.
std::int32_t SlaveSpeed(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
  const std::int32_t speed = ReadExactLineSpeed(fd);
  close(fd);
  return speed;
}

// Standard rates show their own constant, and 14400 and 28800 run exactly although they have none.
// Two requests run at another rate than asked: 2000 at 9600 and 500000 at 115200.
TEST(LineDevice, DeviceIsSetRawAtTheExactSpeedWithClocalAndWithoutHupcl) {
  struct Case {
    std::int32_t speed;
    std::int32_t runs_at;
    speed_t constant;  // what tcgetattr shows
  };
  const Case cases[] = {
      {2400, 2400, B2400},    {2000, 9600, B9600},         {14400, 14400, kOtherSpeed},
      {19200, 19200, B19200}, {28800, 28800, kOtherSpeed}, {500000, 115200, B115200},
  };
  for (const Case& c : cases) {
    CallerLine caller;
    ASSERT_TRUE(caller.Ok());
    // Start from a cooked line that hangs up on close, as a getty leaves it.
    {
      const int fd = open(caller.SlavePath().c_str(), O_RDWR | O_NOCTTY);
      termios cooked{};
      ASSERT_EQ(tcgetattr(fd, &cooked), 0);
      // The flags set here are ones the checks below expect to be off, and CLOCAL is cleared
      // because it is expected on. Without this a fresh pty could satisfy some of the checks
      // before the port had done anything.
      cooked.c_lflag |= ICANON | ECHO | ISIG;
      cooked.c_iflag |= IXON | IXOFF | ICRNL;
      cooked.c_cflag |= HUPCL | PARENB | CSTOPB;
      cooked.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
      ASSERT_EQ(tcsetattr(fd, TCSANOW, &cooked), 0);
      close(fd);
    }
    SerialPort port;
    PortOpening opening;
    ASSERT_TRUE(OpenPortOn(port, caller.SlavePath(), c.speed, 'N', 8, 1, opening)) << opening.error;
    // Read while the port is still open, so this is the mode in use and not one put back on
    // closing.
    const termios mode = SlaveMode(caller.SlavePath());
    EXPECT_EQ(SlaveSpeed(caller.SlavePath()), c.runs_at) << c.speed;
    EXPECT_EQ(cfgetospeed(&mode), c.constant) << c.speed;
    EXPECT_EQ(cfgetispeed(&mode), c.constant) << c.speed;
    EXPECT_NE(mode.c_cflag & CLOCAL, 0u) << c.speed;
    EXPECT_EQ(mode.c_cflag & HUPCL, 0u) << c.speed;
    EXPECT_EQ(mode.c_cflag & CRTSCTS, 0u) << c.speed;
    EXPECT_EQ(mode.c_cflag & CSIZE, static_cast<tcflag_t>(CS8)) << c.speed;
    EXPECT_EQ(mode.c_cflag & (PARENB | CSTOPB), 0u) << c.speed;
    EXPECT_EQ(mode.c_iflag & (IXON | IXOFF | ICRNL), 0u) << c.speed;
    EXPECT_EQ(mode.c_lflag & (ICANON | ECHO | ISIG), 0u) << c.speed;
    EXPECT_EQ(mode.c_oflag & OPOST, 0u) << c.speed;
  }
}

TEST(LineDevice, LinesThatCannotBeOpened) {
  testing::ScratchDir dir;
  const std::string file_path = dir.File("not-a-line");
  const int file_fd = open(file_path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(file_fd, 0);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  // Duplicating and closing at once leaves a number that names no open descriptor. Nothing may
  // open and keep another descriptor before the loop, as it could be given this very number.
  const int closed_fd = dup(pipe_fds[0]);
  close(closed_fd);

  const std::string names[] = {
      "/nonexistent/ttyS9",
      file_path,  // a file is not a line
      "/",
      "fd:" + std::to_string(closed_fd),
      "fd:" + std::to_string(pipe_fds[0]),  // neither a terminal nor a socket
      "fd:" + std::to_string(file_fd),
      "fd:abc",
  };
  for (const std::string& name : names) {
    SerialPort port;
    PortOpening opening;
    // Every refusal has to leave both an error text and a closed port, whether the name fails to
    // parse, the open fails or what opens is no line.
    EXPECT_FALSE(OpenPortOn(port, name, 2400, 'N', 8, 1, opening)) << name;
    EXPECT_FALSE(opening.error.empty()) << name;
    EXPECT_FALSE(port.PortOpen()) << name;
  }
  EXPECT_EQ(fcntl(pipe_fds[0], F_GETFL) & O_NONBLOCK, 0) << "a refused descriptor is untouched";
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  close(file_fd);
}

TEST(LineDevice, SocketLeftOpenByTheBbsCarriesTheCallerUntilItCloses) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // Kept for the comparison after ClosePort. The status flags belong to the open socket, which a
  // BBS may share with the game, so a change left behind would reach it too.
  const int flags_before = fcntl(pair[0], F_GETFL);
  SerialPort port;
  PortOpening opening;
  ASSERT_TRUE(OpenPortOn(port, "fd:" + std::to_string(pair[0]), 2400, 'N', 8, 1, opening))
      << opening.error;

  port.Send("Active at 2,400 on Node 1\n\r");
  char got[64] = {};
  const ssize_t n = read(pair[1], got, sizeof got);
  // A failed read gives -1, which would turn into a huge length if it were passed on as a size.
  EXPECT_EQ(std::string(got, n > 0 ? static_cast<std::size_t>(n) : 0),
            "Active at 2,400 on Node 1\n\r");

  ASSERT_EQ(write(pair[1], "q\x13", 2), 2);
  // The receiver thread stores the byte; a loaded machine may run it late.
  const auto arrived_by = std::chrono::steady_clock::now() + milliseconds(10000);
  while (!port.ByteWaiting() && std::chrono::steady_clock::now() < arrived_by) {
    std::this_thread::sleep_for(milliseconds(2));
  }
  std::uint8_t byte = 0;
  ASSERT_TRUE(port.ReadRemoteByte(byte));
  EXPECT_EQ(byte, 'q');

  EXPECT_TRUE(port.CarrierPresent());
  close(pair[1]);
  const auto gone_by = std::chrono::steady_clock::now() + milliseconds(10000);
  // The loss of the peer is noticed only some time after close, so this polls; the deadline inside
  // the loop ends the test if carrier never drops.
  while (port.CarrierPresent()) {
    ASSERT_LT(std::chrono::steady_clock::now(), gone_by) << "the closed socket still has carrier";
    std::this_thread::sleep_for(milliseconds(5));
  }
  // SIGPIPE's default action would kill the whole test program here, so getting past this line is
  // itself the check.
  port.Send("nobody hears this");  // EPIPE, not SIGPIPE
  port.ClosePort(false);
  // This also shows that the descriptor is still open, since fcntl would give -1 on a closed one.
  // Closing it is left to its owner, the test.
  EXPECT_EQ(fcntl(pair[0], F_GETFL), flags_before) << "the descriptor is handed back as it was";
  close(pair[0]);
}

// Unlike a device opened by its path, a terminal passed as a descriptor keeps the settings its
// owner gave it, so the 19200 asked for below has no effect on its speed.
TEST(LineDevice, TerminalDescriptorIsUsedAsItIs) {
  CallerLine caller;
  ASSERT_TRUE(caller.Ok());
  const int fd = open(caller.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  termios mode{};
  ASSERT_EQ(tcgetattr(fd, &mode), 0);
  // HUPCL serves as the marker: opening the same pty by path would clear it, as the test of the
  // raw device mode shows.
  mode.c_cflag |= HUPCL;
  ASSERT_EQ(tcsetattr(fd, TCSANOW, &mode), 0);

  SerialPort port;
  PortOpening opening;
  ASSERT_TRUE(OpenPortOn(port, "fd:" + std::to_string(fd), 19200, 'N', 8, 1, opening))
      << opening.error;
  termios after{};
  ASSERT_EQ(tcgetattr(fd, &after), 0);
  EXPECT_NE(after.c_cflag & HUPCL, 0u);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&mode));
  port.Send("hi");
  EXPECT_TRUE(caller.WaitForOutput("hi", milliseconds(2000)));
  port.ClosePort(false);
  EXPECT_EQ(fcntl(fd, F_GETFD) >= 0, true) << "a borrowed descriptor stays open";
  close(fd);
}

// The signals' handlers are the program's; each test puts the defaults back.
class LineSignals : public ::testing::Test {
 protected:
  // The signal flags outlive a single port, so they are cleared here lest a signal from an earlier
  // test count as one for this test.
  void SetUp() override {
    InstallSignalHandlers();
    ClearSignalFlags();
    ASSERT_TRUE(caller_.Ok());
  }
  void TearDown() override {
    ClearSignalFlags();
    for (const int s : {SIGHUP, SIGINT, SIGTERM, SIGPIPE}) ::signal(s, SIG_DFL);
  }
  // The option has to be set before the open, as the opening carries it to the port. The line is
  // the pty's path, so it is opened as a device.
  bool Open(SerialPort& port) {
    PortOpening opening;
    opening.options.end_on_signals = true;
    return OpenPortOn(port, caller_.SlavePath(), 2400, 'N', 8, 1, opening);
  }
  // googletest builds a new fixture for each test, so each one gets its own pty with nothing left
  // in it.
  CallerLine caller_;
};

TEST_F(LineSignals, HangUpSignalIsLossOfCarrierOnALineWithoutModemLines) {
  SerialPort port;
  ASSERT_TRUE(Open(port));
  EXPECT_TRUE(port.CarrierPresent());
  ::raise(SIGHUP);
  // No wait is needed: raise returns only after the handler has run. A pty has no carrier line
  // that could drop, so the signal is what tells of the hang-up.
  EXPECT_FALSE(port.CarrierPresent());
  port.Send("gone");
  // Reads for a while before looking, so that text sent by mistake would have time to arrive.
  caller_.ReadFor(milliseconds(50));
  EXPECT_EQ(caller_.Output(), "") << "nothing goes out on a line that has hung up";
}

TEST_F(LineSignals, EndSignalCutsShortOutputNobodyReadsAndLaterOutputDoesNotWait) {
  for (const int signal_number : {SIGTERM, SIGINT}) {
    // Without this the SIGTERM of the first round would still be set in the second, and its send
    // would end before SIGINT came.
    ClearSignalFlags();
    SerialPort port;
    ASSERT_TRUE(Open(port));
    // The caller stops reading: the text backs up in the pty until the signal.
    const std::string text(1 << 20, 'k');
    // The send blocks the test's own thread, so another has to give the signal. The 200 ms let the
    // 1,048,576 bytes fill the pty first, so that the signal meets a send already waiting.
    std::thread signaller([signal_number] {
      std::this_thread::sleep_for(milliseconds(200));
      ::kill(::getpid(), signal_number);
    });
    const auto start = std::chrono::steady_clock::now();
    port.Send(text);
    const auto took = std::chrono::steady_clock::now() - start;
    signaller.join();
    // Staying below the stall limit shows that the signal ended the wait and not the limit itself.
    EXPECT_LT(took, milliseconds(SerialPort::kSendStallMs)) << signal_number;
    const auto again = std::chrono::steady_clock::now();
    // The flag is still set and the pty still full, so this send has to give up almost at once
    // instead of waiting all over again.
    port.Send(text);
    EXPECT_LT(std::chrono::steady_clock::now() - again, milliseconds(500)) << signal_number;
    EXPECT_TRUE(port.CarrierPresent()) << "only a hang-up is the line gone";
  }
}

// A device without modem lines (a pty answers neither TIOCMIWAIT nor
// TIOCMGET): the watcher says so once, ends, and stops at once when asked.
TEST(ModemWatcher, ADeviceWithoutModemLinesIsReportedOnceAndStopsAtOnce) {
  CallerLine caller;
  ASSERT_TRUE(caller.Ok());
  const int fd = open(caller.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0);
  // Atomic because the watcher's callback can add to it while this thread polls it.
  std::atomic<int> changes{0};
  {
    // The inner block ends the watcher before the count is checked and the descriptor closed, so
    // it can neither report again nor use a number that has been given up.
    ModemWatcher watcher(fd, [&changes] { ++changes; });
    ASSERT_TRUE(watcher.Running());
    const auto deadline = std::chrono::steady_clock::now() + milliseconds(10000);
    while (changes == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(2));
    }
    const auto stopping = std::chrono::steady_clock::now();
    watcher.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, milliseconds(2000));
  }
  // Checked only after the stop: a watcher that kept retrying the unsupported calls would have
  // counted past 1 by now.
  EXPECT_EQ(changes, 1);
  close(fd);
}

}  // namespace
}  // namespace kerblo
