// Reading and writing a door file on disk, through the shared-file operations.
#include <cstdint>
#include <cstring>
#include <string>

#include "doorfile/door_file.h"
#include "doorfile/door_file_messages.h"
#include "sharedfile/shared_file.h"

namespace kerblo {

DoorFileResult ReadDoorFile(const std::string& path, DoorInfo& info) {
  // Read access in the compatibility mode: no sharing mode is selected for it.
  const DosHandle handle = DosOpen(path, 0);
  if (handle == kNoHandle) return OpenErrorResult(path);

  std::string bytes;
  bool input_error = false;
  bool no_access = false;
  char buffer[4096];
  for (;;) {
    int error = 0;
    const std::int64_t got = DosRead(handle, buffer, sizeof buffer, error);
    if (error != 0) {
      // A path that opens but may not be read as a file (a directory) is one that
      // cannot be opened, not a badly written door file.
      no_access = error == kDosAccessDenied;
      input_error = true;
      break;
    }
    if (got <= 0) break;
    const auto count = static_cast<std::size_t>(got);
    bytes.append(buffer, count);
    if (std::memchr(buffer, '\x1a', count) != nullptr) break;  // nothing after the end mark counts
  }

  std::int32_t file_time = 0;
  if (!DosFileTime(handle, file_time)) input_error = true;
  int close_error = 0;
  DosClose(handle, close_error);
  if (close_error != 0) input_error = true;

  if (no_access) return OpenErrorResult(path);
  if (input_error) return FormatErrorResult(path);
  return ParseDoorFile(bytes, file_time, path, info);
}

DoorFileResult WriteDoorFile(const std::string& path, const DoorInfo& info) {
  const DosHandle handle = DosCreate(path);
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
