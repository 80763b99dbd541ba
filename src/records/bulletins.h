// KERBLO.ANS and KERBLO.BBS, the two bulletins of the top players that every
// normal end of the program writes for the board to show.
#pragma once

#include <string>
#include <string_view>

#include "records/player_record.h"
#include "records/rankings.h"
#include "records/record_file.h"

namespace kerblo {

inline constexpr std::string_view kAnsiBulletinName = "KERBLO.ANS";
inline constexpr std::string_view kPlainBulletinName = "KERBLO.BBS";

// The two bulletins as they are built: CP437 text, CR LF line ends.
struct BulletinTexts {
  std::string ans;  // with ANSI colour sequences
  std::string bbs;  // printable text only
};

// Appends one row for record under key to both texts.
void WriteBulletinLine(BulletinTexts& texts, const PlayerRecord& record, RankKey key);

// Appends the rows of one table (the best ten of rankings, loaded under key) and
// the empty line that ends it to both texts.
void WriteBulletinTable(const Rankings& rankings, RankKey key, BulletinTexts& texts);

// Both complete bulletins from the tables under every key.
void BuildBulletins(const AllRankings& tables, BulletinTexts& texts);

// What follows the heading of a bulletin: the five tables under their bars,
// the closing rule and the credit line (and the ANSI one's reset).
void AppendBulletinTables(const AllRankings& tables, BulletinTexts& texts);

// Puts both texts in place of the files at ans_path and bbs_path, each through a
// unique temporary beside it renamed over the old file; on any failure the
// temporaries go, and the DOS error number comes back.
Outcome ReplaceBulletins(const RecordFiles& files, const std::string& ans_path,
                         const std::string& bbs_path, const BulletinTexts& texts);

// A temporary older than this was left by a program that died before renaming it.
inline constexpr int kStaleBulletinSeconds = 600;

// Builds both bulletins from one reading of the record file and puts each in
// place of the old one in a single step (written under a unique temporary name
// beside it, then renamed over it), so nodes ending together never mix their
// files and a reader never sees half of one. The record file is read under the
// record writers' lock and nodes replace the bulletins in the order of their
// readings, so the bulletins left last include every record saved before the
// last node began. A node that finds another node's reading still to come
// (which will show everything it saved) leaves the bulletins to that node and
// writes nothing. When a file cannot be written completely, the old bulletins
// stay and the DOS error number comes back as the exit code. replaced, when
// given, tells whether this call put new bulletins in place.
Outcome WriteBulletins(const RecordFiles& files, bool* replaced = nullptr);

}  // namespace kerblo
