// The launcher's door file on disk, in the current directory.
#pragma once

#include <string>

#include "launcher/launcher_io.h"
#include "sharedfile/shared_file.h"

namespace kerblo {

// True when name is not empty and the file opens for reading (in the
// shared-read mode, the normal mode selected again straight after), or the name
// is taken by something that is no regular file (which ReadDoorFile refuses).
bool FileExists(const std::string& name, ShareState& share);

class FileDoorStore : public DoorFileStore {
 public:
  explicit FileDoorStore(ShareState& share) : share_(share) {}
  bool Exists(const std::string& name) override { return FileExists(name, share_); }
  DoorFileResult Read(const std::string& name, DoorInfo& info) override {
    return ReadDoorFile(name, info, share_);
  }
  DoorFileResult Write(const std::string& name, const DoorInfo& info) override {
    return WriteDoorFile(name, info, share_);
  }

 private:
  ShareState& share_;
};

}  // namespace kerblo
