// The BIOS speed codes, the parameter byte and the rate each speed runs at.
#include "terminal/serial_settings.h"

#include <gtest/gtest.h>

namespace kerblo {
namespace {

TEST(SerialSettings, SpeedsMapToTheirCodesDivisorsAndRates) {
  struct Case {
    std::int32_t speed;
    // Above 9600 the byte stays at 0xE3, so only the divisor tells those speeds apart.
    std::uint8_t parameter_byte;  // for N, 8, 1
    int divisor;                  // written directly; 0 for none
    std::int32_t runs_at;
  };
  // Where a divisor is given, the rate is 115200 divided by it, both rounded down: 9601 gives 11,
  // which runs at 10472. The divisor never falls below 1, so 1000000 runs at 115200.
  const Case cases[] = {
      {110, 0x03, 0, 110},        {300, 0x43, 0, 300},     {1200, 0x83, 0, 1200},
      {2400, 0xA3, 0, 2400},      {4800, 0xC3, 0, 4800},   {9600, 0xE3, 0, 9600},
      {2000, 0xE3, 0, 9600},      {14400, 0xE3, 8, 14400}, {19200, 0xE3, 6, 19200},
      {38400, 0xE3, 3, 38400},    {57600, 0xE3, 2, 57600}, {115200, 0xE3, 1, 115200},
      {28800, 0xE3, 4, 28800},    {33600, 0xE3, 3, 38400}, {9601, 0xE3, 11, 10472},
      {50, 0x03, 0, 110},         {0, 0x03, 0, 110},       {-2400, 0x03, 0, 110},
      {1000000, 0xE3, 1, 115200},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParameterByte(c.speed, 'N', 8, 1), c.parameter_byte) << c.speed;
    EXPECT_EQ(DirectDivisor(c.speed), c.divisor) << c.speed;
    EXPECT_EQ(LineSpeed(c.speed), c.runs_at) << c.speed;
  }
}

TEST(SerialSettings, ParameterByteCarriesParityWordLengthAndStopBits) {
  // Speed, parity and word length fill separate bits, here making 0xBA; the next line adds 0x04
  // for two stop bits and makes 0xAF.
  EXPECT_EQ(ParameterByte(2400, 'E', 7, 1), 0xA0 | 0x18 | 0x02);
  EXPECT_EQ(ParameterByte(2400, 'O', 8, 2), 0xA0 | 0x08 | 0x03 | 0x04);
  EXPECT_EQ(ParameterByte(2400, 'N', 4, 1), 0xA3) << "a word length outside 5-8 becomes 8";
  EXPECT_EQ(ParameterByte(2400, 'N', 9, 3), 0xA3) << "only 2 selects two stop bits";

  // The settings hold the rate the line runs at, not the one asked for: 2000 becomes 9600.
  const LineSettings even = PortLineSettings(2000, 'E', 7, 2);
  // The extra parentheses keep the macro from splitting the braced value at its commas.
  EXPECT_EQ(even, (LineSettings{9600, 7, Parity::kEven, 2}));
  EXPECT_EQ(PortLineSettings(19200, 'N', 8, 1), (LineSettings{19200, 8, Parity::kNone, 1}));
}

// An out-of-range number is moved to the nearer end, not refused: 0 gives 1 and 5 gives 4.
TEST(SerialSettings, PortNumbersAreClampedToOneToFour) {
  const std::pair<int, int> cases[] = {{-3, 1}, {0, 1}, {1, 1}, {2, 2}, {4, 4}, {5, 4}, {7, 4}};
  for (const auto& [given, used] : cases) EXPECT_EQ(ClampPortNumber(given), used) << given;
}

}  // namespace
}  // namespace kerblo
