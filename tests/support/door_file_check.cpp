// The door-file parse invariants.
#include "support/door_file_check.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "doorfile/door32_file.h"
#include "doorfile/door_file.h"
#include "doorfile/door_info.h"

namespace kerblo::testing {
namespace {

// Handed to each parse here and expected back in DoorFileWritten. The first parse and the reread
// share it, so the file time cannot make the two records differ.
constexpr std::int32_t kFileTime = 43210;
// The space after \xfe also ends the hex escape; without it the E of Error would be read as one
// more hex digit.
constexpr char kFormatError[] = "\xfe Error in DOOR.SYS format in \"DOOR.SYS\".";

// Returns the first broken rule, or an empty text when all the listed fields pass. A line feed is
// not looked for here; the callers that need it check CallerName for one themselves.
std::string CheckTexts(const DoorInfo& info) {
  for (const std::string* text :
       {&info.PortText, &info.ScreenDisplay, &info.PrinterToggle, &info.PageBell, &info.CallerAlarm,
        &info.CallerName, &info.CallingFrom, &info.HomePhone, &info.WorkPhone, &info.Password,
        &info.LastCallDate, &info.GraphicsMode, &info.ExpertMode, &info.Conferences,
        &info.ExpirationDate}) {
    if (text->size() > 255) return "a text of " + std::to_string(text->size()) + " characters";
    if (text->find('\r') != std::string::npos) return "a text holding a CR";
  }
  return {};
}

// An 11-line DOOR32.SYS that reads as info: the name as the real name, no alias.
std::string WriteDoor32(const DoorInfo& info) {
  // No line name alone does not make a caller local, since a port left to the command line has
  // none either. The results are "0" with descriptor 0 for a local caller, "1" with 5 for "fd:5",
  // "2" with 5 for "telnet:5", and "2" with -1 for the command line's port.
  const bool local = info.LineName.empty() && !info.PortFromCommandLine;
  const std::string kind = local                              ? "0"
                           : info.PortFromCommandLine         ? "2"
                           : info.LineName.starts_with("fd:") ? "1"
                                                              : "2";
  // Seconds that are no whole minutes came from WWIV's line of seconds.
  const bool in_seconds = info.SecondsLeft != info.MinutesLeft * 60;
  return JoinLines({kind, std::to_string(local ? 0 : info.LineDescriptor),
                    std::to_string(info.ConnectBps), in_seconds ? "WWIV 5.9" : "Some BBS",
                    std::to_string(info.UserRecordNumber), info.CallerName, "",
                    std::to_string(info.SecurityLevel),
                    std::to_string(in_seconds ? info.SecondsLeft : info.MinutesLeft),
                    info.GraphicsMode == "GR" ? "1" : "0", std::to_string(info.NodeNumber)});
}

// The invariants of a DOOR32.SYS that parsed.
std::string CheckDoor32Success(const DoorInfo& info) {
  // Exactly one flag must be set, so equal flags are the broken case. A local caller counts as
  // LineFromFile: the file did settle the line, by saying there is none.
  if (info.LineFromFile == info.PortFromCommandLine) {
    return "a DOOR32.SYS that names a line and leaves it to the command line, or neither";
  }
  if (std::string broken = CheckTexts(info); !broken.empty()) return broken;
  // CheckTexts has ruled out CR; LF and 0x1A, the DOS end-of-file mark, are ruled out here because
  // WriteDoor32 puts the name on a line of its own, and either could break up the file that is
  // read back.
  if (info.CallerName.find_first_of("\n\x1a") != std::string::npos) {
    return "a name holding a line end or end mark";
  }
  if (info.PortFromCommandLine) {
    // Descriptor -1: no connection named, the command line's port is the line.
    if (!info.LineName.empty() || info.LineDescriptor != -1 || info.ConnectBps <= 0 ||
        info.PortBps != info.ConnectBps) {
      return "a DOOR32.SYS naming no connection with a line or no speed";
    }
  } else if (info.LineName.empty()) {
    // The record holds -1 for no descriptor, although WriteDoor32 writes 0 on the file's second
    // line for this caller.
    if (info.LineDescriptor != -1 || info.ConnectBps != 0 || info.PortBps != 0) {
      return "a local caller with a line or a speed";
    }
  } else {
    // Descriptors 0 to 2 are the standard streams, so a caller's line starts at 3.
    if (info.LineDescriptor < 3) {
      return "a line on descriptor " + std::to_string(info.LineDescriptor);
    }
    const std::string fd = std::to_string(info.LineDescriptor);
    if (info.LineName != "fd:" + fd && info.LineName != "telnet:" + fd) {
      return "line name " + info.LineName + " for descriptor " + fd;
    }
    if (info.ConnectBps <= 0 || info.PortBps != info.ConnectBps) return "a line at no speed";
  }
  // Whole minutes, rounded down and capped: 456 seconds give 7, and 4000000 seconds give 65535
  // rather than 66666.
  if (info.SecondsLeft < 0 || info.MinutesLeft != std::min(info.SecondsLeft / 60, 65535)) {
    return "minutes left not the seconds left in whole minutes";
  }
  if (info.GraphicsMode != "GR" && info.GraphicsMode != "NG") {
    return "graphics " + info.GraphicsMode;
  }
  if (info.PortNumber != 0 || info.PortText != "COM0:") return "a COM port of the file's own";
  if (info.DoorFileWritten != kFileTime) return "the file time was not kept";

  // The round trip starts from an empty record, so a field the reread fails to fill shows up as a
  // difference.
  DoorInfo again;
  const DoorFileResult reread = ParseDoor32File(WriteDoor32(info), kFileTime, "DOOR.SYS", again);
  if (!reread.ok) return "the written DOOR32.SYS does not read back: " + reread.message;
  // The two records are compared through the DOOR.SYS text each one formats to; the line and port
  // fields are compared on their own as well.
  if (FormatDoorFile(again) != FormatDoorFile(info) || again.LineName != info.LineName ||
      again.LineDescriptor != info.LineDescriptor || again.PortNumber != info.PortNumber ||
      again.PortFromCommandLine != info.PortFromCommandLine) {
    return "the written DOOR32.SYS reads back different";
  }
  return {};
}

// A DORINFO1.DEF that reads as info: the whole name as the first name.
std::string WriteDorinfo(const DoorInfo& info) {
  return JoinLines({"Some BBS", "Sy", "Sop", info.ConnectBps == 0 ? "COM0" : "COM1",
                    std::to_string(info.ConnectBps) + " BAUD,N,8,1", "0", info.CallerName, "",
                    info.CallingFrom, info.GraphicsMode == "GR" ? "1" : "0",
                    std::to_string(info.SecurityLevel), std::to_string(info.SecondsLeft / 60),
                    "-1"});
}

// A CHAIN.TXT that reads as info: the name as alias and real name.
std::string WriteChain(const DoorInfo& info) {
  std::vector<std::string> lines(22, "0");
  lines[0] = std::to_string(info.UserRecordNumber);
  lines[1] = info.CallerName;
  lines[2] = info.CallerName;
  lines[10] = std::to_string(info.SecurityLevel);
  lines[13] = info.GraphicsMode == "GR" ? "1" : "0";
  lines[15] = std::to_string(info.SecondsLeft);
  lines[20] = info.ConnectBps == 0 ? "KB" : std::to_string(info.ConnectBps);
  return JoinLines(lines);
}

// The invariants of one parse of bytes as the file named name, of the format
// called format in its reason lines.
std::string CheckLineFileParse(std::string_view bytes, const std::string& name,
                               const std::string& format, std::string (*write)(const DoorInfo&)) {
  DoorInfo info;
  // A marker for the failure path: a parse that fails must leave the record as it was, so this
  // name has to survive.
  info.CallerName = "before";
  const DoorFileResult result = ParseDoorFile(bytes, kFileTime, name, info);
  if (!result.ok) {
    // These two formats may fail only with exit code 2, while CheckDoorFileParse also accepts 3
    // for a DOOR.SYS.
    if (result.exit_code != 2)
      return name + " failed with exit code " + std::to_string(result.exit_code);
    if (result.message != "\xfe Error in DOOR.SYS format in \"" + name + "\".") {
      return name + " failed with " + result.message;
    }
    if (!result.reason.starts_with("  \"" + name + "\" ") ||
        result.reason.find(format) == std::string::npos) {
      return name + " failed with the reason " + result.reason;
    }
    if (info.CallerName != "before") return "a failed parse of " + name + " filled the record";
    return {};
  }
  if (result.exit_code != 0 || !result.message.empty() || !result.reason.empty()) {
    return name + ": a success with an error";
  }
  if (std::string broken = CheckTexts(info); !broken.empty()) return name + ": " + broken;
  if (info.CallerName.find_first_of("\n\x1a") != std::string::npos) {
    return name + ": a name holding a line end or end mark";
  }
  if (info.LineFromFile || !info.LineName.empty() || info.LineDescriptor != -1) {
    return name + " names a line of its own";
  }
  // Required even at speed 0: neither format settles the line, so the port is left to the command
  // line for every caller.
  if (!info.PortFromCommandLine || info.PortNumber != 0) return name + " names a COM port";
  if (info.ConnectBps < 0 || info.PortBps != info.ConnectBps)
    return name + ": a speed out of range";
  if (info.GraphicsMode != "GR" && info.GraphicsMode != "NG") {
    return name + ": graphics " + info.GraphicsMode;
  }
  if (info.NodeNumber != 1) return name + ": node " + std::to_string(info.NodeNumber);
  // Minutes are compared only where they fit 0 to 65535. 3932159 seconds give 65535 and are
  // checked; 3932160 would give 65536, and nothing is asked of MinutesLeft there.
  if (info.SecondsLeft >= 0 && info.SecondsLeft / 60 < 65536 &&
      info.MinutesLeft != info.SecondsLeft / 60) {
    return name + ": minutes left not the seconds over 60";
  }
  if (info.DoorFileWritten != kFileTime) return name + ": the file time was not kept";

  DoorInfo again;
  // write must produce the format that name stands for, since the reread goes through
  // ParseDoorFile under the same name.
  const std::string written = write(info);
  const DoorFileResult reread = ParseDoorFile(written, kFileTime, name, again);
  if (!reread.ok) return "the written " + name + " does not read back: " + reread.reason;
  if (FormatDoorFile(again) != FormatDoorFile(info) ||
      again.PortFromCommandLine != info.PortFromCommandLine) {
    return "the written " + name + " reads back different";
  }
  return {};
}

}  // namespace

// The same bytes are read under both names, whatever format they resemble. A fault found as
// DORINFO1.DEF is returned before the CHAIN.TXT reading is tried.
std::string CheckDorinfoAndChainParse(std::string_view bytes) {
  if (std::string broken = CheckLineFileParse(bytes, "DORINFO1.DEF", "DORINFO", WriteDorinfo);
      !broken.empty()) {
    return broken;
  }
  return CheckLineFileParse(bytes, "CHAIN.TXT", "CHAIN.TXT", WriteChain);
}

// The order is the layout: element 15 is the time in seconds and element 20 the speed, the places
// WriteChain fills too.
std::vector<std::string> SampleChainLines() {
  return {"27",
          "Sparky",
          "Joe Caller",
          "",
          "25",
          "M",
          "100.00",
          "10/14/91",
          "80",
          "25",
          "255",
          "0",
          "0",
          "1",
          "1",
          "3600",
          "C:\\GFILES\\",
          "C:\\DATA\\",
          "911022.LOG",
          "BBS.LOG",
          "2400",
          "1",
          "Stormy Night BBS",
          "Sam Sysop",
          "64000",
          "0",
          "1079",
          "19",
          "2",
          "2",
          "8N1"};
}

std::string WwivChainFile() {
  const std::vector<std::string> first = {"2",
                                          "ADA LOVELACE",
                                          "Ada Lovelace",
                                          "",
                                          "41",
                                          "F",
                                          "    100.00",
                                          "Never.",
                                          "80",
                                          "25",
                                          "10",
                                          "0",
                                          "0",
                                          "1",
                                          "1",
                                          "     456.00",
                                          "/srv/wwiv/gfiles/",
                                          "/srv/wwiv/data/",
                                          "inst-002.log"};
  const std::vector<std::string> rest = {"1", "My WWIV BBS", "The Sysop", "72000", "120",   "0",
                                         "0", "0",           "0",         "8N1",   "38400", "0",
                                         "N", "N",           "N",         "0",     "0"};
  return JoinLines(first, "\n") + "38400\r\n" + JoinLines(rest, "\n");
}

std::string WwivDorinfoFile() {
  return JoinLines({"My WWIV BBS", "The Sysop", "", "COM1", "38400 BAUD,N,8,1", "0", "ADA LOVELACE",
                    "", "", "1", "10", "8"});
}

// The last line gets its end too, an empty entry still takes up a line, and an empty list gives an
// empty text.
std::string JoinLines(const std::vector<std::string>& lines, std::string_view end) {
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += end;
  }
  return out;
}

std::string CheckDoor32FileParse(std::string_view bytes) {
  DoorInfo info;
  info.CallerName = "before";
  // Calls the DOOR32.SYS parser directly, without the choice of format, so bytes of any other kind
  // must be refused here. The name passed is DOOR.SYS, which is why kFormatError names that file.
  const DoorFileResult result = ParseDoor32File(bytes, kFileTime, "DOOR.SYS", info);
  if (!result.ok) {
    if (result.exit_code != 2 || result.message != kFormatError) {
      return "failed with exit code " + std::to_string(result.exit_code) + " and " + result.message;
    }
    if (!result.reason.starts_with("  \"DOOR.SYS\" is ") ||
        result.reason.find("DOOR32.SYS") == std::string::npos) {
      return "failed with the reason " + result.reason;
    }
    if (info.CallerName != "before") return "a failed parse filled the record";
    return {};
  }
  if (result.exit_code != 0 || !result.message.empty()) return "a success with an error";
  // Ties the parser to the detector: whatever parses must also be recognised by IsDoor32File, on
  // which CheckDoorFileParse relies to pick its rules.
  if (!IsDoor32File(bytes)) return "a DOOR32.SYS whose first line is no kind of line";
  return CheckDoor32Success(info);
}

std::string CheckDoorFileParse(std::string_view bytes) {
  DoorInfo info;
  info.CallerName = "before";
  const DoorFileResult result = ParseDoorFile(bytes, kFileTime, "DOOR.SYS", info);
  if (!result.ok) {
    if (result.exit_code != 2 && result.exit_code != 3) {
      return "failed with exit code " + std::to_string(result.exit_code);
    }
    // rfind with position 0 can match only at the start, so this is a prefix test.
    if (result.message.rfind("\xfe ", 0) != 0) return "a failure message without its mark";
    if (!result.reason.starts_with("  \"DOOR.SYS\" ")) return "a failure without its reason";
    if (info.CallerName != "before") return "a failed parse filled the record";
    return {};
  }
  if (result.exit_code != 0 || !result.message.empty()) return "a success with an error";
  // A file named DOOR.SYS may hold the DOOR32.SYS layout. Its record follows other rules, such as
  // PortText "COM0:" with a speed above 0, so it must leave before the DOOR.SYS checks below.
  if (IsDoor32File(bytes)) return CheckDoor32Success(info);
  if (info.LineFromFile) return "a DOOR.SYS that names a line";
  if (std::string broken = CheckTexts(info); !broken.empty()) return broken;
  if (info.PortNumber > 9) return "port " + std::to_string(info.PortNumber);
  // The length is tested first so that index 3 exists. For "COM2:" the character '2' less '0' is
  // 2, which must equal PortNumber.
  if (info.PortText.size() < 4 || info.PortText[3] - '0' != info.PortNumber) {
    return "a port not from the fourth character of line 1";
  }
  if (info.PortNumber == 0 && info.ConnectBps != 0) return "port 0 with a connect speed";
  if (info.DoorFileWritten != kFileTime) return "the file time was not kept";

  const std::string written = FormatDoorFile(info);
  DoorInfo again;
  const DoorFileResult reread = ParseDoorFile(written, kFileTime, "DOOR.SYS", again);
  if (!reread.ok) return "the written file does not read back: " + reread.message;
  // The input bytes are not compared, only what the record writes: formatting, parsing and
  // formatting again must give the same text.
  if (FormatDoorFile(again) != written || again.PortNumber != info.PortNumber) {
    return "the written file reads back different";
  }
  return {};
}

}  // namespace kerblo::testing
