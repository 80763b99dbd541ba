// termios2 lives in the kernel's own headers, which cannot share a translation
// unit with <termios.h>; this file holds the only use of them.
#include "platform/line_device_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace kerblo {

bool SetExactLineSpeed(int fd, std::int32_t speed) {
  struct termios2 settings {};
  if (ioctl(fd, TCGETS2, &settings) != 0) return false;
  settings.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  settings.c_ispeed = static_cast<speed_t>(speed);
  settings.c_ospeed = static_cast<speed_t>(speed);
  return ioctl(fd, TCSETS2, &settings) == 0;
}

std::int32_t ReadExactLineSpeed(int fd) {
  struct termios2 settings {};
  if (ioctl(fd, TCGETS2, &settings) != 0) return 0;
  return static_cast<std::int32_t>(settings.c_ospeed);
}

}  // namespace kerblo
