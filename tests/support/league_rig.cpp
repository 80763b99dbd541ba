// The league rig: three game directories and the mailer's part played by hand.
#include "support/league_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "support/record_fixture.h"

namespace kerblo::testing {
namespace {

namespace fs = std::filesystem;

// The mailbag folders are made before the system is handed out, because Deliver moves files
// straight into the inbound one and does not create it.
LeagueSystem MakeSystem(const std::string& address, const std::string& hex,
                        const std::string& tag) {
  LeagueSystem system{address, hex, tag, std::make_unique<ScratchDir>()};
  fs::create_directories(system.Inbound());
  fs::create_directories(system.Outbound());
  return system;
}

// The key member add printed, from its "key = " line.
std::string KeyOf(const std::string& out) {
  // The 6 skips "key = " itself and the next 64 characters are the key. Output without that line
  // gives an empty key.
  const std::size_t at = out.find("key = ");
  return at == std::string::npos ? "" : out.substr(at + 6, 64);
}

}  // namespace

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code passed in, a folder that is missing gives an empty list instead of an
  // exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_regular_file(error)) names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorting lets tests compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string LeagueRig::BoardConfig(const LeagueSystem& board, const std::string& key) {
  return "role = board\nleague = Kerblo League\naddress = " + board.address +
         "\nhub = 1:1/100\ntag = " + board.tag + "\nkey = " + key +
         "\noutbound = outb\ninbound = inb\n";
}

// Order matters: the hub's configuration must be there before member add runs, and a board's can
// be written only once member add has printed its key. The hex names hold net and node as four hex
// digits each, so net 1, node 101 gives 00010065, the name Deliver looks for.
LeagueRig::LeagueRig(int resend_after)
    : hub_(MakeSystem("1:1/100", "00010064", "")),
      one_(MakeSystem("1:1/101", "00010065", "KB1")),
      two_(MakeSystem("1:1/102", "00010066", "KB2")) {
  hub_.dir->Put("kerblo-league.conf",
                "role = hub\nleague = Kerblo League\naddress = 1:1/100\noutbound = outb\n"
                "inbound = inb\nresend-after = " +
                    std::to_string(resend_after) + "\n");
  for (LeagueSystem* board : {&one_, &two_}) {
    const SysopRun added =
        Run(hub_, {"member", "add", board->address, board->tag, "Board " + board->tag});
    EXPECT_EQ(added.exit_code, 0) << added;
    board->dir->Put("kerblo-league.conf", BoardConfig(*board, KeyOf(added.out)));
    WriteRecordFile(board->dir->File("KERBLO.DAT"), {});
  }
  // The standings member add queued are of no visit yet.
  Deliver(hub_, one_);
  Deliver(hub_, two_);
  for (LeagueSystem* board : {&one_, &two_}) {
    // The boards take in these first deliveries now, so that a test's first Round does not find
    // them still waiting in the inbound folders.
    const SysopRun tossed = Run(*board, {"toss"});
    EXPECT_EQ(tossed.exit_code, 0) << tossed;
  }
}

// Puts --dir and the system's path ahead of the command, so callers pass only the command and its
// own arguments.
SysopRun LeagueRig::Run(const LeagueSystem& system, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"--dir", system.Path()};
  all.insert(all.end(), args.begin(), args.end());
  return RunToolProgram(LEAGUE_PROGRAM, system.dir->Path(), all);
}

void LeagueRig::Play(const LeagueSystem& board, const std::vector<PlayerRecord>& players) {
  WriteRecordFile(board.dir->File("KERBLO.DAT"), players);
}

// Plays the mailer: reads the flow file that from keeps for to, moves each file it names into to's
// inbound folder, and returns the bare names in flow order.
std::vector<std::string> LeagueRig::Deliver(const LeagueSystem& from, const LeagueSystem& to) {
  std::vector<std::string> moved;
  const std::string flow = from.Outbound() + "/" + to.hex + ".flo";
  const std::string text = ReadBytes(flow);
  std::size_t start = 0;
  while (start < text.size()) {
    // A last line without LF is still read: substr stops at the end of the text, and start is then
    // set to the size, which ends the loop.
    const std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    if (line.empty()) continue;
    // In a flow file the ^ marks a file to be deleted once sent, which is why it is moved here and
    // not copied.
    EXPECT_EQ(line[0], '^') << line;
    const fs::path path = line.substr(1);
    // A relative path would be looked up from the test's own working directory, not from the
    // system's.
    EXPECT_TRUE(path.is_absolute()) << line;
    std::error_code error;
    fs::rename(path, fs::path(to.Inbound()) / path.filename(), error);
    EXPECT_FALSE(error) << "cannot move " << path;
    moved.push_back(path.filename().string());
  }
  std::error_code error;
  // Once delivered, the flow file must go, or the next Deliver would try to move the same files
  // again. The error is ignored, as there may be no flow file.
  fs::remove(flow, error);
  return moved;
}

// Both boards send before the hub tosses, so one toss takes in both boards' mail and what it
// queues for them goes out in the same round. Tossing between the two would leave the second
// board's mail for the next round.
void LeagueRig::Round() {
  for (LeagueSystem* board : {&one_, &two_}) {
    const SysopRun sent = Run(*board, {"send"});
    EXPECT_EQ(sent.exit_code, 0) << sent;
    Deliver(*board, hub_);
  }
  const SysopRun tossed = Run(hub_, {"toss"});
  EXPECT_EQ(tossed.exit_code, 0) << tossed;
  for (LeagueSystem* board : {&one_, &two_}) {
    Deliver(hub_, *board);
    const SysopRun board_toss = Run(*board, {"toss"});
    EXPECT_EQ(board_toss.exit_code, 0) << board_toss;
  }
}

std::string LeagueRig::Players(const LeagueSystem& board) {
  const SysopRun shown = Run(board, {"standings", "--json"});
  EXPECT_EQ(shown.exit_code, 0) << shown;
  // The false turns parse exceptions off: bad output comes back as a discarded value and ends as
  // "not standings", a text that a comparison can show.
  const nlohmann::json standings = nlohmann::json::parse(shown.out, nullptr, false);
  if (standings.is_discarded() || !standings.contains("players")) return "not standings";
  // The dump is compact and has its object keys sorted, so two boards' players can be compared as
  // plain text.
  return standings["players"].dump();
}

}  // namespace kerblo::testing
