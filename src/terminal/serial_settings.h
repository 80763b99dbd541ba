// How a port number and a speed become a line's settings: the BIOS speed codes
// the port is initialised with, and the rate the line really runs at.
#pragma once

#include <array>
#include <cstdint>

namespace kerblo {

inline constexpr std::int32_t kSlowestSpeed = 110;
inline constexpr std::int32_t kFastestSpeed = 115200;

struct SpeedEntry {
  std::int32_t speed;
  std::uint8_t code;  // bits 7-5 of the BIOS serial parameter byte
};

// Every speed above 9600 shares code 0xE0 and is set through the divisor.
inline constexpr std::array<SpeedEntry, 13> SpeedTable{{
    {110, 0x00},
    {150, 0x20},
    {300, 0x40},
    {600, 0x60},
    {1200, 0x80},
    {2400, 0xA0},
    {4800, 0xC0},
    {9600, 0xE0},
    {14400, 0xE0},
    {19200, 0xE0},
    {38400, 0xE0},
    {57600, 0xE0},
    {115200, 0xE0},
}};

// Port numbers below 1 become 1, above 4 become 4.
int ClampPortNumber(int port);

// The speed clamped to 110..115200.
std::int32_t ClampSpeed(std::int32_t speed);

// The BIOS speed code of a speed (clamped first); a speed not in the table
// takes 0xE0.
std::uint8_t SpeedCode(std::int32_t speed);

// The BIOS parameter byte: speed code, parity bits (N none, O odd, E even),
// word length (data bits - 5, 3 when outside 0-3) and 0x04 for 2 stop bits.
std::uint8_t ParameterByte(std::int32_t speed, char parity, int data_bits, int stop_bits);

// The divisor written directly for speeds above 9600 (115200 / speed), or 0
// when the BIOS code alone sets the speed.
int DirectDivisor(std::int32_t speed);

// The rate in bits per second the line runs at once the port is configured:
// 2000 runs at 9600 (its code is 0xE0), 14400 at 14400 (divisor 8).
std::int32_t LineSpeed(std::int32_t speed);

enum class Parity { kNone, kOdd, kEven };

// Everything a device is set to: what the parameter byte and the divisor make.
struct LineSettings {
  std::int32_t speed = 9600;
  int data_bits = 8;
  Parity parity = Parity::kNone;
  int stop_bits = 1;
  friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

LineSettings PortLineSettings(std::int32_t speed, char parity, int data_bits, int stop_bits);

}  // namespace kerblo
