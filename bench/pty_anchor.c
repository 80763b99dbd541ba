/* The physical anchor of the start-up benchmark: the least a program can do to
 * put a line on a pty, to set the door's exec-to-first-byte time against.
 *   pty_anchor <pty slave path> */
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
  static const char kLine[] = "Active at 2,400 on Node 1\n\r";
  if (argc < 2) return 2;
  int fd = open(argv[1], O_RDWR | O_NOCTTY);
  if (fd < 0) return 1;
  return write(fd, kLine, sizeof kLine - 1) == (ssize_t)(sizeof kLine - 1) ? 0 : 1;
}
