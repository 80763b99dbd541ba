// DOS-style shared file access: access-and-sharing codes chosen by DOS version,
// handle-level file operations, and ShareError, the last failure's DOS error.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos_error.h"

namespace kerblo {

// Mode kinds for SelectShareMode.
inline constexpr std::uint8_t ShareReadDenyWrite = 0;
inline constexpr std::uint8_t ShareWriteDenyAll = 1;
inline constexpr std::uint8_t ShareNormal = 2;
inline constexpr std::uint8_t ShareRead = 3;
inline constexpr std::uint8_t ShareWrite = 4;

// The sharing state of one program, which every open and lock goes through:
// main owns it and hands it to everything that opens files; tests make their own.
struct ShareState {
  std::uint8_t OpenMode = 2;     // access-and-sharing code for the next open
  std::uint16_t ShareError = 0;  // DOS error of the last failed open, create or lock
  int DosMajorVersion = 7;       // Linux counts as DOS 3 or later
};

// Sets OpenMode from the kind and the DOS version; a kind above 4 changes nothing.
void SelectShareMode(std::uint8_t kind, ShareState& state);

using DosHandle = int;
inline constexpr DosHandle kNoHandle = -1;

// Opens an existing file; the access part of mode (0 read, 1 write, 2 both) picks
// the flags. Returns kNoHandle with ShareError set on failure. It never waits,
// and a file opened for reading must be a regular file: a directory, FIFO,
// socket or device under the name fails with kDosAccessDenied.
DosHandle DosOpen(const std::string& path, std::uint8_t mode, ShareState& state);
// Creates the file, or empties it if it exists.
DosHandle DosCreate(const std::string& path, ShareState& state);
// Creates the file only if it does not exist yet; opens it read/write either way
// and never empties it.
DosHandle DosCreateNew(const std::string& path, ShareState& state);

// True when the name is taken by something that is not a regular file, which
// DosOpen refuses for reading.
bool DosIsSpecialFile(const std::string& path);

// The handle operations report failure as a DOS error number in error (0 = ok).
std::int64_t DosSeek(DosHandle handle, std::int64_t offset, int method, int& error);
std::int64_t DosRead(DosHandle handle, void* buffer, std::size_t count, int& error);
// Writes all count bytes, or reports the failure (a short write is kDosWriteFault).
void DosWrite(DosHandle handle, const void* buffer, std::size_t count, int& error);
void DosClose(DosHandle handle, int& error);
// action 0 locks (exclusive, waiting for other holders), 1 unlocks the byte range.
bool DosLock(DosHandle handle, std::uint8_t action, std::int64_t offset, std::int64_t length,
             ShareState& state);
// Beyond DOS: locks the byte range only if no other handle holds part of it;
// false at once otherwise, with kDosLockViolation in ShareError.
bool DosTryLock(DosHandle handle, std::int64_t offset, std::int64_t length, ShareState& state);
// DosTryLock's shared form: other shared holders are no hindrance, an
// exclusive one is; a handle open only for reading may take it.
bool DosTryReadLock(DosHandle handle, std::int64_t offset, std::int64_t length, ShareState& state);
// Truncates the file to size bytes.
void DosTruncate(DosHandle handle, std::int64_t size, int& error);
// The moment of the file's last write, seconds since the epoch.
bool DosFileWritten(DosHandle handle, std::int64_t& seconds);

}  // namespace kerblo
