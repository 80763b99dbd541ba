// FileExists: an open and close in the shared-read mode, so that a door file
// another program holds open still counts as present.
#include "launcher/door_file_store.h"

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

}  // namespace kerblo
