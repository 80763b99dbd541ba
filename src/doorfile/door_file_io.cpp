// Reading and writing a door file on disk, through the shared-file operations.
#include <cstdint>
#include <string>

#include "doorfile/door_file.h"
#include "doorfile/door_file_messages.h"
#include "sharedfile/shared_file.h"

namespace kerblo {

DoorFileResult ReadDoorFile(const std::string& path, DoorInfo& info, ShareState& share) {
  // Read access in the compatibility mode: no sharing mode is selected for it.
  // Anything but a regular file (a FIFO, device, socket or directory) does not
  // open, so the read below always ends.
  const DosHandle handle = DosOpen(path, 0, share);
  if (handle == kNoHandle) return OpenErrorResult(path);

  // Only a bounded prefix is read: enough for every line the layout uses, so
  // that a file without end (or without line ends) costs no more than this.
  std::string bytes(kDoorFileReadLimit, '\0');
  int read_error = 0;
  const std::int64_t got = DosRead(handle, bytes.data(), bytes.size(), read_error);
  bytes.resize(read_error == 0 && got > 0 ? static_cast<std::size_t>(got) : 0);
  bool input_error = read_error != 0;

  std::int32_t file_time = 0;
  if (!DosFileTime(handle, file_time)) input_error = true;
  int close_error = 0;
  DosClose(handle, close_error);
  if (close_error != 0) input_error = true;

  if (input_error) return FormatErrorResult(path);
  return ParseDoorFile(bytes, file_time, path, info);
}

DoorFileResult WriteDoorFile(const std::string& path, const DoorInfo& info, ShareState& share) {
  const DosHandle handle = DosCreate(path, share);
  if (handle == kNoHandle) return OpenErrorResult(path);
  const std::string text = FormatDoorFile(info);
  int write_error = 0;
  DosWrite(handle, text.data(), text.size(), write_error);
  int close_error = 0;
  DosClose(handle, close_error);
  if (write_error != 0) return WriteErrorResult(path, write_error);
  if (close_error != 0) return WriteErrorResult(path, close_error);
  return DoorFileResult{true, 0, {}, -1};
}

}  // namespace kerblo
