// A file put in place whole under the first of several names that no other
// live program holds, and held under it until released: two programs in one
// directory never hand the same file on, and none is ever read half written.
#pragma once

#include <string>
#include <vector>

namespace kerblo {

class HeldFile {
 public:
  HeldFile() = default;
  ~HeldFile() { Release(); }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // Renames the file written at temp_path (beside the names) over the first of
  // names that no other program holds at the moment, and holds that name until
  // Release. The index of the name taken; -1 when every name is held, or with
  // dos_error set when the rename failed (the temporary is then removed).
  int PlaceUnderFreeName(const std::string& temp_path, const std::vector<std::string>& names,
                         int& dos_error);
  // Lets the name go; another program may take it from now on.
  void Release();

 private:
  int fd_ = -1;  // the placed file, locked while held
};

}  // namespace kerblo
