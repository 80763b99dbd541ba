// The league's goals: a hub's toss of 100 boards' packets of 1,000 changed
// players each (goal < 1 s), and a board's send after a visit (goal < 10 ms).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "league/board_state.h"
#include "league/hub_merge.h"
#include "league/league_commands.h"
#include "league/score_packet.h"
#include "records/record_codec.h"

namespace kerblo::league {
namespace {

namespace fs = std::filesystem;
// One fixed time goes into the packets and into each RunLeague call, so the runs don't depend on
// the real clock.
constexpr std::int64_t kNow = 1799005263;

void Put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The number n sets the name and the level slot, games sets the size of the results: Played(5, 3)
// is "Player 5" with Experience 3 and Stats[2] holding 6, 3, 90 and 40. The slot stays within 1 to
// 4.
PlayerRecord Played(int n, int games) {
  PlayerRecord record;
  record.UserName = "Player " + std::to_string(n);
  record.Experience = static_cast<std::uint16_t>(games);
  record.Stats[1 + n % 4] = LevelStats{static_cast<std::uint16_t>(games * 2), games, games * 30,
                                       static_cast<std::int16_t>(40)};
  return record;
}

// A hub of 100 members, each with a packet of 1,000 players in the inbound.
void MakeHub(const fs::path& dir, int boards, int players) {
  // Clears what the toss before left behind, so each iteration starts from the same untossed
  // inbound.
  fs::remove_all(dir);
  Put(dir / "kerblo-league.conf",
      "role = hub\nleague = Kerblo League\naddress = 1:1/1\noutbound = outb\ninbound = inb\n");
  std::vector<Member> members;
  for (int b = 0; b < boards; ++b) {
    Member member{FtnAddress{1, 2, static_cast<std::uint16_t>(b + 1)},
                  "B" + std::to_string(b),
                  "Board " + std::to_string(b),
                  {}};
    // The key must be set before the member is copied into the list and before the packet is
    // formatted, since both have to carry the same one. With 100 boards the fill bytes 0 to 99 are
    // all different.
    member.Key.fill(static_cast<std::uint8_t>(b));
    members.push_back(member);
    ScorePacket packet{"Kerblo League", 1, member.Address, 1, 1, kNow, {}};
    // Games run from 1 to 7 and repeat, so player 8 has 2; the same names come from every board.
    for (int p = 0; p < players; ++p) packet.Rows.push_back({1, Played(p, 1 + p % 7)});
    Put(dir / "inb" / PacketFileName(member.Address, 1), FormatScorePacket(packet, member.Key));
  }
  Put(dir / "league/members", FormatMembers(members));
}

void BM_HubToss(benchmark::State& state) {
  // The process id keeps two runs at once out of each other's directory.
  const fs::path dir =
      fs::temp_directory_path() / ("kerblo-league-bench-hub-" + std::to_string(getpid()));
  const int boards = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    MakeHub(dir, boards, 1000);
    std::ostringstream out;
    std::ostringstream err;
    state.ResumeTiming();
    const int code = RunLeague({"--dir", dir.string(), "toss"}, kNow, out, err);
    if (code != 0) state.SkipWithError(err.str().c_str());
  }
  fs::remove_all(dir);
}
// Three iterations are fixed because each one rebuilds 100,000 rows off the clock; real time also
// counts waiting on the disk.
BENCHMARK(BM_HubToss)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A board of 1,000 players (and of 65,535) after a visit that changed one.
void BM_BoardSend(benchmark::State& state) {
  const fs::path dir =
      fs::temp_directory_path() / ("kerblo-league-bench-board-" + std::to_string(getpid()));
  fs::remove_all(dir);
  Put(dir / "kerblo-league.conf",
      "role = board\nleague = Kerblo League\naddress = 1:2/1\nhub = 1:1/1\ntag = B0\nkey = " +
          std::string(64, 'a') + "\noutbound = outb\ninbound = inb\n");
  const int players = static_cast<int>(state.range(0));
  std::vector<PlayerRecord> records;
  records.reserve(static_cast<std::size_t>(players));
  for (int p = 0; p < players; ++p) records.push_back(Played(p, 1 + p % 7));
  // Takes records by reference, so each call writes the whole file with the latest change in it.
  const auto write_file = [&] {
    std::string bytes;
    std::array<std::uint8_t, kRecordSize> image{};
    for (const PlayerRecord& record : records) {
      EncodePlayerRecord(record, image);
      bytes.append(reinterpret_cast<const char*>(image.data()), image.size());
    }
    Put(dir / "KERBLO.DAT", bytes);
  };
  write_file();
  std::ostringstream out;
  std::ostringstream err;
  // A full send before the loop, so that the timed sends follow one and have a single changed
  // player to find.
  RunLeague({"--dir", dir.string(), "send", "--full"}, kNow, out, err);
  int visit = 0;
  for (auto _ : state) {
    // The visited player moves on by one each time and wraps: with 1,000 players, visit 1,000 is
    // record 0 again.
    state.PauseTiming();
    // The visit: one game more for one player.
    records[static_cast<std::size_t>(visit++ % players)].Stats[1].Games += 1;
    write_file();
    state.ResumeTiming();
    if (RunLeague({"--dir", dir.string(), "send"}, kNow, out, err) != 0) {
      state.SkipWithError(err.str().c_str());
    }
    // Empties the gathered output so it doesn't grow from one iteration to the next.
    out.str("");
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_BoardSend)->Arg(1000)->Arg(65535)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kerblo::league
