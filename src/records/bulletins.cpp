// The five tables of the bulletins and the replacement of the two files.
#include "records/bulletins.h"

#include <array>
#include <cstdint>
#include <limits>

#include "platform/file_replace.h"
#include "records/rank_columns.h"
#include "sharedfile/shared_file.h"
#include "terminal/ansi.h"
#include "terminal/cp437.h"

namespace kerblo {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kCreditLine =
    "Written by Championship Kerblo 1.00 - play it in the doors of this board!";
static_assert(kCreditLine.size() <= 79);

// A temporary older than this was left by a program that died before renaming it.
constexpr int kStaleTemporarySeconds = 600;

std::string Rule(int count) {
  std::string rule;
  for (int i = 0; i < count; ++i) rule += Cp437FromUtf8("═");
  return rule;
}

std::string ColumnSequence(RankColumn column) {
  switch (column) {
    case RankColumn::kName:
      return ansi::Sgr({0, 1, 37});
    case RankColumn::kExperience:
      return ansi::Sgr({36});
    case RankColumn::kTitle:
      return ansi::Sgr({31});
    case RankColumn::kGames:
      return ansi::Sgr({34});
    case RankColumn::kWins:
      return ansi::Sgr({32});
    case RankColumn::kScore:
      return ansi::Sgr({31});
    case RankColumn::kAverage:
      return ansi::Sgr({33});
    case RankColumn::kHigh:
      return ansi::Sgr({37});
  }
  return {};
}

// One line: in the ANSI bulletin the sequence goes before the visible text.
void AddLine(BulletinTexts& texts, std::string_view ans_sequence, std::string_view text) {
  texts.ans.append(ans_sequence).append(text).append(kLineEnd);
  texts.bbs.append(text).append(kLineEnd);
}

// The bar over a table: "═══[" label "]" and 62 "═"; in colour in the ANSI one.
void TableBar(BulletinTexts& texts, std::string_view lead_sequence, int label_color,
              std::string_view label) {
  const std::string cyan = ansi::Sgr({36});
  texts.ans.append(lead_sequence)
      .append(Rule(3) + "[")
      .append(ansi::Sgr({label_color}))
      .append(label)
      .append(cyan)
      .append("]" + Rule(62))
      .append(kLineEnd);
  texts.bbs.append(Rule(3) + "[").append(label).append("]" + Rule(62)).append(kLineEnd);
}

struct LevelTable {
  RankKey key;
  int label_color;
  std::string_view label;
};

constexpr std::array<LevelTable, 4> kLevelTables = {{
    {1, 34, "   Insane   "},
    {2, 31, "Championship"},
    {3, 33, "Intermediate"},
    {4, 32, "   Novice   "},
}};

// Writes text to a new temporary beside path; the temporary's name comes back in
// temp. 0, or the DOS error number (the temporary is then removed).
int WriteTemporary(const RecordFiles& files, const std::string& path, const std::string& text,
                   std::string& temp) {
  temp = UniqueTempName(path);
  const DosHandle handle = DosCreate(temp, files.share);
  if (handle == kNoHandle) return files.share.ShareError;
  int error = 0;
  DosWrite(handle, text.data(), text.size(), error);
  int close_error = 0;
  DosClose(handle, close_error);
  if (error == 0) error = close_error;
  if (error != 0) {
    RemoveFile(temp);
    temp.clear();
  }
  return error;
}

// The lock that every writer of the record file takes, held for its lifetime.
// Without a record file to lock, the bulletins are written as they are (their
// build reports the missing file).
class RecordWritersLock {
 public:
  explicit RecordWritersLock(const RecordFiles& files) : share_(files.share) {
    SelectShareMode(ShareWrite, share_);
    handle_ = DosOpen(files.RecordPath(), share_.OpenMode, share_);
    SelectShareMode(ShareNormal, share_);
    if (handle_ != kNoHandle) {
      locked_ = DosLock(handle_, 0, 0, std::numeric_limits<std::int64_t>::max(), share_);
    }
    share_.ShareError = 0;
  }
  ~RecordWritersLock() {
    if (handle_ == kNoHandle) return;
    const std::uint16_t kept = share_.ShareError;
    if (locked_) DosLock(handle_, 1, 0, std::numeric_limits<std::int64_t>::max(), share_);
    int ignored = 0;
    DosClose(handle_, ignored);
    share_.ShareError = kept;
  }
  RecordWritersLock(const RecordWritersLock&) = delete;
  RecordWritersLock& operator=(const RecordWritersLock&) = delete;

 private:
  ShareState& share_;
  DosHandle handle_ = kNoHandle;
  bool locked_ = false;
};

}  // namespace

void WriteBulletinLine(BulletinTexts& texts, const PlayerRecord& record, RankKey key) {
  for (const RankCell& cell : RankRowCells(record, key)) {
    texts.ans.append(ColumnSequence(cell.column)).append(cell.text);
    texts.bbs.append(cell.text);
  }
  texts.ans.append(kLineEnd);
  texts.bbs.append(kLineEnd);
}

FileOutcome WriteBulletinTable(const RecordFiles& files, RankKey key, BulletinTexts& texts) {
  Rankings rankings;
  if (const FileOutcome loaded = LoadRankings(files, key, rankings); !loaded.Ok()) return loaded;
  for (int slot = 1; slot <= rankings.RowsShown(); ++slot) {
    WriteBulletinLine(texts, rankings.RankTable[slot], key);
  }
  AddLine(texts, "", "");
  return FileOutcome{};
}

FileOutcome BuildBulletins(const RecordFiles& files, BulletinTexts& texts) {
  const std::string cyan = ansi::Sgr({36});
  const std::string bold_cyan = ansi::Sgr({1, 36});
  const std::string plain_cyan = ansi::Sgr({0, 36});

  AddLine(texts, ansi::ClearScreen() + bold_cyan, Rule(79));
  const std::string heading = std::string(26, ' ') + "KERBLO TOP ";
  texts.ans.append(heading + ansi::Sgr({33}) + "10" + cyan + " STATISTICS").append(kLineEnd);
  texts.bbs.append(heading + "10 STATISTICS").append(kLineEnd);

  TableBar(texts, "", 37, " Experience ");
  AddLine(texts, plain_cyan, kExperienceHeader);
  if (const FileOutcome table = WriteBulletinTable(files, 0, texts); !table.Ok()) return table;
  AddLine(texts, "", "");

  for (const LevelTable& level : kLevelTables) {
    TableBar(texts, cyan, level.label_color, level.label);
    AddLine(texts, plain_cyan, kLevelHeader);
    if (const FileOutcome table = WriteBulletinTable(files, level.key, texts); !table.Ok()) {
      return table;
    }
    AddLine(texts, "", "");
  }

  AddLine(texts, bold_cyan, Rule(79));
  AddLine(texts, ansi::Sgr({30}), kCreditLine);
  texts.ans.append(ansi::Reset()).append(kLineEnd);
  return FileOutcome{};
}

FileOutcome WriteBulletins(const RecordFiles& files) {
  // Nodes that leave together each save their caller and then write the
  // bulletins. Holding the record writers' lock from the reading of the records
  // to the replacing of the bulletins puts each node's save and bulletins in
  // one order, so the bulletins left last are built from every record saved.
  const RecordWritersLock lock(files);
  BulletinTexts texts;
  if (const FileOutcome built = BuildBulletins(files, texts); !built.Ok()) return built;

  const std::string ans_path = files.PathOf(kAnsiBulletinName);
  const std::string bbs_path = files.PathOf(kPlainBulletinName);
  RemoveStaleTemporaries(ans_path, kStaleTemporarySeconds);
  RemoveStaleTemporaries(bbs_path, kStaleTemporarySeconds);

  std::string ans_temp;
  std::string bbs_temp;
  if (const int error = WriteTemporary(files, ans_path, texts.ans, ans_temp); error != 0) {
    return FileOutcome{error};
  }
  if (const int error = WriteTemporary(files, bbs_path, texts.bbs, bbs_temp); error != 0) {
    RemoveFile(ans_temp);
    return FileOutcome{error};
  }
  if (const int error = ReplaceFile(ans_temp, ans_path); error != 0) {
    RemoveFile(ans_temp);
    RemoveFile(bbs_temp);
    return FileOutcome{error};
  }
  if (const int error = ReplaceFile(bbs_temp, bbs_path); error != 0) {
    RemoveFile(bbs_temp);
    return FileOutcome{error};
  }
  return FileOutcome{};
}

}  // namespace kerblo
