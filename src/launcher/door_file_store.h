// The launcher's door file on disk, in the current directory.
#pragma once

#include <string>
#include <vector>

#include "launcher/launcher_io.h"
#include "platform/held_file.h"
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
  // Written under a temporary name and renamed into place, so that no game
  // reads it half written; under name (FIRESIDE.SYS) unless another launcher's
  // game holds that, else under the first free of FIRESID2.SYS to FIRESID9.SYS.
  DoorFileResult WriteForGame(const std::string& name, const DoorInfo& info,
                              std::string& taken) override;
  void GameEnded() override { held_.Release(); }

 private:
  ShareState& share_;
  HeldFile held_;
};

// The names a launcher's door file may take, name first: FIRESIDE.SYS, then
// FIRESID2.SYS to FIRESID9.SYS (the last letter of the stem becomes the digit).
std::vector<std::string> DoorFileNames(const std::string& name);

}  // namespace kerblo
