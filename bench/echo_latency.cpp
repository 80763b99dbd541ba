// Key-to-echo time at a ReadLine field: the caller types 200 keys one at a time
// over a pty line and times each until its echo comes back. Prints the median,
// the 99th percentile and the worst.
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

int main() {
  constexpr int kKeys = 200;
  bench::CallerPty caller;
  bench::BenchDoor bench_door(caller.SlavePath());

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

  std::sort(echo_ms.begin(), echo_ms.end());
  const double median = (echo_ms[kKeys / 2 - 1] + echo_ms[kKeys / 2]) / 2;
  const double p99 = echo_ms[static_cast<std::size_t>(kKeys * 0.99) - 1];
  std::printf("echo_latency: %d keys at a ReadLine field over a pty line\n", kKeys);
  std::printf("  median %.3f ms, p99 %.3f ms, worst %.3f ms (goal: median < 2 ms)\n", median, p99,
              echo_ms.back());
  return median < 2.0 ? 0 : 2;
}
