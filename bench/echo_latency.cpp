// Key-to-echo time at a ReadLine field: the caller types keys one at a time
// over a pty line and times each until its echo comes back. The door console
// writes as it goes and, side by side in alternating rounds, gathers its output
// as the program does (handed to the line at every wait). Prints the median,
// the 99th percentile and the worst of each, and the ratio of the medians.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench_line.h"
#include "door/prompts.h"
#include "terminal/ansi.h"

using namespace kerblo;
using namespace std::chrono;

namespace {

constexpr int kKeys = 200;
constexpr int kRounds = 3;

// One field of kKeys keys; the echo times in milliseconds.
std::vector<double> EchoTimes(bool gathering) {
  bench::CallerPty caller;
  bench::BenchDoor bench_door(caller.SlavePath());
  bench_door.console.SetGathering(gathering);

  std::vector<double> echo_ms;
  std::thread typist([&] {
    // The field is drawn first: "[", blanks, "]", backspaces, then grey.
    if (!caller.ReadUntil(ansi::Color(7), seconds(5))) bench::Fail("the field never appeared");
    for (int i = 0; i < kKeys; ++i) {
      const char key = static_cast<char>('A' + i % 26);
      const auto typed = steady_clock::now();
      if (!caller.Type(std::string(1, key))) bench::Fail("the line would not take a key");
      if (!caller.ReadUntil(std::string(1, key), seconds(5))) bench::Fail("a key was not echoed");
      echo_ms.push_back(duration<double, std::milli>(steady_clock::now() - typed).count());
    }
    caller.Type("\r");
  });
  const std::string line = ReadLine(bench_door.door, kKeys, false);
  typist.join();
  if (line.size() != kKeys)
    bench::Fail("ReadLine returned " + std::to_string(line.size()) + " keys");
  return echo_ms;
}

struct Summary {
  double median = 0;
  double p99 = 0;
  double worst = 0;
};

Summary Summarize(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const std::size_t n = times.size();
  return {(times[n / 2 - 1] + times[n / 2]) / 2,
          times[static_cast<std::size_t>(static_cast<double>(n) * 0.99) - 1], times.back()};
}

}  // namespace

int main() {
  std::vector<double> direct;
  std::vector<double> gathered;
  for (int round = 0; round < kRounds; ++round) {
    const std::vector<double> a = EchoTimes(false);
    direct.insert(direct.end(), a.begin(), a.end());
    const std::vector<double> b = EchoTimes(true);
    gathered.insert(gathered.end(), b.begin(), b.end());
  }
  const Summary d = Summarize(direct);
  const Summary g = Summarize(gathered);
  std::printf("echo_latency: %d keys at a ReadLine field over a pty line, %d rounds each way\n",
              kKeys, kRounds);
  std::printf("  written as it goes: median %.3f ms, p99 %.3f ms, worst %.3f ms\n", d.median, d.p99,
              d.worst);
  std::printf("  gathered:           median %.3f ms, p99 %.3f ms, worst %.3f ms\n", g.median, g.p99,
              g.worst);
  const double ratio = g.median / d.median;
  std::printf("  gathered / as it goes: %.2f (goals: median < 2 ms, ratio <= 1.2)\n", ratio);
  return g.median < 2.0 && ratio <= 1.2 ? 0 : 2;
}
