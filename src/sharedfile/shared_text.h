// The share-aware text file back-end: text files opened for reading in the
// shared-read mode, created, or appended to after their end-of-file mark, with
// output gathered in 128-byte blocks. Every open and close leaves OpenMode at the
// normal mode again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sharedfile/shared_file.h"

namespace kerblo {

// Errors of text operations on a file in the wrong state (as the DOS run-time
// library numbers them).
inline constexpr int kTextNotOpen = 103;
inline constexpr int kTextNotOpenForInput = 104;
inline constexpr int kTextNotOpenForOutput = 105;

// The DOS end-of-file mark of text files.
inline constexpr std::uint8_t kEofMark = 26;

class SharedText {
 public:
  enum class Mode : std::uint8_t { kClosed, kReading, kWriting };
  static constexpr std::size_t kBlockSize = 128;

  // Each operation returns 0 or the DOS error number of what failed. A file that
  // is already open is closed first.
  int OpenRead();    // shared-read mode; the file must exist
  int Create();      // an existing file is emptied
  int OpenAppend();  // after the end-of-file mark; a missing file is created

  // Writing: the text goes into the block buffer, which reaches the file each
  // time it is full and at Close. After a failed write nothing more is written
  // and every later call, Close included, reports the first failure.
  int Write(std::string_view text);
  int WriteLn(std::string_view text = {});  // the text, then CR LF

  // Reading: the next line without its line end (CR LF, CR or LF); the mark
  // (26) ends the file. At the end, line is empty and Eof() is true.
  int ReadLine(std::string& line);
  bool Eof();

  // Drains the buffer of a file being written, then closes it.
  int Close();

  Mode State() const { return mode_; }
  DosHandle Handle() const { return handle_; }
  const std::string& Name() const { return name_; }
  std::size_t BufferedBytes() const { return used_; }

 private:
  friend void AssignSharedText(SharedText& file, const std::string& name, ShareState& state);
  int Opened(DosHandle handle, Mode mode);
  int Fill();
  int Drain();
  bool NextByte(std::uint8_t& byte);
  bool PeekByte(std::uint8_t& byte);

  std::string name_;
  ShareState* share_ = nullptr;  // set by AssignSharedText
  DosHandle handle_ = kNoHandle;
  Mode mode_ = Mode::kClosed;
  std::array<char, kBlockSize> buffer_{};
  std::size_t used_ = 0;    // writing: bytes gathered; reading: bytes taken
  std::size_t filled_ = 0;  // reading: bytes the last fill brought
  int error_ = 0;           // first failure since the file was opened
  bool at_mark_ = false;    // reading met the end-of-file mark
};

// Binds the file to name and to the sharing state its opens use, closed, with an
// empty buffer; every other operation comes after it. The name is used as it is
// (a path of any length).
void AssignSharedText(SharedText& file, const std::string& name, ShareState& state);

// Puts the position of the open file where appended text belongs: at the first
// end-of-file mark in its last 128-byte block (blocks counted from the start of
// the file), or at its end. Returns the position, or -1 with error set.
std::int64_t SeekToEofMark(DosHandle handle, int& error);

}  // namespace kerblo
