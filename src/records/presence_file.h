// KERBLO.WHO, who is in the door now: one 64-byte slot for each visit under
// way, held under a byte-range lock of the slot for as long as the visit lasts,
// so that a slot whose process has ended is free however it ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_file.h"
#include "sharedfile/shared_file.h"

namespace kerblo {

inline constexpr std::string_view kPresenceFileName = "KERBLO.WHO";

// One caller in the door.
struct Presence {
  std::uint16_t node = 0;
  std::int32_t pid = 0;
  std::int64_t since = 0;  // seconds since the epoch
  std::string name;        // as stored in KERBLO.DAT (at most 30 characters)
};

// The layout of a slot: node (16-bit), process (32-bit), the moment the visit
// began (64-bit seconds), the name's length and its 30 characters, all
// little-endian; the rest is 0. A slot of zeros is free.
namespace presence_layout {
inline constexpr std::int64_t kSlotSize = 64;
inline constexpr std::size_t kNodeOffset = 0;
inline constexpr std::size_t kPidOffset = 2;
inline constexpr std::size_t kSinceOffset = 6;
inline constexpr std::size_t kNameOffset = 14;
inline constexpr std::size_t kNameSize = 31;  // the length byte and 30 characters
// At most this many visits at once are listed; a visit beyond them is not.
inline constexpr std::int64_t kMaxSlots = 65535;
}  // namespace presence_layout

// The visit's own slot, taken at the visit's start and freed when the visit
// ends (or its process does). Nothing about it ever stops a visit: a file that
// cannot be made or written leaves the visit unlisted.
class PresenceSlot {
 public:
  PresenceSlot() = default;
  ~PresenceSlot() { Release(); }
  PresenceSlot(const PresenceSlot&) = delete;
  PresenceSlot& operator=(const PresenceSlot&) = delete;

  // Takes the first free slot of the file in files' directory and writes who
  // into it; false (nothing held) when the file cannot be opened or written.
  bool Take(const RecordFiles& files, const Presence& who);
  bool Held() const { return handle_ != kNoHandle; }
  // The name the slot holds now: the sysop's tool writes a caller's new name
  // there when it renames a player in the door. None when no slot is held.
  std::optional<std::string> NameNow();
  // Empties the slot and lets it go.
  void Release();

 private:
  ShareState* share_ = nullptr;
  DosHandle handle_ = kNoHandle;
  std::int64_t offset_ = 0;
};

// Every caller in the door now, in the order of their slots; slots whose
// process has ended are left out. False, with the DOS error in error, when the
// file is there but cannot be read; a missing file is a door nobody is in.
bool CallersInDoor(const RecordFiles& files, std::vector<Presence>& callers, int& error);

// The callers in the door now under name (as stored in KERBLO.DAT); empty when
// none is, or when the file cannot be read.
std::vector<Presence> CallersNamed(const RecordFiles& files, std::string_view name);

// Writes new_name into the slot of every caller in the door under old_name, so
// that their doors save under the new name; the number of slots changed.
int RenameInDoor(const RecordFiles& files, std::string_view old_name, std::string_view new_name);

}  // namespace kerblo
