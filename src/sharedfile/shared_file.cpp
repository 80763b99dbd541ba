// Sharing modes by DOS version and the Dos* handle operations on the platform's
// file calls.
#include "sharedfile/shared_file.h"

#include "platform/file_ops.h"

namespace kerblo {
namespace {

// Gives the program's DOS-style file calls on top of the platform's Os* functions. SelectShareMode
// turns a mode kind into the code in OpenMode, which a caller can pass to DosOpen; the handle it
// returns is what the other operations take. Opens, creates and locks leave their failure in the
// caller's ShareState, while seek, read, write, close and truncate report through their error
// argument. Nothing is held here between calls.
struct ModeCodes {
  std::uint8_t dos3;      // DOS 3 or later: access and sharing
  std::uint8_t pre_dos3;  // before DOS 3: access only, there is no sharing
};
// SelectShareMode uses the kind as the index, so the rows must keep the order of the Share*
// constants. In 0x11 the low digit is the access (write) and the high one the sharing (deny all).
constexpr ModeCodes kModeCodes[] = {
    {0x20, 0},  // ShareReadDenyWrite
    {0x11, 1},  // ShareWriteDenyAll
    {0x02, 2},  // ShareNormal
    {0x40, 0},  // ShareRead
    {0x41, 1},  // ShareWrite
};

// The access part of an access-and-sharing code.
int AccessOf(std::uint8_t mode) { return mode & 0x07; }

}  // namespace

void SelectShareMode(std::uint8_t kind, ShareState& state) {
  // Five rows, so kinds 0 to 4 pass and 5 or more leaves OpenMode alone.
  if (kind >= sizeof kModeCodes / sizeof kModeCodes[0]) return;
  state.OpenMode = state.DosMajorVersion >= 3 ? kModeCodes[kind].dos3 : kModeCodes[kind].pre_dos3;
}

DosHandle DosOpen(const std::string& path, std::uint8_t mode, ShareState& state) {
  state.ShareError = 0;
  int error = 0;
  // Only the access bits go to the platform: 0x41 becomes 1, and the sharing part has no effect on
  // the open.
  const int fd = OsOpen(path, AccessOf(mode), error);
  if (fd < 0) {
    state.ShareError = static_cast<std::uint16_t>(error);
    return kNoHandle;
  }
  return fd;
}

// Success does not clear ShareError, unlike in DosOpen, so judge the outcome by the handle.
DosHandle DosCreate(const std::string& path, ShareState& state) {
  int error = 0;
  const int fd = OsCreate(path, error);
  if (fd < 0) {
    state.ShareError = static_cast<std::uint16_t>(error);
    return kNoHandle;
  }
  return fd;
}

// As in DosCreate, ShareError changes only on failure.
DosHandle DosCreateNew(const std::string& path, ShareState& state) {
  int error = 0;
  const int fd = OsCreateIfMissing(path, error);
  if (fd < 0) {
    state.ShareError = static_cast<std::uint16_t>(error);
    return kNoHandle;
  }
  return fd;
}

bool DosIsSpecialFile(const std::string& path) { return OsIsSpecialFile(path); }

std::int64_t DosSeek(DosHandle handle, std::int64_t offset, int method, int& error) {
  return OsSeek(handle, offset, method, error);
}

std::int64_t DosRead(DosHandle handle, void* buffer, std::size_t count, int& error) {
  return OsRead(handle, buffer, count, error);
}

void DosWrite(DosHandle handle, const void* buffer, std::size_t count, int& error) {
  OsWrite(handle, buffer, count, error);
}

void DosClose(DosHandle handle, int& error) { OsClose(handle, error); }

// ShareError is 0 after a success. Action 0 may block until other holders let go; an action other
// than 0 or 1 touches no lock and fails with kDosInvalidFunction.
bool DosLock(DosHandle handle, std::uint8_t action, std::int64_t offset, std::int64_t length,
             ShareState& state) {
  state.ShareError = 0;
  int error = 0;
  bool ok;
  if (action == 0) {
    ok = OsLock(handle, offset, length, /*wait=*/true, error);
  } else if (action == 1) {
    ok = OsUnlock(handle, offset, length, error);
  } else {
    ok = false;
    error = kDosInvalidFunction;
  }
  if (!ok) state.ShareError = static_cast<std::uint16_t>(error);
  return ok;
}

// Same range and error reporting as DosLock's action 0, but with wait off, so a held range is a
// failure and not a delay.
bool DosTryLock(DosHandle handle, std::int64_t offset, std::int64_t length, ShareState& state) {
  state.ShareError = 0;
  int error = 0;
  const bool ok = OsLock(handle, offset, length, /*wait=*/false, error);
  if (!ok) state.ShareError = static_cast<std::uint16_t>(error);
  return ok;
}

bool DosTryReadLock(DosHandle handle, std::int64_t offset, std::int64_t length, ShareState& state) {
  state.ShareError = 0;
  int error = 0;
  const bool ok = OsReadLock(handle, offset, length, /*wait=*/false, error);
  if (!ok) state.ShareError = static_cast<std::uint16_t>(error);
  return ok;
}

void DosTruncate(DosHandle handle, std::int64_t size, int& error) {
  OsTruncate(handle, size, error);
}

// The error number is dropped here; the result alone tells whether the call succeeded.
bool DosFileWritten(DosHandle handle, std::int64_t& seconds) {
  int error = 0;
  return OsFileWritten(handle, seconds, error);
}

}  // namespace kerblo
