// The order in which nodes write the bulletins, kept with locks of the record
// file: each writer reads the records under the record writers' lock, and the
// bulletins are replaced in the order of those readings.
#pragma once

#include <string>

#include "records/record_file.h"
#include "sharedfile/shared_file.h"

namespace kerblo {

// One node's turn at the bulletins. At most one node at a time is the next
// reader: from before its reading of the records until that reading is done.
// A node that finds another in that place knows that node's reading follows
// every save this node made, so its own bulletins would say nothing new.
//
// Everything held is released when the turn goes. Without a record file, or
// where the system refuses a lock, nothing is held and the bulletins are
// written as they come.
class BulletinTurn {
 public:
  explicit BulletinTurn(const RecordFiles& files);
  ~BulletinTurn();
  BulletinTurn(const BulletinTurn&) = delete;
  BulletinTurn& operator=(const BulletinTurn&) = delete;

  // False when another node is the next reader (its bulletins will show every
  // save finished before this call); otherwise this node is, or cannot tell.
  bool BecomeNextReader();
  // Waits until the bulletins of the last reading are in place, then for the
  // record writers' lock: the records may be read.
  void StartReading();
  // The reading is over: another node may become the next reader, and the
  // writers' lock goes. The bulletins are still this node's to replace.
  void EndReading();

 private:
  void Release(bool& held, LockRange range);
  DosHandle OpenForLocks();

  ShareState& share_;
  std::string path_;
  DosHandle handle_ = kNoHandle;
  bool next_reader_ = false;
  bool order_ = false;
  bool writers_ = false;
};

}  // namespace kerblo
