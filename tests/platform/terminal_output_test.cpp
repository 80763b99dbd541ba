// The local terminal: full writes, CP437 glyphs reaching a UTF-8 terminal, the
// locale test, and raw mode on a pty given back as it was.
#include "platform/terminal_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <string>
#include <thread>

#include "platform/terminal_mode.h"
#include "terminal/cp437.h"
#include "terminal/local_screen.h"

namespace kerblo {
namespace {

// Everything that arrives on fd until the writer closes it.
std::string DrainAll(int fd) {
  std::string got;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      got.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      struct pollfd p = {fd, POLLIN, 0};
      ::poll(&p, 1, 1000);
      continue;
    }
    return got;
  }
}

TEST(TerminalOutput, WritesEverythingPastAFullPipe) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);  // the writer meets EAGAIN
  std::string big;
  for (int i = 0; i < 300000; ++i) big += static_cast<char>('A' + i % 23);
  std::string got;
  std::thread reader([&] { got = DrainAll(fds[0]); });
  TerminalOutput out(fds[1]);
  EXPECT_TRUE(out.Emit(big));
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(got, big);
}

TEST(TerminalOutput, ReportsAGoneTerminalAndDropsWhenSilent) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  TerminalOutput out(fds[1]);
  const auto previous = ::signal(SIGPIPE, SIG_IGN);  // as the program does
  EXPECT_FALSE(out.Emit("lost"));                    // EPIPE
  ::signal(SIGPIPE, previous);
  out.SetSilent(true);
  EXPECT_TRUE(out.Emit("dropped"));
  ::close(fds[1]);
}

TEST(TerminalOutput, PcGlyphsReachAUtf8LocalScreen) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  TerminalOutput out(fds[1]);
  {
    LocalScreen screen(&out, /*utf8=*/true);
    // Through the console device, and through the direct console.
    screen.DeviceWrite("\xCD\xFE\xDB");
    screen.Write("\xCD\xFE\xDB");
    EXPECT_EQ(screen.Model().At(1, 1).ch, 205);
    EXPECT_EQ(screen.Model().At(2, 1).ch, 254);
    EXPECT_EQ(screen.Model().At(3, 1).ch, 219);
  }
  ::close(fds[1]);
  const std::string got = DrainAll(fds[0]);
  ::close(fds[0]);
  EXPECT_EQ(got.substr(0, 9), "═■█");
  EXPECT_NE(got.find("═■█", 9), std::string::npos) << "the direct console's row";
  EXPECT_EQ(got.find('\xCD'), std::string::npos) << "no raw CP437 byte";
  EXPECT_EQ(Cp437FromUtf8("═■█"), "\xCD\xFE\xDB");
}

TEST(TerminalOutput, Cp437PassesUnchangedWhenTheLocaleIsNotUtf8) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  TerminalOutput out(fds[1]);
  {
    LocalScreen screen(&out, /*utf8=*/false);
    screen.DeviceWrite("\xCD\xFE\xDB");
  }
  ::close(fds[1]);
  EXPECT_EQ(DrainAll(fds[0]), "\xCD\xFE\xDB");
  ::close(fds[0]);
}

// Sets LC_ALL for one check and puts the environment and locale back.
bool Utf8With(const char* lc_all) {
  const char* old = std::getenv("LC_ALL");
  const std::string saved = old ? old : "";
  ::setenv("LC_ALL", lc_all, 1);
  const bool utf8 = UsesUtf8Locale();
  if (old) {
    ::setenv("LC_ALL", saved.c_str(), 1);
  } else {
    ::unsetenv("LC_ALL");
  }
  std::setlocale(LC_CTYPE, "C");
  return utf8;
}

TEST(UsesUtf8Locale, FollowsTheEnvironment) {
  EXPECT_TRUE(Utf8With("C.UTF-8"));
  EXPECT_FALSE(Utf8With("C"));
  EXPECT_FALSE(Utf8With("POSIX"));
}

TEST(UsesUtf8Locale, LeavesNumbersWithADecimalPoint) {
  Utf8With("C.UTF-8");
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
  EXPECT_STREQ(buffer, "1.5");
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}

TEST(RawTerminal, RawForTheRunAndRestoredAfter) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct termios before = {};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  {
    RawTerminal raw(slave);
    ASSERT_TRUE(raw.Active());
    struct termios during = {};
    ASSERT_EQ(::tcgetattr(slave, &during), 0);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(during.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
    EXPECT_EQ(during.c_cc[VMIN], 0);
    raw.Restore();
    struct termios handed_back = {};
    ASSERT_EQ(::tcgetattr(slave, &handed_back), 0);
    EXPECT_NE(handed_back.c_lflag & ICANON, 0u);
    raw.Resume();
    ASSERT_EQ(::tcgetattr(slave, &during), 0);
    EXPECT_EQ(during.c_lflag & ICANON, 0u);
  }
  struct termios after = {};
  ASSERT_EQ(::tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  ::close(slave);
  ::close(master);
}

TEST(RawTerminal, LeavesAPipeAlone) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  RawTerminal raw(fds[0]);
  EXPECT_FALSE(raw.Active());
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace kerblo
