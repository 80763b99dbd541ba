// DOOR32.SYS lines: kind, descriptor, speed, the board's name, the record
// position (0: the door finds the caller by name), real name and alias,
// security level, minutes left, emulation (1 ANSI) and node.
#include "server/visit_door_file.h"

namespace kerblo {
namespace {
constexpr int kSecurityLevel = 10;
constexpr int kEmulationAnsi = 1;
}  // namespace

std::string FormatVisitDoorFile(const VisitDoorFile& file) {
  const std::string end = "\r\n";
  return std::to_string(file.telnet ? 2 : 1) + end + std::to_string(file.descriptor) + end +
         std::to_string(kVisitSpeed) + end + "Kerblo Server" + end + "0" + end + file.name + end +
         file.name + end + std::to_string(kSecurityLevel) + end + std::to_string(file.minutes) +
         end + std::to_string(kEmulationAnsi) + end + std::to_string(file.node) + end;
}

}  // namespace kerblo
