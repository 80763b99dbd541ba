// The five tables of the bulletins and the replacement of the two files.
#include "records/bulletins.h"

#include <array>
#include <cstdint>

#include "platform/file_replace.h"
#include "records/bulletin_turn.h"
#include "records/rank_columns.h"
#include "sharedfile/shared_file.h"
#include "terminal/ansi.h"

namespace kerblo {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kCreditLine =
    "Written by Championship Kerblo 1.00 - play it in the doors of this board!";
static_assert(kCreditLine.size() <= 79);

std::string Rule(int count) { return DoubleRule(count); }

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

}  // namespace

void WriteBulletinLine(BulletinTexts& texts, const PlayerRecord& record, RankKey key) {
  for (const RankCell& cell : RankRowCells(record, key)) {
    texts.ans.append(ColumnSequence(cell.column)).append(cell.text);
    texts.bbs.append(cell.text);
  }
  texts.ans.append(kLineEnd);
  texts.bbs.append(kLineEnd);
}

void WriteBulletinTable(const Rankings& rankings, RankKey key, BulletinTexts& texts) {
  for (int slot = 1; slot <= rankings.RowsShown(); ++slot) {
    WriteBulletinLine(texts, rankings.RankTable[slot], key);
  }
  AddLine(texts, "", "");
}

void AppendBulletinTables(const AllRankings& tables, BulletinTexts& texts) {
  const std::string cyan = ansi::Sgr({36});
  const std::string bold_cyan = ansi::Sgr({1, 36});
  const std::string plain_cyan = ansi::Sgr({0, 36});

  TableBar(texts, "", 37, " Experience ");
  AddLine(texts, plain_cyan, kExperienceHeader);
  WriteBulletinTable(tables[0], 0, texts);
  AddLine(texts, "", "");

  for (const LevelTable& level : kLevelTables) {
    TableBar(texts, cyan, level.label_color, level.label);
    AddLine(texts, plain_cyan, kLevelHeader);
    WriteBulletinTable(tables[level.key], level.key, texts);
    AddLine(texts, "", "");
  }

  AddLine(texts, bold_cyan, Rule(79));
  AddLine(texts, ansi::Sgr({30}), kCreditLine);
  texts.ans.append(ansi::Reset()).append(kLineEnd);
}

void BuildBulletins(const AllRankings& tables, BulletinTexts& texts) {
  const std::string cyan = ansi::Sgr({36});
  AddLine(texts, ansi::ClearScreen() + ansi::Sgr({1, 36}), Rule(79));
  const std::string heading = std::string(26, ' ') + "KERBLO TOP ";
  texts.ans.append(heading + ansi::Sgr({33}) + "10" + cyan + " STATISTICS").append(kLineEnd);
  texts.bbs.append(heading + "10 STATISTICS").append(kLineEnd);
  AppendBulletinTables(tables, texts);
}

Outcome ReplaceBulletins(const RecordFiles& files, const std::string& ans_path,
                         const std::string& bbs_path, const BulletinTexts& texts) {
  std::string ans_temp;
  std::string bbs_temp;
  if (const int error = WriteTemporary(files, ans_path, texts.ans, ans_temp); error != 0) {
    return Outcome{error};
  }
  if (const int error = WriteTemporary(files, bbs_path, texts.bbs, bbs_temp); error != 0) {
    RemoveFile(ans_temp);
    return Outcome{error};
  }
  if (const int error = ReplaceFile(ans_temp, ans_path); error != 0) {
    RemoveFile(ans_temp);
    RemoveFile(bbs_temp);
    return Outcome{error};
  }
  if (const int error = ReplaceFile(bbs_temp, bbs_path); error != 0) {
    RemoveFile(bbs_temp);
    return Outcome{error};
  }
  return Outcome{};
}

Outcome WriteBulletins(const RecordFiles& files, bool* replaced) {
  if (replaced != nullptr) *replaced = false;
  const std::string ans_path = files.PathOf(kAnsiBulletinName);
  const std::string bbs_path = files.PathOf(kPlainBulletinName);
  RemoveStaleTemporaries(ans_path, kStaleBulletinSeconds);
  RemoveStaleTemporaries(bbs_path, kStaleBulletinSeconds);

  // Nodes that leave together each save their caller and then write the
  // bulletins. The reading of the records under the writers' lock sees every
  // save made before it, whole, and the turn replaces the bulletins in the
  // order of the readings, so the bulletins left last are built from every
  // record saved while saves and new players wait only for the reading. When
  // another node's reading is still to come, it shows this node's save, and
  // that node writes the bulletins for both.
  BulletinTurn turn(files);
  if (!turn.BecomeNextReader()) return Outcome{};
  AllRankings tables;
  turn.StartReading();
  Outcome read = LoadAllRankings(files, tables);
  turn.EndReading();
  if (!read.Ok()) return read;
  BulletinTexts texts;
  BuildBulletins(tables, texts);
  Outcome written = ReplaceBulletins(files, ans_path, bbs_path, texts);
  if (replaced != nullptr) *replaced = written.Ok();
  return written;
}

}  // namespace kerblo
