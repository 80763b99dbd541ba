// The values of a door information file (DOOR.SYS, DOOR32.SYS, DORINFOn.DEF or
// CHAIN.TXT), one record per program.
#pragma once

#include <cstdint>
#include <string>

namespace kerblo {

struct DoorInfo {
  std::uint16_t PortNumber = 0;  // from the fourth character of line 1; 0 = no port
  std::string PortText;          // line 1, such as "COM1:"
  std::int32_t ConnectBps = 0;   // line 2; 0 selects local mode
  std::uint16_t DataBits = 0;
  std::uint16_t NodeNumber = 0;
  std::int32_t PortBps = 0;  // line 5: the speed the port is opened at
  std::string ScreenDisplay, PrinterToggle, PageBell, CallerAlarm;      // lines 6-9
  std::string CallerName, CallingFrom, HomePhone, WorkPhone, Password;  // lines 10-14
  std::uint16_t SecurityLevel = 0;
  std::uint16_t TimesOn = 0;
  std::string LastCallDate;
  std::int32_t SecondsLeft = 0;   // line 18
  std::uint16_t MinutesLeft = 0;  // line 19
  std::string GraphicsMode;       // line 20: "GR" asks for ANSI
  std::uint16_t PageLength = 0;   // line 21
  std::string ExpertMode, Conferences;
  std::uint16_t LastConference = 0;
  std::string ExpirationDate;
  std::uint16_t UserRecordNumber = 0;
  // The file's last write, in seconds since the epoch: the visit's clock
  // starts at its local time of day (Clock::SecondsOfDayAt).
  std::int64_t DoorFileWritten = 0;

  // A DOOR32.SYS names the caller's line itself, and KERBLO_COM<N> is then not
  // read. LineName is that line in the form a KERBLO_COM<N> value takes
  // ("fd:5", "telnet:5"), empty for a caller at the local console, who has none.
  bool LineFromFile = false;
  std::string LineName;
  int LineDescriptor = -1;  // the inherited descriptor LineName names; -1: none
  // The file names no COM port of its own (DORINFOn.DEF, CHAIN.TXT, a DOOR32.SYS
  // that names no connection): the command line's port and its KERBLO_COM<N>
  // are the caller's line.
  bool PortFromCommandLine = false;
};

// The defaults the launcher uses when it has no door file of its own yet.
DoorInfo LauncherDefaults(const std::string& caller_name);

}  // namespace kerblo
