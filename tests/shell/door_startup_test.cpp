// The door's start-up on fakes: which caller is on standard input and output,
// the door file read once before anything opens, the caller's line opened
// through the system's lines, and a whole visit from greeting to bulletins.
#include "shell/door_startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/exit_codes.h"
#include "platform/system_clock.h"
#include "records/record_file.h"
#include "support/fakes.h"
#include "support/kerblo_run.h"
#include "support/record_fixture.h"
#include "support/scratch_dir.h"
#include "support/scripted_device.h"

namespace kerblo {
namespace {

using testing::CaptureSink;
using testing::FakeClock;
using testing::FakeKeyboard;
using testing::ScratchDir;
using testing::ScriptedDevice;

// The system's lines as the tests script them: each open puts the scripted
// device on the port, unless the line is one that does not open.
class FakeDoorLines : public DoorLines {
 public:
  bool DescriptorIsOpen(int fd) override {
    ++descriptor_checks;
    return open_descriptors.contains(fd);
  }
  bool Open(SerialPort& serial, const std::string& name, std::int32_t speed, std::string& error,
            WindowReport*& window) override {
    opened.push_back(name + " " + std::to_string(speed));
    window = nullptr;
    if (name == kBrokenLine) {
      error = "no such line";
      return false;
    }
    serial.OpenDevice(std::make_unique<ScriptedDevice>(device), nullptr);
    return true;
  }
  std::int64_t NowMs() override { return ++now_ms; }

  static constexpr const char* kBrokenLine = "/dev/broken";
  std::set<int> open_descriptors;
  int descriptor_checks = 0;
  std::vector<std::string> opened;
  std::int64_t now_ms = 0;
  ScriptedDevice::Shared device;
};

StartupSettings Settings(const ScratchDir& dir) {
  StartupSettings settings;
  settings.port_lines.names = {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3"};
  settings.record_directory = dir.Path().string();
  return settings;
}

// A DOOR32.SYS for a telnet caller on descriptor fd, node 1 with an hour left.
std::string Door32Sys(int fd) {
  return "2\r\n" + std::to_string(fd) +
         "\r\n38400\r\nBoard\r\n1\r\nJoe Caller\r\nJoe\r\n50\r\n"
         "60\r\n1\r\n1\r\n";
}

// The local screen, keyboard and clock of a visit, built as main builds them
// with the sysop's lines apart, and the clock at the door file's time.
struct VisitPieces {
  VisitPieces() : clock(LocalSecondsSinceMidnight() + 0.5) {}
  CaptureSink sink;
  CaptureSink sysop;
  LocalScreen screen{&sink, true, SysopStream{&sysop, true, false, false}};
  FakeKeyboard keyboard;
  FakeClock clock;
};

TEST(DoorStartup, TheCallerIsOnStandardIoWhenTheCommandLinesPortIsSetSo) {
  ScratchDir dir;
  testing::PutCallerDoorFile(dir, "Joe Caller", 2, 2400);
  dir.Put("DOOR32.SYS", Door32Sys(7));
  const std::string door_sys = dir.File("DOOR.SYS");
  const std::string door32 = dir.File("DOOR32.SYS");
  const struct {
    std::vector<std::string> args;
    int stdio_port;
    bool on_stdio;
  } cases[] = {
      {{door_sys, "2"}, 2, true},
      {{door_sys, "4"}, 4, true},  // the last port is a port too
      {{door_sys, "2"}, 4, false},
      {{door_sys, " 3"}, 3, true},
      {{"/?", "1"}, 1, true},       // the usage goes to the sysop's lines on stderr
      {{door_sys, "5"}, 1, false},  // a bad port names no line
      {{door_sys}, 1, false},
      {{door32, "1"}, 1, false},  // the door file names the line itself
  };
  for (const auto& c : cases) {
    StartupSettings settings = Settings(dir);
    settings.port_lines.names[static_cast<std::size_t>(c.stdio_port - 1)] = "stdio";
    FakeDoorLines lines;
    lines.open_descriptors = {7};
    ShareState share;
    const DoorStartup startup(c.args, settings, lines, share);
    EXPECT_EQ(startup.CallerOnStandardIo(), c.on_stdio)
        << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "") << ", stdio on "
        << c.stdio_port;
  }
}

// The door file is read as the start-up is made, before main opens anything of
// its own, and only then: the visit runs on what was read, and a DOOR32.SYS's
// descriptor is checked then and never again.
TEST(DoorStartup, ReadsTheDoorFileOnceBeforeAnythingOpens) {
  ScratchDir dir;
  dir.Put("DOOR32.SYS", Door32Sys(7));
  FakeDoorLines lines;
  lines.open_descriptors = {7};
  lines.device.incoming.push_back('Q');
  ShareState share;
  DoorStartup startup({dir.File("DOOR32.SYS"), "1"}, Settings(dir), lines, share);
  EXPECT_EQ(lines.descriptor_checks, 1);
  std::filesystem::remove(dir.File("DOOR32.SYS"));
  lines.open_descriptors.clear();  // what the door opens later cannot pass as the board's

  VisitPieces pieces;
  EXPECT_EQ(startup.Run(pieces.screen, pieces.keyboard, pieces.clock, pieces.clock), kExitOk)
      << pieces.sysop.out;
  EXPECT_EQ(lines.descriptor_checks, 1);
  EXPECT_EQ(lines.opened, std::vector<std::string>{"telnet:7 38400"});
}

// A line that does not open, or a caller's terminal the door does not know,
// ends the program with 255 after the sysop's lines that say why.
TEST(DoorStartup, ALineThatCannotBeOpenedEndsTheProgramWithItsReason) {
  const struct {
    const char* line;
    const char* caller_term;
    std::vector<std::string> opened;
    const char* sysop_sees;
  } cases[] = {
      {FakeDoorLines::kBrokenLine,
       "",
       {"/dev/broken 2400"},
       "KERBLO: Unable to open port COM2:2400,N,8,1.\nKERBLO: no such line.\n"},
      {"/dev/ttyS1",
       "vt52",
       {},
       "KERBLO: Unable to open port COM2:2400,N,8,1.\n"
       "KERBLO: KERBLO_CALLER_TERM=\"vt52\" is none of ansi-bbs, ansi and utf8.\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    testing::PutCallerDoorFile(dir, "Joe Caller", 2, 2400);
    StartupSettings settings = Settings(dir);
    settings.port_lines.names[1] = c.line;
    settings.caller_term = c.caller_term;
    FakeDoorLines lines;
    ShareState share;
    DoorStartup startup({dir.File("DOOR.SYS"), "2"}, settings, lines, share);
    VisitPieces pieces;
    EXPECT_EQ(startup.Run(pieces.screen, pieces.keyboard, pieces.clock, pieces.clock),
              kExitPortNotOpened)
        << c.line;
    EXPECT_EQ(lines.opened, c.opened) << c.line;
    EXPECT_NE(pieces.sysop.out.find(c.sysop_sees), std::string::npos) << pieces.sysop.out;
  }
}

// A caller who quits at the menu: the port named by KERBLO_COM2 opened at the
// door file's speed, the caller greeted in CP437 translated for a UTF-8
// terminal, the record and the bulletins written where the settings say, and
// the line released with DTR kept up.
TEST(DoorStartup, AWholeVisitOnTheLineThePortNames) {
  ScratchDir dir;
  testing::PutCallerDoorFile(dir, "Joe Caller", 2, 2400);
  StartupSettings settings = Settings(dir);
  settings.caller_term = "utf8";
  FakeDoorLines lines;
  lines.device.incoming.push_back('q');
  ShareState share;
  DoorStartup startup({dir.File("DOOR.SYS"), "2"}, settings, lines, share);
  EXPECT_FALSE(startup.CallerOnStandardIo());
  VisitPieces pieces;
  EXPECT_EQ(startup.Run(pieces.screen, pieces.keyboard, pieces.clock, pieces.clock), kExitOk)
      << pieces.sysop.out;

  EXPECT_EQ(lines.opened, std::vector<std::string>{"/dev/ttyS1 2400"});
  const std::string sent = [&] {
    std::lock_guard lock(lines.device.mutex);
    return lines.device.written;
  }();
  EXPECT_NE(sent.find("Welcome "), std::string::npos);
  EXPECT_NE(sent.find("Thank you Joe Caller for playing Championship Kerblo!"), std::string::npos);
  EXPECT_NE(sent.find("\xe2\x95\x90"), std::string::npos) << "CP437's double line as UTF-8";
  EXPECT_EQ(sent.find('\xcd'), std::string::npos) << "no CP437 byte reaches a UTF-8 caller";
  {
    std::lock_guard lock(lines.device.mutex);
    EXPECT_TRUE(lines.device.closed);
    EXPECT_FALSE(lines.device.dtr_dropped);
  }
  const std::vector<PlayerRecord> stored = testing::ReadRecordFile(dir.File("KERBLO.DAT"));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].UserName, "Joe Caller");
  EXPECT_TRUE(std::filesystem::exists(dir.File("KERBLO.BBS")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("KERBLO.ANS")));
}

}  // namespace
}  // namespace kerblo
