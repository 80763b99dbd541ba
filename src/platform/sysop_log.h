// The sysop's lines when the caller has the door's standard descriptors: what a
// board shows the caller must not carry them, so they go to the system log
// (identity "kerblo", each line with the node) or to a file the sysop names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/local_screen.h"

namespace kerblo {

class SysopLog : public TerminalSink {
 public:
  // file: the log file to append to (KERBLO_SYSOP_LOG); empty for the system
  // log. Nothing is opened until the first line.
  explicit SysopLog(std::string file);
  ~SysopLog() override;
  SysopLog(const SysopLog&) = delete;
  SysopLog& operator=(const SysopLog&) = delete;

  // The node named at the start of every line from here on; none: no node.
  void SetNode(std::optional<std::uint16_t> node) { node_ = node; }

  // Takes the sysop's text, in UTF-8, line by line (each ended by LF); a blank
  // line is left out. Always true: a log that cannot be written is no reason to
  // end the door, and a file that cannot be opened or written sends its lines
  // to the system log instead.
  bool Emit(std::string_view bytes) override;

 private:
  void Log(std::string_view line);
  void ToSystemLog(std::string_view line);
  bool ToFile(std::string_view line);

  std::string file_;
  std::optional<std::uint16_t> node_;
  std::string pending_;  // text after the last LF
  int fd_ = -1;
  bool file_failed_ = false;
  bool system_log_open_ = false;
};

}  // namespace kerblo
