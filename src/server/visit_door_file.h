// The DOOR32.SYS the server writes for each visit: the line the caller is on,
// the caller's name, the speed, the time limit, ANSI and the node.
#pragma once

#include <string>

namespace kerblo {

struct VisitDoorFile {
  bool telnet = false;  // kind 2 (telnet), else kind 1 (a clean line)
  int descriptor = 3;
  std::string name;
  int minutes = 60;
  int node = 1;
};

inline constexpr int kVisitSpeed = 38400;

// The 11 lines, each ended by CR LF.
std::string FormatVisitDoorFile(const VisitDoorFile& file);

}  // namespace kerblo
