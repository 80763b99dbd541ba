// The launcher's dialogue with the local player and its runs of the game.
#include "launcher/launcher.h"

#include <string>
#include <string_view>
#include <utility>

#include "platform/dos_error.h"
#include "records/player_name.h"
#include "terminal/ansi.h"
#include "terminal/text_util.h"

namespace kerblo {
namespace {

constexpr std::uint8_t kGrey = 7;
constexpr std::uint8_t kBlinkingLightRed = 0x80 | 12;

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kDelete = 127;  // what most terminals send for backspace
constexpr std::uint8_t kControlC = 3;  // the keyboard's way to stop the launcher

constexpr std::string_view kNotice =
    "Fireside 1.00 - the local launcher for Championship Kerblo, no BBS needed";

// Four TESTs in colours and blinking, as the system's standard output shows them
// when the terminal interprets ANSI.
std::string ColourTestLine() {
  const std::string test = "TEST";
  return ansi::Sgr({0, 37, 41}) + test + ansi::Reset() + " " + ansi::Sgr({1, 37, 42}) + test +
         ansi::Reset() + " " + ansi::Sgr({1, 37, 44}) + test + ansi::Reset() + " " +
         ansi::Sgr({5, 37, 45}) + test + ansi::Reset() + "\r\n";
}

// One run of the launcher. Each step that can end the launcher early returns
// false and leaves the exit code in stop_code_.
class Fireside {
 public:
  explicit Fireside(LauncherHooks hooks) : hooks_(std::move(hooks)) {}

  int Run() {
    if (!Greet() || !LoadDoorFile() || !AskName() || !TestColours()) return stop_code_;
    port_char_ = '4';
    Check(hooks_.screen.SetWindow(1, kScreenRows));
    Check(hooks_.screen.ClearWindow());
    WriteLn();
    if (!RunGame()) return stop_code_;
    while (run_.exit_code == kExitPortNotOpened && port_char_ != 'Q') {
      if (!AskPort()) return stop_code_;
      if (port_char_ != 'Q' && !RunGame()) return stop_code_;
    }
    ReportDosError();
    Color(ColorNumber(PcColor::kWhite));
    WriteLn("Thank you for using Fireside Kerblo!");
    return output_failed_ ? kExitLocalWriteFault : kExitOk;
  }

 private:
  static constexpr int kScreenRows = 25;

  // --- Output. A failed write is remembered; the launcher stops at its next
  // wait or before it touches the door file or the game.
  void Check(bool ok) {
    if (!ok) output_failed_ = true;
  }
  void Write(std::string_view text) { Check(hooks_.screen.Write(text)); }
  void WriteLn(std::string_view text = {}) {
    Write(text);
    Write("\r\n");
  }
  void Color(std::uint8_t attr) { Check(hooks_.screen.SetTextAttr(attr)); }
  bool Stop(int code) {
    stop_code_ = code;
    return false;
  }
  bool OutputOk() { return output_failed_ ? Stop(kExitLocalWriteFault) : true; }

  // --- Input. Extended keys (0 and a scan code) are whole keys that no question
  // of the launcher takes, so they are passed over together. Ctrl-C leaves as
  // the keyboard going away does.
  bool ReadKey(std::uint8_t& key) {
    for (;;) {
      if (!OutputOk()) return false;
      if (!hooks_.keys.NextKey(key) || key == kControlC) return Stop(0);
      if (key != 0) return true;
      std::uint8_t scan_code = 0;
      if (!hooks_.keys.NextKey(scan_code)) return Stop(0);
    }
  }

  // "(Yes/No)", then Y or N; every other key is ignored without echo.
  bool LocalYesNo(bool& yes) {
    Write("(Yes/No)");
    for (;;) {
      std::uint8_t key = 0;
      if (!ReadKey(key)) return false;
      const char upper = UpperCase(static_cast<char>(key));
      if (upper == 'Y' || upper == 'N') {
        yes = upper == 'Y';
        WriteLn(yes ? " Yes!" : " No!");
        return true;
      }
    }
  }

  // One typed line with echo and backspace; Enter ends it.
  bool ReadLine(std::string& line) {
    line.clear();
    for (;;) {
      std::uint8_t key = 0;
      if (!ReadKey(key)) return false;
      if (key == kEnter || key == kLineFeed) {
        WriteLn();
        return true;
      }
      if (key == kBackspace || key == kDelete) {
        if (!line.empty()) {
          line.pop_back();
          Write("\b \b");
        }
      } else if (key >= 32 && line.size() < kNameLineLength) {
        line += static_cast<char>(key);
        Write(std::string_view(line).substr(line.size() - 1));
      }
    }
  }

  void ShowDoorFileFailure(const DoorFileResult& result) {
    if (result.message_color >= 0) Color(static_cast<std::uint8_t>(result.message_color));
    WriteLn(result.message);
  }

  // --- The steps of the run.
  bool Greet() {
    Color(kGrey);
    Check(hooks_.screen.ClearWindow());
    Check(hooks_.screen.GotoXY(1, kScreenRows));
    Write(kNotice);
    Check(hooks_.screen.SetWindow(1, kScreenRows - 1));
    Color(ColorNumber(PcColor::kWhite));
    WriteLn("Welcome to Fireside Kerblo!");
    WriteLn();
    Color(kGrey);
    WriteLn();
    WriteLn("I need some information...");
    return OutputOk();
  }

  bool LoadDoorFile() {
    found_ = hooks_.store.Exists(kLauncherDoorFile);
    if (!found_) {
      info_ = LauncherDefaults("");
      info_.PortNumber = 1;
      return true;
    }
    const DoorFileResult result = hooks_.store.Read(kLauncherDoorFile, info_);
    if (result.ok) return true;
    ShowDoorFileFailure(result);
    return Stop(output_failed_ ? kExitLocalWriteFault : result.exit_code);
  }

  bool AskName() {
    Color(ColorNumber(PcColor::kWhite));
    bool accepted = false;
    if (found_) {
      Write("The name " + info_.CallerName + " was found.  Use this? ");
      if (!LocalYesNo(accepted)) return false;
    }
    while (!accepted) {
      Write("Enter your name: ");
      std::string line;
      if (!ReadLine(line)) return false;
      const std::string name = CapitalizeName(line);
      if (name.empty()) return Stop(0);
      info_.CallerName = name;
      Write(name + ", is that correct? ");
      if (!LocalYesNo(accepted)) return false;
    }
    return true;
  }

  bool TestColours() {
    WriteLn();
    WriteLn();
    Color(kGrey);
    Check(hooks_.screen.WriteStandardOutput(ColourTestLine()));
    Write("Was the above line in multiple colors and blinking? ");
    bool colours = false;
    if (!LocalYesNo(colours)) return false;
    info_.GraphicsMode = colours ? "GR" : "NG";
    return true;
  }

  // Writes the door file and runs the game with the current port character.
  bool RunGame() {
    WriteLn("Saving information...");
    if (!OutputOk()) return false;
    // The game gets the file this launcher wrote, even when another launcher
    // in the same directory runs its game at the same moment.
    std::string door_file;
    const DoorFileResult saved = hooks_.store.WriteForGame(kLauncherDoorFile, info_, door_file);
    if (!saved.ok) {
      ShowDoorFileFailure(saved);
      return Stop(output_failed_ ? kExitLocalWriteFault : saved.exit_code);
    }
    WriteLn("Loading Championship Kerblo!");
    if (!OutputOk()) {
      hooks_.store.GameEnded();
      return false;
    }
    hooks_.screen.ReleaseTerminal();
    run_ = hooks_.runner.Run(hooks_.game_path,
                             {door_file, std::string(1, port_char_), kLauncherModeArgument});
    hooks_.store.GameEnded();
    hooks_.screen.TakeTerminal();
    return true;
  }

  // The question after exit code 255: a port digit or Q.
  bool AskPort() {
    WriteLn();
    Color(kGrey);
    WriteLn("Kerblo did not like the Comport you selected. [" + std::string(1, port_char_) + "]");
    WriteLn();
    WriteLn("Please select a different Comport to retry, or Quit.");
    Color(ColorNumber(PcColor::kWhite));
    Write("Which Comport (1-4,Q): ");
    Color(kGrey);
    for (;;) {
      std::uint8_t key = 0;
      if (!ReadKey(key)) return false;
      const char upper = UpperCase(static_cast<char>(key));
      if (upper == 'Q') {
        port_char_ = 'Q';
        WriteLn("Quit");
        return true;
      }
      if (upper >= '1' && upper <= '4') {
        // The port reaches the game on its command line only; the door file's
        // other fields, TimesOn among them, keep what they hold.
        port_char_ = upper;
        info_.PortNumber = static_cast<std::uint16_t>(upper - '0');
        WriteLn(std::string(1, upper));
        return true;
      }
    }
  }

  void ReportDosError() {
    if (run_.dos_error == 0) return;
    Color(kBlinkingLightRed);
    if (run_.dos_error == kDosFileNotFound) {
      WriteLn(std::string("Unable to loacate file ") + kGameName + "!");
    } else {
      WriteLn("Dos error: " + std::to_string(run_.dos_error));
    }
    Color(ColorNumber(PcColor::kWhite));
    if (run_.dos_error == kDosNoMemory) WriteLn("8 = Not enough memory to load Kerblo.");
  }

  LauncherHooks hooks_;
  DoorInfo info_;
  bool found_ = false;
  char port_char_ = '4';
  GameRun run_;
  bool output_failed_ = false;
  int stop_code_ = 0;
};

}  // namespace

int RunLauncher(LauncherHooks hooks) { return Fireside(std::move(hooks)).Run(); }

}  // namespace kerblo
