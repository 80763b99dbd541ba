// The commands of kerblo-sysop. Every command opens the player file, takes the
// lock the nodes' saves take, does its work and lets the lock go; a command that
// fails has changed nothing.
#include "sysop/sysop_commands.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "platform/system_clock.h"
#include "records/bulletins.h"
#include "records/league_rankings_view.h"
#include "records/presence_file.h"
#include "records/rankings.h"
#include "records/record_codec.h"
#include "records/record_file.h"
#include "sysop/command_args.h"
#include "sysop/file_check.h"
#include "sysop/player_file.h"
#include "sysop/player_table.h"
#include "terminal/cp437.h"

namespace kerblo::sysop {
namespace {

// Goes to out with exit code 0 when --help or -h asks for it, and to err with the usage code when
// no command is given. The command names, sort keys and formats listed here are matched by hand in
// the methods below, so a change on one side has to be made on the other.
constexpr std::string_view kUsage =
    "Usage: kerblo-sysop [--dir DIR] COMMAND [ARGUMENTS]\n"
    "Keeps KERBLO.DAT, the player file of Championship Kerblo, in the door's\n"
    "directory (or DIR), safely while nodes play.\n"
    "\n"
    "  list [--sort experience|1|2|3|4] [--format text|csv|json]\n"
    "                        every player, best experience (or level) first\n"
    "  show NAME             one player in full\n"
    "  who                   the callers in the door now: node, name, since when\n"
    "  rename [--force] OLD NEW\n"
    "                        give a player another name\n"
    "  delete [--force] NAME...\n"
    "                        remove players\n"
    "  purge --unplayed      remove every player who never played a game\n"
    "  reset [--all]         a new season: every result set to zero (--all: every\n"
    "                        player removed), after a copy to KERBLO.DAT.<date>-<time>.bak\n"
    "  check [--repair]      look for damage; --repair cuts a record cut short and\n"
    "                        merges a name stored twice into its first record\n"
    "  bulletins             write KERBLO.ANS and KERBLO.BBS now\n"
    "  export [FILE]         the players as JSON, to standard output or FILE\n"
    "  import [--merge] FILE the players of a JSON file (- reads standard input)\n"
    "                        replace those on file (--merge: add and replace)\n"
    "\n"
    "rename and delete refuse a player who is in the door, unless told --force.\n"
    "\n"
    "Exit codes: 0 done, 1 failed (nothing changed), 2 wrong usage,\n"
    "3 check found problems.\n";

// "1 player", "2 players".
std::string Counted(std::size_t count, const std::string& thing) {
  // Only a count of exactly 1 drops the s, so zero gives "0 players". The plural is a bare added
  // s, so thing must be a word that forms it that way.
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// One command run against one directory. The methods check their arguments first and return the
// process's exit code. An open PlayerFile is a local of the method, so any early return gives it
// up without further steps.
class Command {
 public:
  // Keeps references only, so the files and the three streams must outlive the object.
  Command(const RecordFiles& files, std::istream& in, std::ostream& out, std::ostream& err)
      : files_(files), in_(in), out_(out), err_(err) {}

  int Run(const std::string& name, const std::vector<std::string>& args);

 private:
  int List(const std::vector<std::string>& args);
  int Who(const std::vector<std::string>& args);
  int Show(const std::vector<std::string>& args);
  int Rename(const std::vector<std::string>& args);
  int Delete(const std::vector<std::string>& args);
  int Purge(const std::vector<std::string>& args);
  int Reset(const std::vector<std::string>& args);
  int Check(const std::vector<std::string>& args);
  // What check finds wrong with the league's files, when the directory has them.
  std::vector<std::string> LeagueProblems() const;
  int Bulletins(const std::vector<std::string>& args);
  int Export(const std::vector<std::string>& args);
  int Import(const std::vector<std::string>& args);

  // Returns the exit code, so that a method can report and leave in one statement, return
  // Fail(...).
  int Fail(const std::string& line) {
    err_ << kProgramName << ": " << line << "\n";
    return kExitSysopFailed;
  }
  // Here the exit code comes from the error itself and not from a fixed value.
  int Fail(const ToolError& error) {
    err_ << kProgramName << ": " << error.line << "\n";
    return error.exit_code;
  }
  // Gives a short pointer to --help instead of the whole usage text, so that the line saying what
  // was wrong stays in view.
  int Usage(const std::string& line) {
    err_ << kProgramName << ": " << line << "\nTry 'kerblo-sysop --help'.\n";
    return kExitSysopUsage;
  }
  // The file open for a command that changes it (or with kRead, for one that
  // only reads it).
  std::optional<PlayerFile> Open(PlayerFile::Missing missing = PlayerFile::Missing::kFail,
                                 PlayerFile::Access access = PlayerFile::Access::kChange) {
    ToolError error;
    std::optional<PlayerFile> file = PlayerFile::Open(files_, missing, access, error);
    // The reason is printed here, so callers that get nullopt return without a message of their
    // own.
    if (!file) Fail(error);
    return file;
  }
  // A missing file is a failure for the reading commands too; only import asks for one to be
  // created.
  std::optional<PlayerFile> OpenToRead() {
    return Open(PlayerFile::Missing::kFail, PlayerFile::Access::kRead);
  }
  // Puts the records in place of the file, or reports why not; true when done.
  // A copy made for the change (backup) goes again when the change fails.
  bool Store(PlayerFile& file, const std::vector<RecordImage>& records, bool keep_tail,
             const std::optional<std::string>& backup = std::nullopt) {
    ToolError error;
    if (file.Replace(records, keep_tail, error)) {
      // A replacement that worked can still leave a line in error. It is shown as a warning, and
      // the result stays true because the new records are in place.
      if (!error.line.empty()) err_ << kProgramName << ": " << error.line << "\n";
      return true;
    }
    // The records on file are the old ones still, so the copy made for this change would be a
    // needless second one.
    if (backup) file.DropBackup(*backup);
    Fail(error);
    return false;
  }
  // Where the player of name is in the door now: "node 3 (since ..., process
  // 1234)", one for each visit; empty when not in the door. When KERBLO.WHO
  // cannot be read, nobody can be known to be out of the door: the reason,
  // with unknown set.
  std::string InDoor(const std::string& name, bool& unknown) {
    std::vector<Presence> callers;
    int error = 0;
    unknown = !CallersInDoor(files_, callers, error);
    if (unknown) {
      // The reason is returned as the text itself, so a caller that only tests for an empty result
      // treats an unreadable file like a player in the door, and refuses.
      return std::string(kPresenceFileName) + " cannot be read (" + DosErrorText(error) +
             "), so who is in the door is not known";
    }
    std::string where;
    for (const Presence& who : callers) {
      // An exact comparison, so name must be in the form the presence file holds. Several visits
      // are joined with a comma, as in "node 2 (...), node 5 (...)".
      if (who.name != name) continue;
      where += (where.empty() ? "" : ", ") + std::string("node ") + std::to_string(who.node) +
               " (since " + LocalDateTimeText(who.since) + ", process " + std::to_string(who.pid) +
               ")";
    }
    return where;
  }
  // The refusal of a change to a player in the door, or to anyone while that
  // cannot be known.
  int InDoorRefused(const std::string& name, const std::string& where, bool unknown) {
    // When unknown is set, where is already a whole clause and stands alone; otherwise it is only
    // the place, and the name is put before it.
    return Fail((unknown ? where : Quoted(name) + " is in the door on " + where) +
                "; nothing changed (--force changes it all the same)");
  }
  void Holds(std::size_t count) {
    out_ << kRecordFileName << " now holds " << Counted(count, "player") << ".\n";
  }

  const RecordFiles& files_;
  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
};

// Names match exactly, in lower case. The args passed on no longer hold the command's own name.
int Command::Run(const std::string& name, const std::vector<std::string>& args) {
  if (name == "list") return List(args);
  if (name == "who") return Who(args);
  if (name == "show") return Show(args);
  if (name == "rename") return Rename(args);
  if (name == "delete") return Delete(args);
  if (name == "purge") return Purge(args);
  if (name == "reset") return Reset(args);
  if (name == "check") return Check(args);
  if (name == "bulletins") return Bulletins(args);
  if (name == "export") return Export(args);
  if (name == "import") return Import(args);
  return Usage("unknown command '" + name + "'");
}

int Command::List(const std::vector<std::string>& given) {
  // A copy, because taking an option removes it and its value; whatever is left afterwards is an
  // argument list does not know.
  std::vector<std::string> args = given;
  bool missing = false;
  const std::string sort = TakeOption(args, "--sort", missing).value_or("experience");
  const std::string format = TakeOption(args, "--format", missing).value_or("text");
  // Both options share the one flag, so the message names both.
  if (missing) return Usage("--sort and --format need a value");
  if (!args.empty()) return Usage("list takes no '" + args.front() + "'");
  // Key 0 ranks by experience and stays as it is for the default; 1 to 4 rank by that level.
  RankKey key = 0;
  if (sort == "1" || sort == "2" || sort == "3" || sort == "4") {
    // The digit's character less '0' is the level, so "3" gives 3. The test above admits only
    // these four one-character strings.
    key = static_cast<RankKey>(sort[0] - '0');
  } else if (sort != "experience") {
    return Usage("--sort is experience, 1, 2, 3 or 4, not '" + sort + "'");
  }
  if (format != "text" && format != "csv" && format != "json") {
    return Usage("--format is text, csv or json, not '" + format + "'");
  }
  std::vector<PlayerRecord> players;
  {
    // The block ends the hold on the file as soon as the records are decoded, so nodes don't wait
    // while the table is sorted and written out.
    std::optional<PlayerFile> file = OpenToRead();
    if (!file) return kExitSysopFailed;
    players = Decoded(file->Contents().records);
  }
  // Best first, as the rankings order them; players equal under the order stay
  // in file order.
  std::stable_sort(
      players.begin(), players.end(),
      [key](const PlayerRecord& a, const PlayerRecord& b) { return RanksAhead(a, b, key); });
  if (format == "csv") {
    out_ << CsvTable(players);
  } else if (format == "json") {
    out_ << JsonTable(players);
  } else {
    out_ << TextTable(players);
  }
  return kExitOk;
}

int Command::Show(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage("show takes one NAME");
  std::optional<PlayerFile> file = OpenToRead();
  if (!file) return kExitSysopFailed;
  const std::vector<RecordImage> records = file->Contents().records;
  // The argument is brought to the form names have on file before the search, and the same form is
  // quoted back when nobody is found.
  const std::string name = StoredNameOf(args[0]);
  const std::optional<std::size_t> at = FindName(records, name);
  if (!at) return Fail("no player " + Quoted(name) + " on file");
  // The index counts from 0 and the sysop's record number from 1, so the first record is shown as
  // 1.
  out_ << PlayerDetails(DecodeImage(records[*at]), *at + 1, records.size());
  return kExitOk;
}

// Works from the presence file alone and does not open the player file, so it answers without
// waiting for a save.
int Command::Who(const std::vector<std::string>& args) {
  if (!args.empty()) return Usage("who takes no arguments");
  std::vector<Presence> callers;
  int error = 0;
  if (!CallersInDoor(files_, callers, error)) {
    return Fail("cannot read " + std::string(kPresenceFileName) + ": " + DosErrorText(error));
  }
  if (callers.empty()) {
    out_ << "Nobody is in the door.\n";
    return kExitOk;
  }
  // Stable, so that several entries for one node keep the order they were read in.
  std::stable_sort(callers.begin(), callers.end(),
                   [](const Presence& a, const Presence& b) { return a.node < b.node; });
  out_ << "Node  Name                            Since                Process\n";
  for (const Presence& who : callers) {
    const std::string node = std::to_string(who.node);
    std::string name = Cp437ToUtf8(who.name);
    // Padded by characters, not bytes, so that the columns hold in UTF-8.
    const std::size_t width = who.name.size();
    // The column is 32 wide: a 5-character name gets 27 spaces. A name of 32 or more still gets
    // one space, which keeps it apart from the date and keeps the subtraction from wrapping round.
    name += std::string(width < 32 ? 32 - width : 1, ' ');
    // Right-aligns the node in 4 places: node 12 gets two spaces before it, and a number of four
    // digits or more gets none.
    out_ << std::string(node.size() < 4 ? 4 - node.size() : 0, ' ') << node << "  " << name
         << LocalDateTimeText(who.since) << "  " << who.pid << "\n";
  }
  return kExitOk;
}

// The order matters: the new name is checked before the file is opened, both names are looked up
// under the lock, then the visit's slot is renamed, and the file is replaced last.
int Command::Rename(const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  const bool force = TakeFlag(args, "--force");
  if (args.size() != 2) return Usage("rename takes OLD and NEW");
  const std::string old_name = StoredNameOf(args[0]);
  const std::string new_name = Cp437FromUtf8(args[1]);
  // The size is taken after conversion, when one byte is one character, so accented letters that
  // need two bytes in UTF-8 count once.
  if (new_name.empty() || new_name.size() > kMaxUserName) {
    return Fail("the new name " + Quoted(new_name) + " is not 1 to 30 characters; nothing changed");
  }
  // The name is converted back and compared with what was typed: a character that code page 437
  // lacks cannot come back the same, so the name is refused instead of being stored altered.
  if (Cp437ToUtf8(new_name) != args[1]) {
    return Fail("the new name holds characters a player file cannot; nothing changed");
  }
  std::optional<PlayerFile> file = Open();
  if (!file) return kExitSysopFailed;
  std::vector<RecordImage> records = file->Contents().records;
  const std::optional<std::size_t> at = FindName(records, old_name);
  if (!at) return Fail("no player " + Quoted(old_name) + " on file; nothing changed");
  // This also refuses a rename to the very same name, since the old record is found under it.
  if (FindName(records, new_name)) {
    return Fail(Quoted(new_name) + " is on file already; nothing changed");
  }
  // Looked at under the nodes' lock: a door that lists its caller after this
  // reads the record only once the change is made.
  bool unknown = false;
  const std::string where = InDoor(old_name, unknown);
  // Since where also holds text when the presence file can't be read, that case needs --force as
  // well.
  if (!where.empty() && !force) return InDoorRefused(old_name, where, unknown);
  PlayerRecord player = DecodeImage(records[*at]);
  player.UserName = new_name;
  // Written back at the same index, so the player keeps the record number and the other records
  // don't move.
  records[*at] = EncodeImage(player);
  // The visit's slot is renamed while the lock of the file the doors use is
  // held, before the new file is put in place (a door that opens the new file
  // takes its lock at once): the door's next save, on either file, reads the
  // name that file holds.
  const int told = where.empty() || unknown ? 0 : RenameInDoor(files_, old_name, new_name);
  if (!Store(*file, records, true)) {
    // The old name is still the one on file, so the slot gets it back; otherwise the visit would
    // save under a name that has no record.
    if (told > 0) RenameInDoor(files_, new_name, old_name);
    return kExitSysopFailed;
  }
  out_ << "Renamed " << Quoted(old_name) << " to " << Quoted(new_name) << " (record " << *at + 1
       << ").\n";
  if (told > 0) {
    out_ << Quoted(old_name) << " is in the door on " << where
         << ": that visit's games are saved under " << Quoted(new_name) << ".\n";
  } else if (!where.empty() && !unknown) {
    out_ << Quoted(old_name) << " is in the door on " << where << ", but " << kPresenceFileName
         << " cannot be written: that visit's games since its last save come back under "
         << Quoted(old_name) << " as a new player.\n";
  }
  return kExitOk;
}

int Command::Delete(const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  const bool force = TakeFlag(args, "--force");
  if (args.empty()) return Usage("delete takes one NAME or more");
  std::optional<PlayerFile> file = Open();
  if (!file) return kExitSysopFailed;
  const std::vector<RecordImage> records = file->Contents().records;
  // Indexes in a set: a name given twice is deleted once, and the loops below run in file order
  // whatever the order of the arguments.
  std::set<std::size_t> doomed;
  std::vector<std::string> missing;
  for (const std::string& arg : args) {
    const std::string name = StoredNameOf(arg);
    const std::optional<std::size_t> at = FindName(records, name);
    if (at) {
      doomed.insert(*at);
    } else {
      missing.push_back(Quoted(name));
    }
  }
  // Missing names are gathered first and reported together. One unknown name stops the whole
  // command, so a mistyped list deletes nobody.
  if (!missing.empty()) {
    std::string list;
    for (const std::string& name : missing) list += (list.empty() ? "" : ", ") + name;
    return Fail("no player " + list + " on file; nothing changed");
  }
  std::vector<std::string> in_door;
  for (const std::size_t i : doomed) {
    const std::string name = DecodeImage(records[i]).UserName;
    bool unknown = false;
    const std::string where = InDoor(name, unknown);
    // Passes over a player who is not in the door. With --force it also passes over one whose
    // presence can't be known, as there is no visit to warn about.
    if (where.empty() || (unknown && force)) continue;
    if (!force) return InDoorRefused(name, where, unknown);
    in_door.push_back(Quoted(name) + " is in the door on " + where +
                      ": what that visit gains from now on comes back as a new player of the "
                      "name when it saves.");
  }
  // The survivors keep their order, but those after a deleted record move up: with record 2 of 4
  // deleted, the old record 3 becomes record 2.
  std::vector<RecordImage> kept;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (doomed.count(i) == 0) kept.push_back(records[i]);
  }
  if (!Store(*file, kept, true)) return kExitSysopFailed;
  // records still holds the state before the change, so the names and numbers shown are those the
  // players had until now.
  for (const std::size_t i : doomed) {
    out_ << "Deleted " << Quoted(DecodeImage(records[i]).UserName) << " (record " << i + 1
         << ").\n";
  }
  for (const std::string& line : in_door) out_ << line << "\n";
  Holds(kept.size());
  return kExitOk;
}

int Command::Purge(const std::vector<std::string>& args) {
  // The whole argument list must be exactly --unplayed, so a bare purge removes nobody.
  if (args != std::vector<std::string>{"--unplayed"}) return Usage("purge takes --unplayed");
  std::optional<PlayerFile> file = Open();
  if (!file) return kExitSysopFailed;
  const std::vector<RecordImage> records = file->Contents().records;
  std::vector<Presence> callers;
  int error = 0;
  // Without the list of callers a newcomer in the door could not be told from an idle record, and
  // purge has no --force, so it stops here.
  if (!CallersInDoor(files_, callers, error)) {
    return Fail("cannot read " + std::string(kPresenceFileName) + ": " + DosErrorText(error) +
                "; nothing changed");
  }
  std::set<std::string> in_door;
  for (const Presence& who : callers) in_door.insert(who.name);
  std::vector<RecordImage> kept;
  std::size_t kept_in_door = 0;
  for (const RecordImage& image : records) {
    const PlayerRecord player = DecodeImage(image);
    // Starts at entry 1 because entry 0 belongs to no level. One game at any level is enough to
    // count as played.
    const bool played = std::any_of(player.Stats.begin() + 1, player.Stats.end(),
                                    [](const LevelStats& s) { return s.Games != 0; });
    // A caller in the door now may be about to play a first game.
    const bool playing = !played && in_door.count(player.UserName) != 0;
    if (playing) ++kept_in_door;
    // The image is kept as read, not encoded afresh, so the remaining records stay byte for byte
    // the same.
    if (played || playing) kept.push_back(image);
  }
  if (!Store(*file, kept, true)) return kExitSysopFailed;
  // The players kept only for being in the door are not counted as removed: 10 records with 6
  // played and 1 in the door give 3.
  const std::size_t removed = records.size() - kept.size();
  out_ << "Removed " << Counted(removed, "player") << " who never played a game.\n";
  if (kept_in_door > 0) {
    out_ << "Kept " << Counted(kept_in_door, "player") << " who never played but "
         << (kept_in_door == 1 ? "is" : "are") << " in the door now.\n";
  }
  Holds(kept.size());
  return kExitOk;
}

int Command::Reset(const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  const bool all = TakeFlag(args, "--all");
  if (!args.empty()) return Usage("reset takes only --all");
  std::optional<PlayerFile> file = Open();
  if (!file) return kExitSysopFailed;
  const std::vector<RecordImage> records = file->Contents().records;
  ToolError error;
  // The copy comes before anything is changed, and if it can't be made the season is not reset.
  const std::optional<std::string> backup = file->Backup(error);
  if (!backup) return Fail(error);
  std::vector<RecordImage> after;
  // With --all the list stays empty, and an empty list is what gets stored.
  if (!all) {
    for (const RecordImage& image : records) {
      // Begins from a default record and carries over only the name, so any field added to
      // PlayerRecord is reset too unless it is copied here.
      PlayerRecord fresh;
      fresh.UserName = DecodeImage(image).UserName;
      after.push_back(EncodeImage(fresh));
    }
  }
  // The tail after the last whole record is kept with the players, and goes when --all removes
  // them. Passing backup lets a failed store take the copy away again.
  if (!Store(*file, after, !all, backup)) return kExitSysopFailed;
  // Said only after the store has worked, because a failure drops the copy this line names.
  out_ << "Copied " << kRecordFileName << " to " << *backup << ".\n";
  if (all) {
    out_ << "Removed all " << Counted(records.size(), "player") << ".\n";
  } else {
    out_ << "Set the experience and results of " << Counted(records.size(), "player")
         << " to zero.\n";
  }
  return kExitOk;
}

int Command::Check(const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  const bool repair = TakeFlag(args, "--repair");
  if (!args.empty()) return Usage("check takes only --repair");
  // Only a repair asks for access to change the file; a plain check opens it for reading.
  std::optional<PlayerFile> file = repair ? Open() : OpenToRead();
  if (!file) return kExitSysopFailed;
  const PlayerFileContents& contents = file->Contents();
  const std::vector<std::string> problems = FindProblems(contents);
  for (const std::string& problem : problems) out_ << problem << "\n";
  // The league's problems are reported and count towards the exit code, but --repair does not
  // touch those files.
  const std::vector<std::string> league = LeagueProblems();
  for (const std::string& problem : league) out_ << problem << "\n";
  // Trouble in the league's files alone ends here, without the "no problems" line, which would
  // mislead beside the lines just printed.
  if (problems.empty() && !league.empty()) return kExitSysopProblems;
  if (problems.empty()) {
    out_ << kRecordFileName << ": " << Counted(contents.records.size(), "record")
         << ", no problems.\n";
    return kExitOk;
  }
  if (!repair) {
    out_ << kRecordFileName << ": " << Counted(problems.size(), "problem") << " in "
         << Counted(contents.records.size(), "record") << ".\n";
    return kExitSysopProblems;
  }
  const RepairPlan plan = PlanRepair(contents);
  // The tail is not kept here, unlike in rename or delete: this is how a record cut short is
  // removed. The lines on what was repaired follow only once the store has worked.
  if (!Store(*file, plan.records, false)) return kExitSysopFailed;
  for (const std::string& line : plan.done) out_ << "Repair: " << line << ".\n";
  for (const std::string& line : plan.left) out_ << "Left as it is: " << line << ".\n";
  Holds(plan.records.size());
  // A repair ends with 0 only if nothing was left as it was and the league's files showed no
  // problem; otherwise a script still gets the code for problems found.
  return plan.left.empty() && league.empty() ? kExitOk : kExitSysopProblems;
}

std::vector<std::string> Command::LeagueProblems() const {
  const LeagueFiles league = LeagueFilesIn(files_.directory);
  // A file that isn't there gives nullopt and an empty one gives an empty string, so the check can
  // tell the two apart. Binary mode keeps line ends as they are on disk.
  const auto read = [](const std::string& path) -> std::optional<std::string> {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
  };
  return FindLeagueProblems(read(league.config_path), read(league.standings_path));
}

int Command::Bulletins(const std::vector<std::string>& args) {
  if (!args.empty()) return Usage("bulletins takes no arguments");
  // The file must be there and free of any node's hold within the wait; the
  // writer then reads it under the same lock.
  {
    // The block closes the file before WriteBulletins is called, since the writer takes the same
    // lock for itself.
    std::optional<PlayerFile> file = OpenToRead();
    if (!file) return kExitSysopFailed;
  }
  bool replaced = false;
  const Outcome outcome = WriteBulletins(files_, &replaced);
  if (!outcome.Ok()) {
    return Fail("cannot write " + std::string(kAnsiBulletinName) + " and " +
                std::string(kPlainBulletinName) + ": " + DosErrorText(outcome.ExitCode));
  }
  // Success with replaced still false means another node has the bulletins in hand, which is no
  // failure, so both messages end with exit code 0.
  if (replaced) {
    out_ << "Wrote " << kAnsiBulletinName << " and " << kPlainBulletinName << ".\n";
  } else {
    out_ << "A node is writing " << kAnsiBulletinName << " and " << kPlainBulletinName
         << " now, from every player on file; left to it.\n";
  }
  return kExitOk;
}

int Command::Export(const std::vector<std::string>& args) {
  if (args.size() > 1) return Usage("export takes at most one FILE");
  // Stops a mistyped option from being taken as the name of a file to write.
  if (const auto stray = StrayOption(args)) return Usage("export takes no '" + *stray + "'");
  std::vector<PlayerRecord> players;
  {
    std::optional<PlayerFile> file = OpenToRead();
    if (!file) return kExitSysopFailed;
    players = Decoded(file->Contents().records);
  }
  const std::string json = JsonTable(players);
  if (args.empty()) {
    out_ << json;
    return kExitOk;
  }
  std::error_code same_error;
  // Compares the files themselves and not the spelling of the paths, so another path to the player
  // file is caught too. It has to come before the target is opened, as opening empties it. A
  // target that doesn't exist yet gives false here, and the export goes on.
  if (std::filesystem::equivalent(args[0], files_.RecordPath(), same_error)) {
    return Fail(args[0] + " is the player file itself; nothing written");
  }
  std::ofstream target(args[0], std::ios::binary | std::ios::trunc);
  target << json;
  // Closed before the test, because the last buffered bytes are written only now, and a full disk
  // may show up only at this point.
  target.close();
  if (!target) return Fail("cannot write " + args[0]);
  out_ << "Exported " << Counted(players.size(), "player") << " to " << args[0] << ".\n";
  return kExitOk;
}

// The JSON is read and parsed in full before the player file is opened, so slow input or a bad
// file doesn't hold up the nodes.
int Command::Import(const std::vector<std::string>& given) {
  std::vector<std::string> args = given;
  const bool merge = TakeFlag(args, "--merge");
  if (args.size() != 1) return Usage("import takes one FILE");
  // A lone dash means standard input; anything longer that starts with one is taken as a mistyped
  // option.
  if (args[0] != "-" && args[0].starts_with("-")) return Usage("import takes no '" + args[0] + "'");
  std::string json;
  if (args[0] == "-") {
    json.assign(std::istreambuf_iterator<char>(in_), std::istreambuf_iterator<char>());
  } else {
    std::ifstream source(args[0], std::ios::binary);
    if (!source) return Fail("cannot read " + args[0] + "; nothing changed");
    json.assign(std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>());
  }
  std::string why;
  const std::optional<std::vector<PlayerRecord>> players = ParsePlayers(json, why);
  if (!players) return Fail(args[0] + ": " + why + "; nothing changed");

  // Import may start from nothing, so a missing player file is created instead of being reported.
  std::optional<PlayerFile> file = Open(PlayerFile::Missing::kCreate);
  if (!file) return kExitSysopFailed;
  // Without --merge the list starts empty, so players on file who are not in the JSON are gone
  // after the store.
  std::vector<RecordImage> records = merge ? file->Contents().records : std::vector<RecordImage>{};
  std::size_t added = 0;
  std::size_t replaced = 0;
  // Each name's first record on file, found in a map rather than by a scan per
  // player, so that a large import holds the nodes off for only a moment.
  std::map<std::string, std::size_t, std::less<>> first_of;
  // emplace leaves an existing key alone, so for a name stored twice the map keeps the first
  // index, and only that first record is replaced below.
  for (std::size_t i = 0; i < records.size(); ++i) first_of.emplace(NameOf(records[i]), i);
  for (const PlayerRecord& player : *players) {
    const auto at = first_of.find(player.UserName);
    if (at != first_of.end()) {
      records[at->second] = EncodeImage(player);
      ++replaced;
    } else {
      // The index is taken before the push, when the size is the place the new record will get:
      // with 7 records on file, the first new player gets index 7.
      first_of.emplace(player.UserName, records.size());
      records.push_back(EncodeImage(player));
      ++added;
    }
  }
  // Tested on the finished list, before the copy and the store, because replaced players don't
  // make the file longer.
  if (records.size() > kMaxRecords) {
    return Fail("the file would hold " + std::to_string(records.size()) +
                " players, more than 65,535; nothing changed");
  }
  // A file with nothing in it (or none until now) has nothing to keep a copy of.
  const PlayerFileContents& before = file->Contents();
  std::optional<std::string> backup;
  if (!before.records.empty() || !before.tail.empty()) {
    ToolError error;
    backup = file->Backup(error);
    if (!backup) return Fail(error);
  }
  // No tail is kept: a partial record left over from the old file would otherwise follow the
  // imported ones.
  if (!Store(*file, records, false, backup)) return kExitSysopFailed;
  if (backup) out_ << "Copied " << kRecordFileName << " to " << *backup << ".\n";
  if (merge) {
    // With 5 players in the JSON and 2 of them on file, this reads "5 players: 3 added, 2
    // replaced".
    out_ << "Imported " << Counted(players->size(), "player") << ": " << added << " added, "
         << replaced << " replaced.\n";
  } else {
    out_ << "Imported " << Counted(players->size(), "player") << " in place of those on file.\n";
  }
  Holds(records.size());
  return kExitOk;
}

}  // namespace

// Deals with what comes before the command, then hands the rest to Command. The caller supplies
// the streams and gets the exit code back, so nothing here ends the process.
int RunSysop(const std::vector<std::string>& given, ShareState& share, std::istream& in,
             std::ostream& out, std::ostream& err) {
  std::vector<std::string> args = given;
  // Tested before args[0] is looked at below, as an empty list has no first element.
  if (args.empty()) {
    err << kUsage;
    return kExitSysopUsage;
  }
  if (args[0] == "--help" || args[0] == "-h") {
    out << kUsage;
    return kExitOk;
  }
  std::string directory;
  // --dir counts only in front of the command, as "--dir DIR" or "--dir=DIR"; after it, it is left
  // for the command to judge.
  if (args[0] == "--dir" || args[0].starts_with("--dir=")) {
    bool missing = false;
    directory = TakeOption(args, "--dir", missing).value_or("");
    // An empty value, as in "--dir=", is refused too, so that a script's unset variable doesn't
    // quietly select the default directory.
    if (missing || directory.empty()) {
      err << kProgramName << ": --dir needs a directory\n";
      return kExitSysopUsage;
    }
  }
  // Taking --dir out may leave nothing, as in "kerblo-sysop --dir DIR" with no command.
  if (args.empty()) {
    err << kUsage;
    return kExitSysopUsage;
  }
  // directory is still empty here when --dir was not given.
  const RecordFiles files{directory, share};
  // Copied out before the erase, which moves the other arguments down over the first element.
  const std::string name = args[0];
  args.erase(args.begin());
  return Command(files, in, out, err).Run(name, args);
}

}  // namespace kerblo::sysop
