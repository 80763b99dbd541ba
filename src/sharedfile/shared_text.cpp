// The text file back-end over the Dos* operations.
#include "sharedfile/shared_text.h"

namespace kerblo {

// Reads or writes a text file through one block of buffer on top of the Dos* calls.
// AssignSharedText comes first: it sets the name and share state that OpenRead, Create and
// OpenAppend use, and it keeps the address of state, which must outlive the file's use. Write
// fills the buffer and Drain empties it, while ReadLine and Eof look at bytes through PeekByte,
// which refills it. The first read or write error stays in error_ until Close returns and clears
// it.
void AssignSharedText(SharedText& file, const std::string& name, ShareState& state) {
  if (file.mode_ != SharedText::Mode::kClosed) file.Close();
  file.name_ = name;
  file.share_ = &state;
  file.handle_ = kNoHandle;
  file.used_ = 0;
  file.filled_ = 0;
  file.error_ = 0;
  file.at_mark_ = false;
}

std::int64_t SeekToEofMark(DosHandle handle, int& error) {
  const std::int64_t size = DosSeek(handle, 0, 2, error);
  if (size < 0) return -1;
  if (size == 0) return 0;
  // The whole position is kept: the search never lands inside a large file.
  constexpr auto kBlock = static_cast<std::int64_t>(SharedText::kBlockSize);
  // Start of the last block, counted from size - 1 so that a full last block is read whole. If
  // blocks were 128 bytes, size 300 would give 256 and size 256 would give 128. Without a mark in
  // that block, position ends up at the end of what was read.
  std::int64_t position = (size - 1) / kBlock * kBlock;
  if (DosSeek(handle, position, 0, error) < 0) return -1;
  char block[SharedText::kBlockSize];
  const std::int64_t n = DosRead(handle, block, sizeof block, error);
  if (n < 0) return -1;
  std::int64_t i = 0;
  while (i < n && static_cast<std::uint8_t>(block[i]) != kEofMark) ++i;
  position += i;
  if (DosSeek(handle, position, 0, error) < 0) return -1;
  return position;
}

int SharedText::Opened(DosHandle handle, Mode mode) {
  used_ = 0;
  filled_ = 0;
  error_ = 0;
  at_mark_ = false;
  // ShareError counts only without a handle: after OpenAppend has had to create the file, it still
  // holds the error of the failed DosOpen.
  const int result = handle == kNoHandle ? share_->ShareError : 0;
  if (handle != kNoHandle) {
    handle_ = handle;
    mode_ = mode;
  }
  SelectShareMode(ShareNormal, *share_);
  return result;
}

int SharedText::OpenRead() {
  if (mode_ != Mode::kClosed) {
    if (const int error = Close(); error != 0) return error;
  }
  SelectShareMode(ShareRead, *share_);
  const DosHandle handle = DosOpen(name_, share_->OpenMode, *share_);
  return Opened(handle, Mode::kReading);
}

int SharedText::Create() {
  if (mode_ != Mode::kClosed) {
    if (const int error = Close(); error != 0) return error;
  }
  const DosHandle handle = DosCreate(name_, *share_);
  return Opened(handle, Mode::kWriting);
}

int SharedText::OpenAppend() {
  if (mode_ != Mode::kClosed) {
    if (const int error = Close(); error != 0) return error;
  }
  // Read and write: the end has to be read to find the mark.
  SelectShareMode(ShareNormal, *share_);
  DosHandle handle = DosOpen(name_, share_->OpenMode, *share_);
  if (handle == kNoHandle) {
    // Created only if it is missing: a file that another node has just created,
    // or one that failed to open for another reason, is never emptied here.
    handle = DosCreateNew(name_, *share_);
  }
  if (const int result = Opened(handle, Mode::kWriting); result != 0) return result;
  int error = 0;
  const std::int64_t size = DosSeek(handle_, 0, 2, error);
  const std::int64_t position = size < 0 ? -1 : SeekToEofMark(handle_, error);
  // Whatever followed the mark is cut off, so that it cannot reappear after
  // shorter new text.
  if (position >= 0 && position < size) DosTruncate(handle_, position, error);
  if (error != 0) {
    // The first error is the one to report, so that of the close is ignored. Nothing is buffered
    // yet, so no Drain is needed.
    int ignored = 0;
    DosClose(handle_, ignored);
    handle_ = kNoHandle;
    mode_ = Mode::kClosed;
    SelectShareMode(ShareNormal, *share_);
    return error;
  }
  return 0;
}

int SharedText::Drain() {
  // Once a write has failed, buffered text is discarded, so no later text is written after the
  // gap.
  if (used_ == 0 || error_ != 0) {
    used_ = 0;
    return error_;
  }
  int error = 0;
  DosWrite(handle_, buffer_.data(), used_, error);
  used_ = 0;
  if (error != 0) error_ = error;
  return error_;
}

int SharedText::Write(std::string_view text) {
  if (mode_ == Mode::kClosed) return kTextNotOpen;
  if (mode_ != Mode::kWriting) return kTextNotOpenForOutput;
  for (const char c : text) {
    if (error_ != 0) break;
    buffer_[used_++] = c;
    if (used_ == kBlockSize) Drain();
  }
  // 0 can also mean that text is still in the buffer; a failure to write it shows up in a later
  // Write or in Close.
  return error_;
}

int SharedText::WriteLn(std::string_view text) {
  if (const int error = Write(text); error != 0) return error;
  return Write("\r\n");
}

int SharedText::Fill() {
  used_ = 0;
  filled_ = 0;
  if (error_ != 0) return error_;
  int error = 0;
  const std::int64_t n = DosRead(handle_, buffer_.data(), kBlockSize, error);
  if (n < 0) {
    error_ = error;
    return error_;
  }
  filled_ = static_cast<std::size_t>(n);
  return 0;
}

bool SharedText::PeekByte(std::uint8_t& byte) {
  if (at_mark_) return false;
  if (used_ == filled_ && Fill() != 0) return false;
  if (used_ == filled_) return false;  // a fill that brought nothing: the end
  byte = static_cast<std::uint8_t>(buffer_[used_]);
  // used_ stays on the mark and at_mark_ stops further reading, so bytes behind it are never
  // delivered, even if already buffered.
  if (byte == kEofMark) {
    at_mark_ = true;
    return false;
  }
  return true;
}

bool SharedText::NextByte(std::uint8_t& byte) {
  if (!PeekByte(byte)) return false;
  ++used_;
  return true;
}

int SharedText::ReadLine(std::string& line) {
  line.clear();
  if (mode_ == Mode::kClosed) return kTextNotOpen;
  if (mode_ != Mode::kReading) return kTextNotOpenForInput;
  std::uint8_t byte = 0;
  while (NextByte(byte)) {
    if (byte == '\n') break;
    if (byte == '\r') {
      // Peeked first, so that in "a\rb" the b is left for the next line. The peek may refill the
      // buffer, so a CR LF split across two blocks still ends just one line.
      if (PeekByte(byte) && byte == '\n') ++used_;
      break;
    }
    line += static_cast<char>(byte);
  }
  // At the end of the text this is 0 with an empty line, the same as for a blank line; Eof tells
  // them apart beforehand.
  return error_;
}

bool SharedText::Eof() {
  if (mode_ != Mode::kReading) return true;
  std::uint8_t byte = 0;
  return !PeekByte(byte);
}

int SharedText::Close() {
  if (mode_ == Mode::kClosed) return kTextNotOpen;
  if (mode_ == Mode::kWriting) Drain();
  int error = 0;
  DosClose(handle_, error);
  if (error != 0 && error_ == 0) error_ = error;
  // Saved before error_ is cleared below. An earlier read or write error takes precedence over a
  // failed close, and the file counts as closed either way.
  const int result = error_;
  handle_ = kNoHandle;
  mode_ = Mode::kClosed;
  used_ = 0;
  filled_ = 0;
  error_ = 0;
  at_mark_ = false;
  SelectShareMode(ShareNormal, *share_);
  return result;
}

}  // namespace kerblo
