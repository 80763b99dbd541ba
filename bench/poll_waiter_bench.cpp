// The key wait must not burn a processor: one idle wait sleeps in poll()
// until the PC clock's next reading (the shortest deadline a wait has, the
// pounce's). The CPU column against the wall-clock column shows what it costs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "platform/poll_waiter.h"
#include "platform/system_clock.h"
#include "platform/terminal_keyboard.h"

namespace kerblo {
namespace {

void BM_IdleWait(benchmark::State& state) {
  int fds[2];
  if (::pipe(fds) != 0) state.SkipWithError("pipe failed");
  TerminalKeyboard keyboard(fds[0]);  // a keyboard nobody types on
  PollWaiter waiter(&keyboard);
  for (auto _ : state) {
    keyboard.KeyPressed();
    waiter.WaitForInput(NextReading(PcClockTime(LocalSecondsSinceMidnight())));
  }
  ::close(fds[0]);
  ::close(fds[1]);
}
BENCHMARK(BM_IdleWait)->Unit(benchmark::kMillisecond)->Iterations(200);

// A key answered: typed, seen by the keyboard and read.
void BM_KeyThroughPipe(benchmark::State& state) {
  int fds[2];
  if (::pipe(fds) != 0) state.SkipWithError("pipe failed");
  TerminalKeyboard keyboard(fds[0]);
  for (auto _ : state) {
    if (::write(fds[1], "\x1b[19~", 5) != 5) state.SkipWithError("write failed");
    while (!keyboard.KeyPressed()) {
    }
    benchmark::DoNotOptimize(keyboard.ReadKey());
    benchmark::DoNotOptimize(keyboard.ReadKey());
  }
  ::close(fds[0]);
  ::close(fds[1]);
}
BENCHMARK(BM_KeyThroughPipe);

}  // namespace
}  // namespace kerblo
