// Handle-level file calls on Linux descriptors, each failure reported as the
// DOS error number the rest of the program deals in (0 = success).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kerblo {

// Access part of a DOS access-and-sharing code: the low three bits.
inline constexpr int kAccessRead = 0;
inline constexpr int kAccessWrite = 1;
inline constexpr int kAccessReadWrite = 2;

// Opens an existing file with the access (0 read, 1 write, 2 both); sharing is
// advisory on Linux and not passed. Returns the descriptor or -1 with error set
// (12, invalid access code, for an access above 2). The open never waits (for a
// FIFO's writer or a device), and a file opened for reading must be a regular
// file: a directory, FIFO, socket or device fails with error 5 (access denied).
int OsOpen(const std::string& path, int access, int& error);
// Creates the file read/write, emptying it if it exists.
int OsCreate(const std::string& path, int& error);
// Opens the file read/write, creating it when missing; never empties it.
int OsCreateIfMissing(const std::string& path, int& error);
// Creates a new file read/write; a name already taken fails with error 80 (file
// exists) and is left as it was.
int OsCreateExclusive(const std::string& path, int& error);
// True when the name is taken by something that is not a regular file (a
// directory, FIFO, socket or device), which OsOpen refuses for reading.
bool OsIsSpecialFile(const std::string& path);

// Reads up to count bytes (fewer only at the end of the file); -1 on failure.
std::int64_t OsRead(int fd, void* buffer, std::size_t count, int& error);
// Writes all count bytes; a write that stops short is a disk write error.
bool OsWrite(int fd, const void* buffer, std::size_t count, int& error);
// Moves the position (method 0 from the start, 1 from here, 2 from the end);
// returns the new position or -1.
std::int64_t OsSeek(int fd, std::int64_t offset, int method, int& error);
bool OsTruncate(int fd, std::int64_t size, int& error);
bool OsClose(int fd, int& error);

// Byte-range locks held by the open file description, so that closing another
// descriptor of the same file does not drop them. wait: block until the range
// is free (else a held range fails at once with error 33).
bool OsLock(int fd, std::int64_t offset, std::int64_t length, bool wait, int& error);
// The same as a shared lock, which other shared locks may hold beside it and
// which keeps only the exclusive ones out: a descriptor open for reading takes it.
bool OsReadLock(int fd, std::int64_t offset, std::int64_t length, bool wait, int& error);
bool OsUnlock(int fd, std::int64_t offset, std::int64_t length, int& error);

// The moment of the file's last write, in seconds since the epoch.
bool OsFileWritten(int fd, std::int64_t& seconds, int& error);

}  // namespace kerblo
