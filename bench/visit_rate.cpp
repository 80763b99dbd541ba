// Visits a second that a board of several nodes gets through when every visit
// is short and its caller new: the built kerblo, in launcher mode on a pty of
// its own, started by each node again and again, the caller quitting at the main
// menu. Files of different sizes are measured side by side, in alternating
// rounds, each round starting from the same record file; after every round the
// file must hold every record it held and exactly one record for each visit,
// and the bulletins on disk must be those the final file gives.
//
//   visit_rate [--kerblo PATH] [--nodes N] [--rounds R] [--visits V] [players ...]
// Defaults: build-bench/src/programs/kerblo, 8 nodes, 3 rounds of 40 visits a
// node, files of 1,000 and 60,000 players. Prints visits/s for each size and the
// ratio of the last size's rate to the first's.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_line.h"
#include "bench_records.h"
#include "doorfile/door_file.h"
#include "records/bulletins.h"
#include "records/rankings.h"
#include "records/record_codec.h"
#include "records/record_file.h"
#include "terminal/ansi.h"

using namespace kerblo;
using namespace std::chrono;

namespace {

struct Settings {
  std::string kerblo = "build-bench/src/programs/kerblo";
  int nodes = 8;
  int rounds = 3;
  int visits = 40;  // a node's visits in one round
  std::vector<std::uint32_t> sizes;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string VisitorName(std::uint32_t size, int round, int node, int visit) {
  return "Visitor " + std::to_string(size) + "-" + std::to_string(round) + "-" +
         std::to_string(node) + "-" + std::to_string(visit);
}

// One visit: the door started on a pty for a new caller, Q at the main menu, and
// the door's end awaited. An empty result when it went as a caller expects, else
// what went wrong.
std::string Visit(const std::string& kerblo, const std::string& directory,
                  const std::string& door_file, const std::string& name) {
  DoorInfo info = LauncherDefaults(name);
  info.GraphicsMode = "GR";
  std::ofstream(door_file, std::ios::binary | std::ios::trunc) << FormatDoorFile(info);

  bench::CallerPty console;  // the player's terminal
  const std::string tty = console.SlavePath();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only calls that are safe between fork and exec in a threaded program.
    setsid();
    const int fd = open(tty.c_str(), O_RDWR);
    if (fd < 0 || dup2(fd, 0) < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(126);
    if (chdir(directory.c_str()) != 0) _exit(126);
    execl(kerblo.c_str(), "kerblo", door_file.c_str(), "1", "@Fireside",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return "fork failed";
  std::string problem;
  if (!console.ReadUntil("MAIN MENU: " + ansi::Color(9), seconds(30))) {
    problem = "no main menu for " + name;
  } else if (!console.Type("Q") || !console.ReadUntilClosed(seconds(30))) {
    problem = "no end after Q for " + name;
  }
  if (!problem.empty()) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (problem.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    problem = "kerblo ended with status " + std::to_string(status) + " for " + name;
  }
  return problem;
}

// The file after a round: the players it began with, byte for byte, then one
// record for each visit of the round, each name once. Empty when so.
std::string CheckRecords(const std::string& directory, const std::string& before,
                         std::uint32_t size, int round, const Settings& settings) {
  const std::string after = ReadFile(directory + "/KERBLO.DAT");
  const std::size_t expected =
      before.size() + std::size_t(settings.nodes) * std::size_t(settings.visits) * kRecordSize;
  if (after.size() != expected) {
    return "KERBLO.DAT holds " + std::to_string(after.size()) + " bytes, not " +
           std::to_string(expected);
  }
  if (after.compare(0, before.size(), before) != 0) return "a stored player changed";
  std::map<std::string, int> seen;
  for (std::size_t at = before.size(); at < after.size(); at += kRecordSize) {
    PlayerRecord record;
    DecodePlayerRecord(
        ConstRecordBytes{reinterpret_cast<const std::uint8_t*>(after.data()) + at, kRecordSize},
        record);
    ++seen[record.UserName];
  }
  for (int node = 0; node < settings.nodes; ++node) {
    for (int visit = 0; visit < settings.visits; ++visit) {
      const std::string name = VisitorName(size, round, node, visit);
      if (seen[name] != 1) return name + " is stored " + std::to_string(seen[name]) + " times";
    }
  }
  // The bulletins the last node left are those the whole file gives.
  ShareState share;
  const RecordFiles files{directory, share};
  AllRankings tables;
  if (!LoadAllRankings(files, tables).Ok()) return "the record file cannot be read";
  BulletinTexts texts;
  BuildBulletins(tables, texts);
  if (ReadFile(files.PathOf(kAnsiBulletinName)) != texts.ans ||
      ReadFile(files.PathOf(kPlainBulletinName)) != texts.bbs) {
    return "the bulletins on disk miss a save";
  }
  return {};
}

// Runs one round against a fresh file of size players; its wall time in seconds.
double Round(const Settings& settings, const std::string& kerblo, const std::string& directory,
             std::uint32_t size, int round) {
  bench::WriteBenchRecordFile(directory + "/KERBLO.DAT", size, bench::RecordOrder::kRandom);
  std::filesystem::remove(directory + "/KERBLO.ANS");
  std::filesystem::remove(directory + "/KERBLO.BBS");
  const std::string before = ReadFile(directory + "/KERBLO.DAT");

  std::vector<std::string> problems(static_cast<std::size_t>(settings.nodes));
  const auto started = steady_clock::now();
  std::vector<std::thread> nodes;
  nodes.reserve(static_cast<std::size_t>(settings.nodes));
  for (int node = 0; node < settings.nodes; ++node) {
    nodes.emplace_back([&, node] {
      const std::string door_file = directory + "/node" + std::to_string(node) + ".sys";
      for (int visit = 0; visit < settings.visits; ++visit) {
        problems[node] = Visit(kerblo, directory, door_file, VisitorName(size, round, node, visit));
        if (!problems[node].empty()) return;
      }
    });
  }
  for (std::thread& node : nodes) node.join();
  const double took = duration<double>(steady_clock::now() - started).count();
  for (const std::string& problem : problems) {
    if (!problem.empty()) bench::Fail(problem);
  }
  if (const std::string problem = CheckRecords(directory, before, size, round, settings);
      !problem.empty()) {
    bench::Fail("after a round at " + std::to_string(size) + " players: " + problem);
  }
  return took;
}

Settings Parse(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--kerblo" && has_value) {
      settings.kerblo = argv[++i];
    } else if (arg == "--nodes" && has_value) {
      settings.nodes = std::atoi(argv[++i]);
    } else if (arg == "--rounds" && has_value) {
      settings.rounds = std::atoi(argv[++i]);
    } else if (arg == "--visits" && has_value) {
      settings.visits = std::atoi(argv[++i]);
    } else if (!arg.empty() && arg[0] != '-' && std::atol(arg.c_str()) > 0 &&
               std::atol(arg.c_str()) <= long{kMaxRecords}) {
      settings.sizes.push_back(static_cast<std::uint32_t>(std::atol(arg.c_str())));
    } else {
      std::fprintf(stderr,
                   "usage: visit_rate [--kerblo PATH] [--nodes N] [--rounds R] [--visits V] "
                   "[players ...]\n");
      std::exit(2);
    }
  }
  if (settings.sizes.empty()) settings.sizes = {1000, 60000};
  if (settings.nodes < 1 || settings.rounds < 1 || settings.visits < 1) bench::Fail("bad counts");
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  const Settings settings = Parse(argc, argv);
  // The program runs in a directory of its own, so its path must not be relative.
  char* resolved = realpath(settings.kerblo.c_str(), nullptr);
  if (resolved == nullptr) bench::Fail("no program at " + settings.kerblo);
  const std::string kerblo = resolved;
  free(resolved);
  setenv("TERM", "xterm", 1);

  char dir_template[] = "/tmp/kerblo_visits_XXXXXX";
  const char* made = mkdtemp(dir_template);
  if (made == nullptr) bench::Fail("no temporary directory");
  const std::string directory = made;

  std::vector<double> seconds_at(settings.sizes.size(), 0.0);
  for (int round = 0; round < settings.rounds; ++round) {
    for (std::size_t s = 0; s < settings.sizes.size(); ++s) {
      seconds_at[s] += Round(settings, kerblo, directory, settings.sizes[s], round);
    }
  }
  std::filesystem::remove_all(directory);

  const double visits = double(settings.nodes) * settings.visits * settings.rounds;
  std::printf("visit_rate: %d nodes, %d rounds of %d short visits of new callers a node\n",
              settings.nodes, settings.rounds, settings.visits);
  for (std::size_t s = 0; s < settings.sizes.size(); ++s) {
    std::printf("  %6u players: %7.1f visits/s (%.0f visits in %.2f s), none lost\n",
                settings.sizes[s], visits / seconds_at[s], visits, seconds_at[s]);
  }
  if (settings.sizes.size() >= 2) {
    std::printf("  ratio %u to %u players: %.2f\n", settings.sizes.back(), settings.sizes.front(),
                seconds_at.front() / seconds_at.back());
  }
  return 0;
}
