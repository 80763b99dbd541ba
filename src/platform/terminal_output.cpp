// Full writes to the local terminal and the locale test.
#include "platform/terminal_output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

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
  // The C library's own order: the first of these that is set and not empty
  // names the locale.
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  if (name == nullptr) return false;
  // language_TERRITORY.CODESET@modifier: the codeset is between the dot and
  // the "@", written UTF-8, utf8, UTF_8 and the like.
  const std::string_view locale(name);
  const std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view codeset = locale.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  std::string folded;
  for (const char c : codeset) {
    if (c != '-' && c != '_') folded += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  return folded == "UTF8";
}

}  // namespace kerblo
