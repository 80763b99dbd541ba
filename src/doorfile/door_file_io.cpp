// Reading and writing a door file on disk, through the shared-file operations,
// and finding the one a path on the command line means.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "doorfile/door_file.h"
#include "doorfile/door_file_messages.h"
#include "doorfile/door_file_search.h"
#include "sharedfile/shared_file.h"

namespace kerblo {
namespace {

constexpr std::size_t kReadStep = 4096;

// Reads the door file at paths.file; the failure messages name paths.shown.
DoorFileResult ReadDoorFileAt(const std::string& file, const DoorFilePaths& paths, DoorInfo& info,
                              ShareState& share) {
  // Read access in the compatibility mode: no sharing mode is selected for it.
  // Anything but a regular file (a FIFO, device, socket or directory) does not
  // open, so the read below always ends.
  const DosHandle handle = DosOpen(file, 0, share);
  if (handle == kNoHandle) {
    DoorFileResult result = OpenErrorResult(paths.shown);
    result.reason = OpenFailureReason(file, share.ShareError);
    return result;
  }

  // Only a bounded prefix is read: enough for every line the layout uses, so
  // that a file without end (or without line ends) costs no more than this. It
  // is read a page at a time: a door file is a few hundred bytes, and clearing
  // a buffer of the whole bound first would touch every page of it at start-up.
  std::string bytes;
  int read_error = 0;
  while (bytes.size() < kDoorFileReadLimit) {
    std::array<char, kReadStep> step;
    const std::size_t want = std::min(step.size(), kDoorFileReadLimit - bytes.size());
    const std::int64_t got = DosRead(handle, step.data(), want, read_error);
    if (read_error != 0 || got <= 0) break;
    bytes.append(step.data(), static_cast<std::size_t>(got));
    if (static_cast<std::size_t>(got) < want) break;  // the end of the file
  }
  if (read_error != 0) bytes.clear();
  bool input_error = read_error != 0;

  std::int64_t file_written = 0;
  if (!DosFileWritten(handle, file_written)) input_error = true;
  int close_error = 0;
  DosClose(handle, close_error);
  if (close_error != 0) input_error = true;

  if (input_error) {
    return WithReason(FormatErrorResult(paths.shown), paths.file, "could not be read to its end");
  }
  return ParseDoorFileAs(DoorFileFormatOf(FileNameOf(file), bytes), bytes, file_written, paths,
                         info);
}

// A DOOR32.SYS whose line is a descriptor that line_open says is not open is
// refused as not in DOOR.SYS format.
DoorFileResult ReadWithLineCheck(const std::string& file, const DoorFilePaths& paths,
                                 DoorInfo& info, ShareState& share,
                                 const DescriptorCheck& line_open) {
  DoorInfo read;
  DoorFileResult result = ReadDoorFileAt(file, paths, read, share);
  if (!result.ok) return result;
  if (read.LineDescriptor >= 0 && line_open && !line_open(read.LineDescriptor)) {
    return WithReason(FormatErrorResult(paths.shown), paths.file,
                      "is a DOOR32.SYS whose line 2 names descriptor " +
                          std::to_string(read.LineDescriptor) + ", which the board left closed");
  }
  info = std::move(read);
  return result;
}

}  // namespace

DoorFileResult ReadDoorFile(const std::string& path, DoorInfo& info, ShareState& share) {
  return ReadDoorFileAt(path, {path, path}, info, share);
}

DoorFileResult ReadDoorFile(const std::string& path, DoorInfo& info, ShareState& share,
                            const DescriptorCheck& line_open) {
  return ReadWithLineCheck(path, {path, path}, info, share, line_open);
}

DoorFileResult FindAndReadDoorFile(const std::string& given, const std::string& sbbs_node,
                                   DoorInfo& info, ShareState& share,
                                   const DescriptorCheck& line_open) {
  DoorFileSearch search = FindDoorFile(given, sbbs_node);
  if (search.path.empty()) return std::move(search.failure);
  DoorFileResult result =
      ReadWithLineCheck(search.path, {given, search.path}, info, share, line_open);
  if (search.path != given) result.found = search.path;
  return result;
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
  return DoorFileResult(true, 0, {}, -1);
}

}  // namespace kerblo
