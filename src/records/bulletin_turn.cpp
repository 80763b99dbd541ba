// The bulletin writers' turn on the record file's locks.
#include "records/bulletin_turn.h"

#include <cstdint>

#include "platform/file_replace.h"

namespace kerblo {

BulletinTurn::BulletinTurn(const RecordFiles& files)
    : share_(files.share), path_(files.RecordPath()) {
  handle_ = OpenForLocks();
  share_.ShareError = 0;
}

DosHandle BulletinTurn::OpenForLocks() {
  SelectShareMode(ShareWrite, share_);
  const DosHandle handle = DosOpen(path_, share_.OpenMode, share_);
  SelectShareMode(ShareNormal, share_);
  return handle;
}

BulletinTurn::~BulletinTurn() {
  if (handle_ == kNoHandle) return;
  const std::uint16_t kept = share_.ShareError;
  Release(next_reader_, kBulletinNextReaderLock);
  Release(writers_, kRecordWritersLock);
  Release(order_, kBulletinOrderLock);
  int ignored = 0;
  DosClose(handle_, ignored);
  share_.ShareError = kept;
}

void BulletinTurn::Release(bool& held, LockRange range) {
  if (held) LockRecordRange(handle_, 1, range, share_);
  held = false;
}

bool BulletinTurn::BecomeNextReader() {
  if (handle_ == kNoHandle) return true;
  next_reader_ =
      DosTryLock(handle_, kBulletinNextReaderLock.offset, kBulletinNextReaderLock.length, share_);
  // Any other refusal than another holder says nothing of other nodes.
  const bool another = !next_reader_ && share_.ShareError == kDosLockViolation;
  share_.ShareError = 0;
  return !another;
}

void BulletinTurn::StartReading() {
  if (handle_ == kNoHandle) return;
  order_ = LockRecordRange(handle_, 0, kBulletinOrderLock, share_);
  writers_ = LockRecordRange(handle_, 0, kRecordWritersLock, share_);
  // The sysop's tool replaces the file whole while it holds the writers' lock
  // of the old one: the reading must hold the locks of the file it reads.
  while (writers_ && !PathNamesFile(path_, handle_)) {
    Release(next_reader_, kBulletinNextReaderLock);
    Release(writers_, kRecordWritersLock);
    Release(order_, kBulletinOrderLock);
    int ignored = 0;
    DosClose(handle_, ignored);
    handle_ = OpenForLocks();
    if (handle_ == kNoHandle) break;
    next_reader_ =
        DosTryLock(handle_, kBulletinNextReaderLock.offset, kBulletinNextReaderLock.length, share_);
    order_ = LockRecordRange(handle_, 0, kBulletinOrderLock, share_);
    writers_ = LockRecordRange(handle_, 0, kRecordWritersLock, share_);
  }
  share_.ShareError = 0;
}

void BulletinTurn::EndReading() {
  // The next reader's place goes before the writers' lock: whoever saves after
  // this reading finds the place free, and reads again.
  Release(next_reader_, kBulletinNextReaderLock);
  Release(writers_, kRecordWritersLock);
  share_.ShareError = 0;
}

}  // namespace kerblo
