// A mailer's busy flag (an outbound's .bsy) taken by this program: made only
// while the name is free, and locked for as long as it stands, so that a flag
// this program left behind when it was killed, or when the machine went down,
// is known as stale and taken over instead of holding the outbound for ever.
// A flag of any other program (the mailer's own) is only ever waited for.
#pragma once

#include <string>
#include <string_view>

namespace kerblo {

class BusyFlag {
 public:
  // DOS's "file exists": the flag is someone else's now.
  static constexpr int kTaken = 80;

  BusyFlag() = default;
  ~BusyFlag() { Release(); }
  BusyFlag(const BusyFlag&) = delete;
  BusyFlag& operator=(const BusyFlag&) = delete;

  // Makes the flag at path holding bytes. A flag already there that holds the
  // same bytes and that no live program locks is stale: it is removed and the
  // name taken. 0 when taken; kTaken while another holds it; else the DOS
  // error number.
  int Take(const std::string& path, std::string_view bytes);
  // Removes the flag, if taken.
  void Release();

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace kerblo
