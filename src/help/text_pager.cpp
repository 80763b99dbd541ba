// ViewTextFile and the reader that splits the help file into lines.
#include "help/text_pager.h"

#include <array>

#include "door/prompts.h"
#include "terminal/text_util.h"

namespace kerblo {
namespace {

// Reads a DOS text file line by line through a block buffer. A line ends at LF,
// CR LF or a lone CR; Ctrl-Z marks the end of the text, as DOS editors left it.
// A line longer than kPagerLineReadMax is no text: the text ends with it, so no
// file (a huge one, or one that keeps growing) is read on without end.
class TextLineReader {
 public:
  explicit TextLineReader(DosHandle handle) : handle_(handle) {}

  // True when no line is left. May read the next block to find out.
  bool AtEnd() {
    if (!Fill()) return true;
    return buffer_[pos_] == kEndOfText;
  }

  // The next line without its line end, cut to kPagerLineMax characters.
  // Call only when AtEnd() is false.
  std::string NextLine() {
    std::string line;
    std::size_t taken = 0;
    while (Fill()) {
      const char c = buffer_[pos_];
      if (c == kEndOfText) break;
      ++pos_;
      if (c == '\n') break;
      if (c == '\r') {
        if (Fill() && buffer_[pos_] == '\n') ++pos_;
        break;
      }
      if (++taken > kPagerLineReadMax) {
        done_ = true;  // nothing after this point is read
        pos_ = size_;
        break;
      }
      if (line.size() < kPagerLineMax) line.push_back(c);
    }
    return line;
  }

  // The DOS error of a failed read, 0 when all reads went well.
  int Error() const { return error_; }

 private:
  static constexpr char kEndOfText = '\x1a';

  // Makes sure a byte is buffered; false at the end of the file or after an error.
  bool Fill() {
    if (pos_ < size_) return true;
    if (done_) return false;
    const std::int64_t got = DosRead(handle_, buffer_.data(), buffer_.size(), error_);
    if (error_ != 0 || got <= 0) {
      done_ = true;
      return false;
    }
    pos_ = 0;
    size_ = static_cast<std::size_t>(got);
    return true;
  }

  DosHandle handle_;
  std::array<char, 4096> buffer_{};
  std::size_t pos_ = 0;
  std::size_t size_ = 0;
  bool done_ = false;
  int error_ = 0;
};

void ReportFailure(Door& door, const std::string& name, int dos_error) {
  DoorConsole& con = door.console;
  con.DoorColor(PcColor::kLightRed);
  if (dos_error == kDosFileNotFound) {
    con.DoorWriteLn("\"" + name + "\" was not found!");
  } else {
    con.DoorWrite("Error " + NumberText(dos_error) + " accessing \"" + name + "\"!");
  }
}

}  // namespace

void ShowPageHeader(Door& door, std::uint16_t page) {
  DoorConsole& con = door.console;
  con.DoorNewLine();
  con.DoorClearScreen();
  con.DoorColor(PcColor::kCyan);
  con.DoorWrite(std::string(65, ' ') + "Page ");
  con.DoorColor(PcColor::kYellow);
  con.DoorWriteLn(NumberText(page));
}

void ViewTextFile(Door& door, const std::string& name, std::uint8_t lines_per_page,
                  ShareState& share) {
  DoorConsole& con = door.console;
  const DosHandle handle = DosOpen(name, 0, share);
  if (handle == kNoHandle) {
    ReportFailure(door, name, share.ShareError);
    PauseForKey(door);
    return;
  }
  // A page of no lines would never stop for the caller: show one line a page.
  const std::uint16_t page_lines = lines_per_page == 0 ? 1 : lines_per_page;

  TextLineReader reader(handle);
  if (!door.state.LeaveNow) {
    std::uint16_t page = 1;
    std::uint16_t line_count = 0;
    ShowPageHeader(door, page);
    bool declined = false;
    while (!declined && !door.state.LeaveNow && !reader.AtEnd()) {
      con.DoorColor(PcColor::kLightCyan);
      ++line_count;
      con.DoorWriteLn(reader.NextLine());
      if (line_count % page_lines == 0) {
        con.DoorColor(PcColor::kYellow);
        con.DoorWrite("Continue? ");
        if (AskYesNo(door)) {
          ++page;
          ShowPageHeader(door, page);
        } else {
          declined = true;
        }
      }
    }
  }
  if (reader.Error() == 0 && reader.AtEnd()) {
    con.DoorColor(PcColor::kWhite);
    con.DoorWriteLn("End of File. ");
  }
  int close_error = 0;
  DosClose(handle, close_error);
  // A help file that fails halfway is no reason to end the visit: the caller is
  // told as for one that would not open, and goes back to the menu.
  const int error = reader.Error() != 0 ? reader.Error() : close_error;
  if (error != 0) ReportFailure(door, name, error);

  if (!door.state.LeaveNow) PauseForKey(door);
}

}  // namespace kerblo
