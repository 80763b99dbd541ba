// The server's descriptors: the one poll over many, the status pipe and the
// socket pairs between a visit and its door, moving a descriptor to the number
// a child expects, and the limit of how many may be open.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kerblo {

// One entry of a poll: readable, writable, or hung up afterwards.
struct PollEntry {
  int fd = -1;
  bool want_read = false;
  bool want_write = false;
  bool readable = false;
  bool writable = false;
  bool hung_up = false;
};
// Waits up to timeout_ms (-1: no limit) for any entry; false on an error other
// than an interrupting signal.
bool PollAll(std::vector<PollEntry>& entries, int timeout_ms);

// A visit's status line to the server: a connected pair of sockets whose ends
// are close-on-exec, the server's end non-blocking: {server's, visit's}. The
// visit reports on it; the server answers the few reports that want one.
std::optional<std::pair<int, int>> MakeStatusPipe();
// A connected pair of stream sockets, close-on-exec.
std::optional<std::pair<int, int>> MakeSocketPair();
// Ends the sending direction of a socket: its peer reads end of file.
void ShutDownSending(int fd);
// Reads what is waiting on a non-blocking descriptor; "" and closed at end of file.
std::string ReadAvailable(int fd, bool& closed);
// Closes every descriptor from first up.
void CloseDescriptorsFrom(int first);
// Marks every descriptor from first up close-on-exec, so that an exec that
// fails leaves them open; false where the system cannot.
bool CloseDescriptorsOnExecFrom(int first);
// Moves fd to the number wanted (dup2), keeping it open across exec.
bool MoveDescriptor(int fd, int wanted);
// Raises the limit of open descriptors to the most allowed.
void RaiseDescriptorLimit();

}  // namespace kerblo
