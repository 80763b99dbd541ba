// The speed table and the parameter byte of the BIOS serial service, turned
// into the settings a device is given.
#include "terminal/serial_settings.h"

#include <algorithm>

namespace kerblo {
namespace {

constexpr std::int32_t kBaseRate = 115200;  // the UART's rate at divisor 1

// The speeds the eight BIOS codes select, by code >> 5.
constexpr std::array<std::int32_t, 8> kCodeSpeeds{110, 150, 300, 600, 1200, 2400, 4800, 9600};

std::uint8_t ParityBits(char parity) {
  switch (parity) {
    case 'O':
    case 'o':
      return 0x08;
    case 'E':
    case 'e':
      return 0x18;
    default:
      return 0x00;
  }
}

}  // namespace

int ClampPortNumber(int port) { return std::clamp(port, 1, 4); }

std::int32_t ClampSpeed(std::int32_t speed) {
  return std::clamp(speed, kSlowestSpeed, kFastestSpeed);
}

std::uint8_t SpeedCode(std::int32_t speed) {
  const std::int32_t clamped = ClampSpeed(speed);
  // Entries 1 to 12 are searched; anything else takes the code of entry 13.
  for (std::size_t i = 0; i + 1 < SpeedTable.size(); ++i) {
    if (SpeedTable[i].speed == clamped) return SpeedTable[i].code;
  }
  return SpeedTable.back().code;
}

std::uint8_t ParameterByte(std::int32_t speed, char parity, int data_bits, int stop_bits) {
  int word = data_bits - 5;
  if (word < 0 || word > 3) word = 3;
  std::uint8_t byte = SpeedCode(speed) | ParityBits(parity) | static_cast<std::uint8_t>(word);
  if (stop_bits == 2) byte |= 0x04;
  return byte;
}

int DirectDivisor(std::int32_t speed) {
  const std::int32_t clamped = ClampSpeed(speed);
  if (clamped <= 9600) return 0;
  // Only the low byte is written; 115200 / 9601 is 11, so it always fits.
  return static_cast<int>((kBaseRate / clamped) & 0xFF);
}

std::int32_t LineSpeed(std::int32_t speed) {
  const int divisor = DirectDivisor(speed);
  if (divisor > 0) return kBaseRate / divisor;
  return kCodeSpeeds[SpeedCode(speed) >> 5];
}

LineSettings PortLineSettings(std::int32_t speed, char parity, int data_bits, int stop_bits) {
  const std::uint8_t byte = ParameterByte(speed, parity, data_bits, stop_bits);
  LineSettings settings;
  settings.speed = LineSpeed(speed);
  settings.data_bits = (byte & 0x03) + 5;
  settings.stop_bits = (byte & 0x04) != 0 ? 2 : 1;
  switch (byte & 0x18) {
    case 0x08:
      settings.parity = Parity::kOdd;
      break;
    case 0x18:
      settings.parity = Parity::kEven;
      break;
    default:
      settings.parity = Parity::kNone;
      break;
  }
  return settings;
}

}  // namespace kerblo
