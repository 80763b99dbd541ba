// The system log through syslog(3), and the log file appended to a line at a
// time, so that the nodes sharing one file never mix their lines.
#include "platform/sysop_log.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

namespace kerblo {
namespace {

constexpr mode_t kLogFileMode = 0644;

std::string TimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[32] = {};
  if (::localtime_r(&now, &local) == nullptr ||
      std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) {
    return "-";
  }
  return text;
}

}  // namespace

SysopLog::SysopLog(std::string file) : file_(std::move(file)) {}

SysopLog::~SysopLog() {
  if (fd_ >= 0) ::close(fd_);
  if (system_log_open_) ::closelog();
}

bool SysopLog::Emit(std::string_view bytes) {
  pending_.append(bytes);
  std::size_t end;
  while ((end = pending_.find('\n')) != std::string::npos) {
    std::string_view line(pending_.data(), end);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (!line.empty()) Log(line);
    pending_.erase(0, end + 1);
  }
  return true;
}

void SysopLog::Log(std::string_view line) {
  std::string text = node_ ? "node " + std::to_string(*node_) + ": " : std::string();
  text.append(line);
  if (!file_.empty() && !file_failed_ && ToFile(text)) return;
  ToSystemLog(text);
}

bool SysopLog::ToFile(std::string_view line) {
  if (fd_ < 0) {
    // Non-blocking, so that a FIFO nobody reads cannot hold the door up.
    fd_ = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                 kLogFileMode);
    if (fd_ < 0) {
      file_failed_ = true;
      ToSystemLog("KERBLO_SYSOP_LOG \"" + file_ + "\" cannot be opened: " + std::strerror(errno) +
                  "; the lines go to the system log.");
      return false;
    }
  }
  const std::string record =
      TimeStamp() + " kerblo[" + std::to_string(::getpid()) + "] " + std::string(line) + "\n";
  // One write a line: appends from several nodes stay whole lines.
  ssize_t written;
  do {
    written = ::write(fd_, record.data(), record.size());
  } while (written < 0 && errno == EINTR);
  if (written == static_cast<ssize_t>(record.size())) return true;
  file_failed_ = true;
  ToSystemLog("KERBLO_SYSOP_LOG \"" + file_ +
              "\" cannot be written; the lines go to the system log.");
  return false;
}

void SysopLog::ToSystemLog(std::string_view line) {
  if (!system_log_open_) {
    ::openlog("kerblo", LOG_PID, LOG_USER);
    system_log_open_ = true;
  }
  const std::string text(line);
  ::syslog(LOG_NOTICE, "%s", text.c_str());
}

}  // namespace kerblo
