// FileExists: an open and close in the shared-read mode, so that a door file
// another program holds open still counts as present.
#include "launcher/door_file_store.h"

#include "doorfile/door_file_messages.h"
#include "platform/file_replace.h"

namespace kerblo {

bool FileExists(const std::string& name, ShareState& share) {
  if (name.empty()) return false;
  SelectShareMode(ShareRead, share);
  const DosHandle handle = DosOpen(name, share.OpenMode, share);
  SelectShareMode(ShareNormal, share);
  // A directory, FIFO or device under the name is there all the same: reading
  // it then fails with the door file's own message, instead of the launcher
  // quietly starting afresh and failing to write it later.
  if (handle == kNoHandle) return DosIsSpecialFile(name);
  int error = 0;
  DosClose(handle, error);
  return error == 0;
}

std::vector<std::string> DoorFileNames(const std::string& name) {
  std::vector<std::string> names = {name};
  const std::size_t slash = name.rfind('/');
  const std::size_t stem_start = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < stem_start) dot = name.size();
  if (dot == stem_start) return names;
  for (char digit = '2'; digit <= '9'; ++digit) {
    std::string other = name;
    other[dot - 1] = digit;
    names.push_back(other);
  }
  return names;
}

DoorFileResult FileDoorStore::WriteForGame(const std::string& name, const DoorInfo& info,
                                           std::string& taken) {
  taken = name;
  const std::string temp = UniqueTempName(name);
  DoorFileResult written = WriteDoorFile(temp, info, share_);
  if (!written.ok) {
    (void)RemoveFile(temp);
    // The sysop is told of the file's own name, never of the temporary.
    return written.exit_code == 1 ? OpenErrorResult(name)
                                  : WriteErrorResult(name, written.exit_code);
  }
  const std::vector<std::string> names = DoorFileNames(name);
  int dos_error = 0;
  const int index = held_.PlaceUnderFreeName(temp, names, dos_error);
  // A name that could not be taken is a file that could not be created.
  if (index < 0) return OpenErrorResult(name);
  taken = names[static_cast<std::size_t>(index)];
  return written;
}

}  // namespace kerblo
