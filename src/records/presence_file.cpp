// The slots of KERBLO.WHO. Every change of a slot, and every reading of the
// file, holds the file's own lock (one byte far beyond any slot), so that a
// reader never finds a slot taken but not yet written, or written but freed.
#include "records/presence_file.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <thread>

#include "records/record_codec.h"

namespace kerblo {
namespace {

using presence_layout::kMaxSlots;
using presence_layout::kNameOffset;
using presence_layout::kNameSize;
using presence_layout::kNodeOffset;
using presence_layout::kPidOffset;
using presence_layout::kSinceOffset;
using presence_layout::kSlotSize;

using SlotBytes = std::array<std::uint8_t, kSlotSize>;

constexpr std::int64_t kFileLockOffset = INT64_MAX - 1;
constexpr std::uint8_t kOpenRead = 0;
constexpr std::uint8_t kOpenReadWrite = 2;

void PutLittle(std::uint8_t* at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

std::uint64_t GetLittle(const std::uint8_t* at, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= std::uint64_t{at[i]} << (8 * i);
  return value;
}

void PutName(SlotBytes& slot, std::string_view name) {
  const std::string_view stored = StoredName(name);
  std::fill(slot.begin() + kNameOffset, slot.begin() + kNameOffset + kNameSize, std::uint8_t{0});
  slot[kNameOffset] = static_cast<std::uint8_t>(stored.size());
  std::copy(stored.begin(), stored.end(), slot.begin() + kNameOffset + 1);
}

SlotBytes EncodeSlot(const Presence& who) {
  SlotBytes slot{};
  PutLittle(&slot[kNodeOffset], who.node, 2);
  PutLittle(&slot[kPidOffset], static_cast<std::uint32_t>(who.pid), 4);
  PutLittle(&slot[kSinceOffset], static_cast<std::uint64_t>(who.since), 8);
  PutName(slot, who.name);
  return slot;
}

Presence DecodeSlot(const std::uint8_t* slot) {
  Presence who;
  who.node = static_cast<std::uint16_t>(GetLittle(slot + kNodeOffset, 2));
  who.pid = static_cast<std::int32_t>(GetLittle(slot + kPidOffset, 4));
  who.since = static_cast<std::int64_t>(GetLittle(slot + kSinceOffset, 8));
  const std::size_t length = std::min<std::size_t>(slot[kNameOffset], kMaxUserName);
  who.name.assign(reinterpret_cast<const char*>(slot + kNameOffset + 1), length);
  return who;
}

bool IsEmpty(const std::uint8_t* slot) {
  return std::all_of(slot, slot + kSlotSize, [](std::uint8_t b) { return b == 0; });
}

int WriteAt(DosHandle handle, std::int64_t offset, const std::uint8_t* bytes, std::size_t count) {
  int error = 0;
  DosSeek(handle, offset, 0, error);
  if (error == 0) DosWrite(handle, bytes, count, error);
  return error;
}

// How long a door waits for the file's lock, which others hold only for a few
// reads or writes: a holder stopped in the middle never stops the visit.
constexpr int kDoorLockTries = 250;
constexpr std::chrono::milliseconds kDoorLockPause{1};

// The file's own lock, held while slots are taken, changed, freed or read. A
// door's (bounded) gives up after about a quarter of a second.
class FileLock {
 public:
  // kShared: a reader's, beside other readers, on a handle that may only read;
  // it waits as long as the others, a few steps at a time.
  enum class Wait { kAsLongAsHeld, kBounded, kShared };
  FileLock(DosHandle handle, ShareState& share, Wait wait = Wait::kAsLongAsHeld)
      : handle_(handle), share_(share), held_(Take(wait)) {}
  ~FileLock() {
    if (held_) DosLock(handle_, 1, kFileLockOffset, 1, share_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return held_; }

 private:
  bool Take(Wait wait) {
    if (wait == Wait::kAsLongAsHeld) return DosLock(handle_, 0, kFileLockOffset, 1, share_);
    for (int tries = 0; wait == Wait::kShared || tries < kDoorLockTries; ++tries) {
      if (wait == Wait::kShared ? DosTryReadLock(handle_, kFileLockOffset, 1, share_)
                                : DosTryLock(handle_, kFileLockOffset, 1, share_)) {
        return true;
      }
      if (share_.ShareError != kDosLockViolation) return false;
      std::this_thread::sleep_for(kDoorLockPause);
    }
    return false;
  }

  DosHandle handle_;
  ShareState& share_;
  bool held_;
};

// Reads the whole file; false with error set when it cannot be read.
bool ReadAll(DosHandle handle, std::vector<std::uint8_t>& bytes, int& error) {
  error = 0;
  const std::int64_t size = DosSeek(handle, 0, 2, error);
  if (error != 0) return false;
  bytes.assign(static_cast<std::size_t>(std::min(size, kMaxSlots * kSlotSize)), 0);
  DosSeek(handle, 0, 0, error);
  if (error != 0) return false;
  const std::int64_t got = DosRead(handle, bytes.data(), bytes.size(), error);
  if (error != 0) return false;
  bytes.resize(static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
  return true;
}

// True when a live process holds the slot at offset: not even a shared lock
// of it can be had.
bool SlotHeld(DosHandle handle, std::int64_t offset, ShareState& share) {
  if (!DosTryReadLock(handle, offset, kSlotSize, share)) return true;
  DosLock(handle, 1, offset, kSlotSize, share);
  return false;
}

// Calls visit(handle, offset, presence) for each slot a live visit holds,
// under the file's lock; false with error set when the file is there but
// unusable. A reader (change false) needs only to read the file, and shares
// the lock with other readers; a changer holds it alone.
template <typename Visit>
bool ForEachLiveSlot(const RecordFiles& files, bool change, int& error, Visit visit) {
  error = 0;
  const DosHandle handle =
      DosOpen(files.PathOf(kPresenceFileName), change ? kOpenReadWrite : kOpenRead, files.share);
  if (handle == kNoHandle) {
    if (files.share.ShareError == kDosFileNotFound) return true;
    error = files.share.ShareError;
    return false;
  }
  bool ok = false;
  {
    const FileLock lock(handle, files.share,
                        change ? FileLock::Wait::kAsLongAsHeld : FileLock::Wait::kShared);
    std::vector<std::uint8_t> bytes;
    if (!lock.Held()) {
      error = files.share.ShareError;
    } else if (ReadAll(handle, bytes, error)) {
      ok = true;
      for (std::size_t at = 0; at + kSlotSize <= bytes.size(); at += kSlotSize) {
        const auto offset = static_cast<std::int64_t>(at);
        if (IsEmpty(&bytes[at]) || !SlotHeld(handle, offset, files.share)) continue;
        visit(handle, offset, DecodeSlot(&bytes[at]));
      }
    }
  }
  int close_error = 0;
  DosClose(handle, close_error);
  return ok;
}

}  // namespace

bool PresenceSlot::Take(const RecordFiles& files, const Presence& who) {
  Release();
  const DosHandle handle = DosCreateNew(files.PathOf(kPresenceFileName), files.share);
  if (handle == kNoHandle) return false;
  bool taken = false;
  {
    const FileLock lock(handle, files.share, FileLock::Wait::kBounded);
    for (std::int64_t slot = 0; lock.Held() && !taken && slot < kMaxSlots; ++slot) {
      const std::int64_t offset = slot * kSlotSize;
      if (!DosTryLock(handle, offset, kSlotSize, files.share)) continue;
      const SlotBytes bytes = EncodeSlot(who);
      if (WriteAt(handle, offset, bytes.data(), bytes.size()) == 0) {
        taken = true;
        offset_ = offset;
      } else {
        // A full disk: no slot, and the visit goes on unlisted.
        DosLock(handle, 1, offset, kSlotSize, files.share);
        break;
      }
    }
  }
  if (!taken) {
    int close_error = 0;
    DosClose(handle, close_error);
    return false;
  }
  share_ = &files.share;
  handle_ = handle;
  return true;
}

std::optional<std::string> PresenceSlot::NameNow() {
  if (handle_ == kNoHandle) return std::nullopt;
  SlotBytes bytes{};
  int error = 0;
  {
    const FileLock lock(handle_, *share_, FileLock::Wait::kBounded);
    if (!lock.Held()) return std::nullopt;
    DosSeek(handle_, offset_, 0, error);
    if (error == 0 && DosRead(handle_, bytes.data(), bytes.size(), error) != kSlotSize) {
      return std::nullopt;
    }
  }
  if (error != 0) return std::nullopt;
  return DecodeSlot(bytes.data()).name;
}

void PresenceSlot::Release() {
  if (handle_ == kNoHandle) return;
  {
    const FileLock lock(handle_, *share_, FileLock::Wait::kBounded);
    if (lock.Held()) {
      const SlotBytes empty{};
      (void)WriteAt(handle_, offset_, empty.data(), empty.size());
    }
    // Closing the handle lets the slot's lock go in any case; unlocking first
    // frees it while the file's lock still keeps readers out.
    DosLock(handle_, 1, offset_, kSlotSize, *share_);
  }
  int error = 0;
  DosClose(handle_, error);
  handle_ = kNoHandle;
  share_ = nullptr;
}

bool CallersInDoor(const RecordFiles& files, std::vector<Presence>& callers, int& error) {
  callers.clear();
  return ForEachLiveSlot(
      files, false, error,
      [&callers](DosHandle, std::int64_t, const Presence& who) { callers.push_back(who); });
}

std::vector<Presence> CallersNamed(const RecordFiles& files, std::string_view name) {
  std::vector<Presence> named;
  const std::string_view stored = StoredName(name);
  int error = 0;
  ForEachLiveSlot(files, false, error, [&](DosHandle, std::int64_t, const Presence& who) {
    if (who.name == stored) named.push_back(who);
  });
  return named;
}

int RenameInDoor(const RecordFiles& files, std::string_view old_name, std::string_view new_name) {
  int renamed = 0;
  int error = 0;
  const std::string_view stored = StoredName(old_name);
  ForEachLiveSlot(files, true, error,
                  [&](DosHandle handle, std::int64_t offset, const Presence& who) {
                    if (who.name != stored) return;
                    Presence now = who;
                    now.name = std::string(StoredName(new_name));
                    const SlotBytes bytes = EncodeSlot(now);
                    if (WriteAt(handle, offset, bytes.data(), bytes.size()) == 0) ++renamed;
                  });
  return renamed;
}

}  // namespace kerblo
