// The LineDevice on a Linux descriptor: poll() with an eventfd to interrupt
// the receiver's wait, raw termios, and the modem lines through ioctl, watched
// by a ModemWatcher that wakes the receiver when they change.
#include "platform/line_device_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/line_device_speed.h"
#include "platform/modem_watcher.h"
#include "platform/signals.h"
#include "platform/tcp_connect.h"
#include "platform/telnet_library.h"
#include "terminal/number_reader.h"
#include "terminal/rlogin_line_device.h"
#include "terminal/telnet_line_device.h"

namespace kerblo {
namespace {

// The longest the telnet offers wait for room on a new connection.
constexpr int kOpeningWriteMs = 1000;

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

// digits, all of them, as a number from low to high.
std::optional<int> WholeNumber(std::string_view digits, int low, int high) {
  NumberRules rules;
  rules.min = low;
  rules.max = high;
  const std::optional<std::int64_t> n = ReadNumber(digits, rules);
  if (!n) return std::nullopt;
  return static_cast<int>(*n);
}

std::optional<speed_t> SpeedConstant(std::int32_t speed) {
  switch (speed) {
    case 110:
      return B110;
    case 150:
      return B150;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return std::nullopt;
  }
}

tcflag_t CharacterSize(int data_bits) {
  switch (data_bits) {
    case 5:
      return CS5;
    case 6:
      return CS6;
    case 7:
      return CS7;
    default:
      return CS8;
  }
}

// Raw, the given framing and speed, the receiver's own flow control, carrier
// watched by the program rather than the kernel, DTR left up at close.
bool ConfigureTerminal(int fd, const LineSettings& settings, std::string& error) {
  termios mode{};
  if (tcgetattr(fd, &mode) != 0) {
    error = ErrnoText("not a terminal");
    return false;
  }
  cfmakeraw(&mode);
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | HUPCL | CRTSCTS);
  mode.c_cflag |= CLOCAL | CREAD | CharacterSize(settings.data_bits);
  if (settings.parity != Parity::kNone) mode.c_cflag |= PARENB;
  if (settings.parity == Parity::kOdd) mode.c_cflag |= PARODD;
  if (settings.stop_bits == 2) mode.c_cflag |= CSTOPB;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  const std::optional<speed_t> constant = SpeedConstant(settings.speed);
  cfsetispeed(&mode, constant.value_or(B9600));
  cfsetospeed(&mode, constant.value_or(B9600));
  if (tcsetattr(fd, TCSANOW, &mode) != 0) {
    error = ErrnoText("cannot set the line");
    return false;
  }
  if (!constant && !SetExactLineSpeed(fd, settings.speed)) {
    error = ErrnoText("cannot set the speed");
    return false;
  }
  return true;
}

bool HasModemLines(int fd) {
  int lines = 0;
  return ioctl(fd, TIOCMGET, &lines) == 0;
}

bool IsSocket(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

// Why a socket cannot carry a caller, or empty when it can: one that listens
// has nobody on it, and neither has one that is not connected.
std::string SocketProblem(int fd) {
  const std::string descriptor = "descriptor " + std::to_string(fd);
  int listening = 0;
  socklen_t length = sizeof listening;
  if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening != 0) {
    return descriptor + " is a listening socket";
  }
  sockaddr_storage peer{};
  socklen_t peer_length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0 && errno == ENOTCONN) {
    return descriptor + " is a socket that is not connected";
  }
  return {};
}

class PosixLineDevice : public LineDevice {
 public:
  struct Setup {
    int read_fd = -1;
    int write_fd = -1;
    bool owns_fd = false;  // a device the program opened itself
    bool restore_mode = false;
    termios saved_mode{};
    int saved_read_flags = -1;
    int saved_write_flags = -1;
  };

  PosixLineDevice(const Setup& setup, int interrupt_fd, const LineOptions& options)
      : setup_(setup),
        interrupt_fd_(interrupt_fd),
        end_on_signals_(options.end_on_signals),
        is_tty_(isatty(setup.read_fd) == 1),
        is_socket_(IsSocket(setup.write_fd)),
        has_modem_lines_(HasModemLines(setup.read_fd)) {
    // A change of the modem lines wakes the receiver, which tells the main line.
    if (has_modem_lines_) {
      watcher_ = std::make_unique<ModemWatcher>(setup_.read_fd, [this] { Interrupt(); });
    }
  }

  ~PosixLineDevice() override { Close(false); }

  DeviceResult Read(std::span<std::uint8_t> buffer, int timeout_ms) override {
    if (closed_ || hung_up_) return {0, hung_up_};
    pollfd fds[2] = {{setup_.read_fd, POLLIN, 0}, {interrupt_fd_, POLLIN, 0}};
    if (poll(fds, 2, timeout_ms) < 0) return {};  // EINTR: the caller waits again
    if ((fds[1].revents & POLLIN) != 0) {
      std::uint64_t count = 0;
      while (read(interrupt_fd_, &count, sizeof count) > 0) {
      }
    }
    const short events = fds[0].revents;
    if ((events & POLLIN) != 0) {
      const ssize_t n = read(setup_.read_fd, buffer.data(), buffer.size());
      if (n > 0) return {static_cast<std::size_t>(n), false};
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) return {};
      // End of file is a hang-up, except that a terminal in canonical mode
      // reads 0 for a typed EOF character while its other side is still there.
      if (n == 0 && is_tty_ && (events & POLLHUP) == 0) return {};
      return HangUp();
    }
    if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) return HangUp();
    return {};
  }

  DeviceResult Write(std::string_view bytes, int timeout_ms) override {
    if (closed_ || hung_up_) return {0, hung_up_};
    // The bytes are tried at once: a line with room (nearly always) takes a
    // screen in one write, with no wait before it. Only a line that takes
    // nothing is waited on, once.
    std::size_t done = 0;
    bool waited = false;
    while (done < bytes.size()) {
      const ssize_t n = WriteSome(bytes.substr(done));
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      // An error or hang-up shows itself here, before or after the wait.
      if (n >= 0 || (errno != EAGAIN && errno != EINTR)) {
        HangUp();
        return {done, true, Ending()};
      }
      if (done > 0 || waited) break;
      waited = true;
      if (!WaitForRoom(timeout_ms)) return {0, false, Ending()};
    }
    return {done, false, Ending()};
  }

  ModemStatus Modem() override {
    ModemStatus status;
    if (!has_modem_lines_ || closed_) return status;
    int lines = 0;
    status.has_modem_lines = true;
    if (ioctl(setup_.read_fd, TIOCMGET, &lines) != 0) {
      // The device went away under us (a USB adapter pulled out).
      HangUp();
      status.dcd = status.cts = status.dsr = false;
      return status;
    }
    status.dcd = (lines & TIOCM_CAR) != 0;
    status.cts = (lines & TIOCM_CTS) != 0;
    status.dsr = (lines & TIOCM_DSR) != 0;
    return status;
  }

  // Where DCD reports the carrier, it alone decides; a hang-up signal stands
  // for the carrier only on a line without modem lines.
  bool HungUp() override {
    if (!has_modem_lines_ && end_on_signals_ && HangupSignalled()) hung_up_ = true;
    return hung_up_;
  }

  void Interrupt() override {
    const std::uint64_t one = 1;
    // A full counter already wakes the reader, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t n = write(interrupt_fd_, &one, sizeof one);
  }

  void Close(bool drop_dtr) override {
    if (closed_.exchange(true)) return;
    watcher_.reset();
    if (drop_dtr && has_modem_lines_) {
      int lines = TIOCM_DTR | TIOCM_RTS;
      ioctl(setup_.read_fd, TIOCMBIC, &lines);
    }
    // A line borrowed from the BBS is handed back as it was found.
    if (setup_.restore_mode) tcsetattr(setup_.read_fd, TCSANOW, &setup_.saved_mode);
    if (setup_.saved_write_flags >= 0) fcntl(setup_.write_fd, F_SETFL, setup_.saved_write_flags);
    if (setup_.saved_read_flags >= 0) fcntl(setup_.read_fd, F_SETFL, setup_.saved_read_flags);
    if (setup_.owns_fd) close(setup_.read_fd);
    close(interrupt_fd_);
  }

 private:
  bool Ending() const { return end_on_signals_ && VisitEndSignalled(); }

  // Waits up to timeout_ms for room on the line. A signal to end the visit
  // wakes the wait at once, and after it nothing waits: a caller who stopped
  // reading must not hold up leaving.
  bool WaitForRoom(int timeout_ms) {
    pollfd fds[2] = {{setup_.write_fd, POLLOUT, 0}, {SignalWakeFd(), POLLIN, 0}};
    const nfds_t watched = end_on_signals_ && SignalWakeFd() >= 0 ? 2 : 1;
    const int wait_ms = Ending() ? 0 : timeout_ms;
    return poll(fds, watched, wait_ms) > 0 && fds[0].revents != 0;
  }

  ssize_t WriteSome(std::string_view bytes) {
    if (is_socket_) return send(setup_.write_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    return write(setup_.write_fd, bytes.data(), bytes.size());
  }

  DeviceResult HangUp() {
    hung_up_ = true;
    return {0, true};
  }

  Setup setup_;
  int interrupt_fd_;
  const bool end_on_signals_;
  const bool is_tty_;
  const bool is_socket_;
  const bool has_modem_lines_;
  std::atomic<bool> hung_up_{false};
  std::atomic<bool> closed_{false};
  std::unique_ptr<ModemWatcher> watcher_;
};

// Non-blocking for the run, so no write can wait past its poll; the old flags
// are put back when the line is closed.
bool MakeNonBlocking(int fd, int& saved_flags, std::string& error) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    error = ErrnoText("cannot use descriptor " + std::to_string(fd));
    return false;
  }
  saved_flags = flags;
  return true;
}

std::optional<PosixLineDevice::Setup> PrepareDevice(const std::string& path,
                                                    const LineSettings& settings,
                                                    std::string& error) {
  const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = ErrnoText(path);
    return std::nullopt;
  }
  if (!ConfigureTerminal(fd, settings, error)) {
    error = path + ": " + error;
    close(fd);
    return std::nullopt;
  }
  // Not every device has modem lines; a pty answers ENOTTY, which is fine.
  int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd, TIOCMBIS, &lines);
  PosixLineDevice::Setup setup;
  setup.read_fd = setup.write_fd = fd;
  setup.owns_fd = true;
  return setup;
}

std::optional<PosixLineDevice::Setup> PrepareDescriptor(int fd, std::string& error) {
  PosixLineDevice::Setup setup;
  setup.read_fd = setup.write_fd = fd;
  if (fcntl(fd, F_GETFD) < 0) {
    error = "descriptor " + std::to_string(fd) + " is not open";
    return std::nullopt;
  }
  const bool socket = IsSocket(fd);
  if (isatty(fd) != 1 && !socket) {
    error = "descriptor " + std::to_string(fd) + " is neither a terminal nor a socket";
    return std::nullopt;
  }
  if (socket) {
    error = SocketProblem(fd);
    if (!error.empty()) return std::nullopt;
  }
  if (!MakeNonBlocking(fd, setup.saved_read_flags, error)) return std::nullopt;
  return setup;
}

std::optional<PosixLineDevice::Setup> PrepareConnection(const LineName& name, std::string& error) {
  const int fd = ConnectToListener(name.host, name.port, kConnectTimeoutMs, error);
  if (fd < 0) return std::nullopt;
  PosixLineDevice::Setup setup;
  setup.read_fd = setup.write_fd = fd;
  setup.owns_fd = true;
  return setup;
}

std::optional<PosixLineDevice::Setup> PrepareStdio(const LineSettings& settings,
                                                   std::string& error) {
  PosixLineDevice::Setup setup;
  setup.read_fd = STDIN_FILENO;
  setup.write_fd = STDOUT_FILENO;
  if (isatty(STDIN_FILENO) == 1) {
    if (tcgetattr(STDIN_FILENO, &setup.saved_mode) != 0) {
      error = ErrnoText("standard input");
      return std::nullopt;
    }
    if (!ConfigureTerminal(STDIN_FILENO, settings, error)) {
      tcsetattr(STDIN_FILENO, TCSANOW, &setup.saved_mode);
      return std::nullopt;
    }
    setup.restore_mode = true;
  }
  if (!MakeNonBlocking(STDIN_FILENO, setup.saved_read_flags, error) ||
      !MakeNonBlocking(STDOUT_FILENO, setup.saved_write_flags, error)) {
    if (setup.saved_read_flags >= 0) fcntl(STDIN_FILENO, F_SETFL, setup.saved_read_flags);
    if (setup.restore_mode) tcsetattr(STDIN_FILENO, TCSANOW, &setup.saved_mode);
    return std::nullopt;
  }
  return setup;
}

}  // namespace

LineName ParseLineName(std::string_view value) {
  LineName name;
  if (value == "stdio") {
    name.kind = LineKind::kStdio;
  } else if (value.starts_with("fd:") || value.starts_with("telnet:") ||
             value.starts_with("rlogin:")) {
    LineKind kind = LineKind::kDescriptor;
    if (value.starts_with("telnet:")) kind = LineKind::kTelnet;
    if (value.starts_with("rlogin:")) kind = LineKind::kRlogin;
    if (const auto fd = WholeNumber(value.substr(value.find(':') + 1), 0, INT32_MAX)) {
      name.kind = kind;
      name.fd = *fd;
    }
  } else if (value.starts_with("tcp:")) {
    const std::string_view address = value.substr(4);
    const std::size_t colon = address.rfind(':');
    std::string_view host = address.substr(0, std::min(colon, address.size()));
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
      host = host.substr(1, host.size() - 2);
    }
    if (colon != std::string_view::npos && !host.empty() &&
        WholeNumber(address.substr(colon + 1), 1, 65535)) {
      name.kind = LineKind::kTcp;
      name.host = std::string(host);
      name.port = std::string(address.substr(colon + 1));
    }
  } else if (!value.empty()) {
    name.kind = LineKind::kDevice;
    name.path = std::string(value);
  }
  return name;
}

std::string LineNameForPort(int port) {
  port = ClampPortNumber(port);
  const std::string variable = "KERBLO_COM" + std::to_string(port);
  const char* value = std::getenv(variable.c_str());
  if (value != nullptr && *value != '\0') return value;
  return "/dev/ttyS" + std::to_string(port - 1);
}

PortLines ReadPortLines() {
  PortLines lines;
  for (int port = 1; port <= 4; ++port) {
    lines.names[static_cast<std::size_t>(port - 1)] = LineNameForPort(port);
    const char* value = std::getenv(("KERBLO_COM" + std::to_string(port)).c_str());
    lines.set[static_cast<std::size_t>(port - 1)] = value != nullptr && *value != '\0';
  }
  return lines;
}

OpenedLine OpenLineDevice(const LineName& name, const LineSettings& settings,
                          const LineOptions& options) {
  OpenedLine opened;
  // libtelnet is loaded before the line is touched, so a line that cannot
  // speak telnet is handed back as it came.
  const TelnetCalls* telnet_calls = nullptr;
  if (name.kind == LineKind::kTelnet) {
    telnet_calls = LoadTelnetLibrary(opened.error);
    if (telnet_calls == nullptr) return opened;
  }
  std::optional<PosixLineDevice::Setup> setup;
  switch (name.kind) {
    case LineKind::kDevice:
      setup = PrepareDevice(name.path, settings, opened.error);
      break;
    case LineKind::kDescriptor:
    case LineKind::kTelnet:
    case LineKind::kRlogin:
      setup = PrepareDescriptor(name.fd, opened.error);
      break;
    case LineKind::kTcp:
      setup = PrepareConnection(name, opened.error);
      break;
    case LineKind::kStdio:
      setup = PrepareStdio(settings, opened.error);
      break;
    case LineKind::kInvalid:
      opened.error = "not a line name";
      break;
  }
  if (!setup) return opened;
  const int interrupt_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (interrupt_fd < 0) {
    opened.error = ErrnoText("eventfd");
    // Hand the line back untouched apart from the settings already made.
    PosixLineDevice::Setup undo = *setup;
    if (undo.restore_mode) tcsetattr(undo.read_fd, TCSANOW, &undo.saved_mode);
    if (undo.saved_write_flags >= 0) fcntl(undo.write_fd, F_SETFL, undo.saved_write_flags);
    if (undo.saved_read_flags >= 0) fcntl(undo.read_fd, F_SETFL, undo.saved_read_flags);
    if (undo.owns_fd) close(undo.read_fd);
    return opened;
  }
  opened.device = std::make_unique<PosixLineDevice>(*setup, interrupt_fd, options);
  if (name.kind == LineKind::kTelnet) {
    // The door asks for the caller's window with its opening offers.
    auto telnet = std::make_unique<TelnetLineDevice>(
        std::move(opened.device), *telnet_calls, TelnetFilter::Options{.ask_window_size = true});
    opened.telnet = telnet.get();
    opened.window = telnet.get();
    opened.device = std::move(telnet);
    // The offers go before the first text; a client gone already is found
    // as a lost carrier by the visit.
    opened.device->SendOwedOutput(kOpeningWriteMs);
  }
  if (name.kind == LineKind::kRlogin) {
    // The client is asked for its window as an rlogin server asks: the request
    // byte as urgent data, which the client takes out of the stream. A line
    // that is no socket cannot be asked, and its window is not waited for.
    RloginLineDevice::WindowAsk ask;
    if (IsSocket(name.fd)) {
      ask = [fd = name.fd] {
        return send(fd, &kRloginWindowRequest, 1, MSG_OOB | MSG_NOSIGNAL | MSG_DONTWAIT) == 1;
      };
    }
    auto rlogin = std::make_unique<RloginLineDevice>(std::move(opened.device), std::move(ask));
    opened.window = rlogin.get();
    opened.device = std::move(rlogin);
  }
  return opened;
}

}  // namespace kerblo
