// A league of a hub and two boards, each its own game directory, driven
// through the built kerblo-league; the files each queues are carried to the
// other's inbound by the test as the mailer would carry them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "records/player_record.h"
#include "support/scratch_dir.h"
#include "support/sysop_run.h"

namespace kerblo::testing {

struct LeagueSystem {
  std::string address;  // zone:net/node
  std::string hex;      // its flow files' name in an outbound
  std::string tag;      // a board's
  std::unique_ptr<ScratchDir> dir;

  std::string Path() const { return dir->Path().string(); }
  std::string Inbound() const { return dir->File("inb"); }
  std::string Outbound() const { return dir->File("outb"); }
};

class LeagueRig {
 public:
  // The hub 1:1/100 with members 1:1/101 (KB1) and 1:1/102 (KB2); the hub asks
  // for a missing packet after resend_after hours.
  explicit LeagueRig(int resend_after = 0);

  LeagueSystem& Hub() { return hub_; }
  LeagueSystem& Board(int n) { return n == 1 ? one_ : two_; }

  SysopRun Run(const LeagueSystem& system, const std::vector<std::string>& args);
  // A board's player file as a visit left it.
  void Play(const LeagueSystem& board, const std::vector<PlayerRecord>& players);
  // Moves the files the flow file of from's outbound queues for to into to's
  // inbound and empties the flow file; the names moved.
  std::vector<std::string> Deliver(const LeagueSystem& from, const LeagueSystem& to);
  // Every board sends, the hub tosses, every board tosses what came back.
  void Round();
  // The "players" of a board's standings --json, as text.
  std::string Players(const LeagueSystem& board);

  // The settings file of a system (what the rig wrote).
  static std::string BoardConfig(const LeagueSystem& board, const std::string& key);

 private:
  LeagueSystem hub_;
  LeagueSystem one_;
  LeagueSystem two_;
};

// Runs a built program (kerblo-league, kerblo-sysop) with args in dir.
inline SysopRun RunToolProgram(const std::string& program, const std::filesystem::path& dir,
                               const std::vector<std::string>& args) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunInDirectory(dir, argv);
}

// The files of a folder, sorted (none when it is missing).
std::vector<std::string> FilesIn(const std::string& folder);

}  // namespace kerblo::testing
