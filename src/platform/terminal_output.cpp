// Full writes to the local terminal and the locale test.
#include "platform/terminal_output.h"

#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>

namespace kerblo {
namespace {

// How long a terminal that takes no output (a stopped pty reader) is waited for.
constexpr int kStalledOutputMs = 5000;

bool WaitWritable(int fd) {
  struct pollfd p = {fd, POLLOUT, 0};
  int result;
  do {
    result = ::poll(&p, 1, kStalledOutputMs);
  } while (result < 0 && errno == EINTR);
  return result > 0 && (p.revents & POLLOUT) != 0;
}

}  // namespace

bool TerminalOutput::Emit(std::string_view bytes) {
  if (silent_) return true;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if ((n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) && WaitWritable(fd_)) continue;
    return false;
  }
  return true;
}

bool UsesUtf8Locale() {
  if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
  const char* codeset = ::nl_langinfo(CODESET);
  if (codeset == nullptr) return false;
  std::string name;
  for (const char* p = codeset; *p != '\0'; ++p) {
    if (*p != '-' && *p != '_') name += static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 32 : *p);
  }
  return name == "UTF8";
}

}  // namespace kerblo
