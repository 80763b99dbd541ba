// FileExists: an open and close in the shared-read mode, so that a door file
// another program holds open still counts as present.
#include "launcher/door_file_store.h"

namespace kerblo {

bool FileExists(const std::string& name, ShareState& share) {
  if (name.empty()) return false;
  SelectShareMode(ShareRead, share);
  const DosHandle handle = DosOpen(name, share.OpenMode, share);
  SelectShareMode(ShareNormal, share);
  if (handle == kNoHandle) return false;
  int error = 0;
  DosClose(handle, error);
  return error == 0;
}

}  // namespace kerblo
