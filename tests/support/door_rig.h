// A whole door on fakes: line, keyboard, clock and local screen, with the state
// structs a visit uses, ready for a dialogue to run in-process.
#pragma once

#include <string>

#include "door/door.h"
#include "support/fakes.h"
#include "terminal/door_console.h"
#include "terminal/local_screen.h"

namespace kerblo::testing {

struct DoorRig {
  // lines_apart: the local screen is built as the program builds it, the sysop's
  // lines going to `sysop` as plain lines until the visit takes the screen over;
  // otherwise it is drawn on `sink` from the start.
  explicit DoorRig(bool lines_apart = false)
      : screen(lines_apart ? LocalScreen(&sink, true, SysopStream{&sysop, true, false, false})
                           : LocalScreen(&sink, true)) {
    info.CallerName = "JOHN SMITH";
    info.ConnectBps = 2400;
    info.PortBps = 19200;
    info.SecurityLevel = 100;
    info.SecondsLeft = 3600;
    info.MinutesLeft = 60;
    info.PageLength = 24;
    info.DoorFileTime = 12 * 3600;
    clock.Set(12 * 3600 + 0.5);  // a PC-clock reading just after the file was written
    console.AttachLine(&line);
  }

  // The bytes sent to the caller since the last call.
  std::string TakeSent() {
    std::string out;
    out.swap(line.sent);
    return out;
  }

  FakeClock clock;
  FakeLine line;
  FakeKeyboard keyboard;
  CaptureSink sink;
  CaptureSink sysop;
  LocalScreen screen;
  DoorConsole console{screen, keyboard};
  DoorInfo info;
  DoorState state;
  Door door{console, clock, clock, info, state};
};

}  // namespace kerblo::testing
