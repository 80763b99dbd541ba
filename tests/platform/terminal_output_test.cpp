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
#include <vector>

#include "platform/terminal_mode.h"
#include "terminal/cp437.h"
#include "terminal/local_screen.h"

namespace kerblo {
namespace {

// Everything that arrives on fd until the writer closes it.
std::string DrainAll(int fd) {
  // Returns at end of file or on an error other than EINTR and EAGAIN. The poll's one second is no
  // limit on the whole: after it the read is simply tried again, so a write end left open keeps
  // this from returning.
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
  // O_NONBLOCK applies to both ends, so the reader meets EAGAIN too, which DrainAll answers with
  // its poll.
  ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);  // the writer meets EAGAIN
  std::string big;
  // Far more than the 65536 bytes a Linux pipe holds by default. The pattern repeats every 23
  // bytes, so a lost or repeated block of a power-of-two size would shift it and show.
  for (int i = 0; i < 300000; ++i) big += static_cast<char>('A' + i % 23);
  std::string got;
  // The reader has to run alongside Emit, which cannot finish until someone empties the pipe.
  std::thread reader([&] { got = DrainAll(fds[0]); });
  TerminalOutput out(fds[1]);
  EXPECT_TRUE(out.Emit(big));
  ::close(fds[1]);
  // The close comes first because it gives the reader its end of file; joining before it would
  // hang. Only after the join may got be read here.
  reader.join();
  ::close(fds[0]);
  EXPECT_EQ(got, big);
}

TEST(TerminalOutput, ReportsAGoneTerminalAndDropsWhenSilent) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  TerminalOutput out(fds[1]);
  // With the default action, the write to a pipe without a reader would kill the test instead of
  // returning EPIPE.
  const auto previous = ::signal(SIGPIPE, SIG_IGN);  // as the program does
  EXPECT_FALSE(out.Emit("lost"));                    // EPIPE
  ::signal(SIGPIPE, previous);
  out.SetSilent(true);
  // The reader is still gone, so success here means that nothing was written.
  EXPECT_TRUE(out.Emit("dropped"));
  ::close(fds[1]);
}

TEST(TerminalOutput, PcGlyphsReachAUtf8LocalScreen) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  TerminalOutput out(fds[1]);
  {
    // The block ends the screen, which holds a pointer to out, before the pipe is closed.
    LocalScreen screen(&out, /*utf8=*/true);
    // Through the console device, and through the direct console.
    screen.DeviceWrite("\xCD\xFE\xDB");
    screen.Write("\xCD\xFE\xDB");
    // The model keeps the CP437 codes whatever the terminal is sent: 0xCD is 205, 0xFE 254 and
    // 0xDB 219. The column comes first, and both count from 1.
    EXPECT_EQ(screen.Model().At(1, 1).ch, 205);
    EXPECT_EQ(screen.Model().At(2, 1).ch, 254);
    EXPECT_EQ(screen.Model().At(3, 1).ch, 219);
  }
  ::close(fds[1]);
  const std::string got = DrainAll(fds[0]);
  ::close(fds[0]);
  // Each of these glyphs takes three bytes in UTF-8, so the first three fill bytes 0 to 8 and the
  // search for the second copy starts at 9.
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
  // Exact equality also rules out any escape sequence around the three bytes.
  EXPECT_EQ(DrainAll(fds[0]), "\xCD\xFE\xDB");
  ::close(fds[0]);
}

// Sets LC_ALL, LC_CTYPE and LANG for one check (nullptr unsets one) and puts
// the environment back.
bool Utf8With(const char* lc_all, const char* lc_ctype = nullptr, const char* lang = nullptr) {
  // was_set tells an unset variable from an empty one. The value is a copy, because setenv and
  // unsetenv may invalidate what getenv returned.
  struct Saved {
    const char* name;
    bool was_set;
    std::string value;
  };
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  const char* values[] = {lc_all, lc_ctype, lang};
  std::vector<Saved> saved;
  for (int i = 0; i < 3; ++i) {
    const char* old = std::getenv(names[i]);
    saved.push_back({names[i], old != nullptr, old != nullptr ? old : ""});
    if (values[i] != nullptr) {
      ::setenv(names[i], values[i], 1);
    } else {
      ::unsetenv(names[i]);
    }
  }
  // Asked while the chosen values are in place; the result is held until the environment has been
  // put back.
  const bool utf8 = UsesUtf8Locale();
  for (const Saved& s : saved) {
    if (s.was_set) {
      ::setenv(s.name, s.value.c_str(), 1);
    } else {
      ::unsetenv(s.name);
    }
  }
  return utf8;
}

TEST(UsesUtf8Locale, FollowsTheEnvironment) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  };
  // What decides is the codeset between the dot and any @, in several spellings: UTF-8, utf8 and
  // UTF_8 all count. An empty variable is passed over like an unset one, so an empty LC_ALL leaves
  // the choice to LC_CTYPE.
  const Case cases[] = {
      {"C.UTF-8", nullptr, nullptr, true},
      {"C", nullptr, nullptr, false},
      {"POSIX", nullptr, nullptr, false},
      {nullptr, nullptr, nullptr, false},
      {"en_GB.utf8", nullptr, nullptr, true},
      {"de_DE.UTF_8@euro", nullptr, nullptr, true},
      {"de_DE.ISO-8859-15@euro", nullptr, nullptr, false},
      {"en_US", nullptr, nullptr, false},        // no codeset: the language's own, not UTF-8
      {"fr_FR@UTF-8", nullptr, nullptr, false},  // a modifier, not a codeset
      // The first that is set and not empty decides, in the C library's order.
      {"C", "C.UTF-8", "C.UTF-8", false},
      {"", "C.UTF-8", "C", true},
      {nullptr, "C", "C.UTF-8", false},
      {nullptr, "", "en_US.UTF-8", true},
      {nullptr, nullptr, "en_US.UTF-8", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8With(c.lc_all, c.lc_ctype, c.lang), c.utf8)
        << "LC_ALL=" << (c.lc_all ? c.lc_all : "(unset)")
        << " LC_CTYPE=" << (c.lc_ctype ? c.lc_ctype : "(unset)")
        << " LANG=" << (c.lang ? c.lang : "(unset)");
  }
}

TEST(UsesUtf8Locale, LeavesTheProgramsLocaleAlone) {
  Utf8With("C.UTF-8");
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
  EXPECT_STREQ(buffer, "1.5");
  // A null locale only queries. A C program starts in the "C" locale, so that name shows the check
  // left nothing changed behind it.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "C");
}

TEST(RawTerminal, RawForTheRunAndRestoredAfter) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct termios before = {};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  // The pty must start in line mode, or the checks for raw mode below would prove nothing.
  ASSERT_NE(before.c_lflag & ICANON, 0u);
  {
    RawTerminal raw(slave);
    ASSERT_TRUE(raw.Active());
    struct termios during = {};
    ASSERT_EQ(::tcgetattr(slave, &during), 0);
    // Without ICANON keys arrive before Enter is pressed, and without ISIG Ctrl-C arrives as a
    // byte instead of a signal.
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    // ICRNL would turn Enter's 13 into 10, and IXON would keep Ctrl-S and Ctrl-Q for flow control.
    EXPECT_EQ(during.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
    // With a minimum of 0, a read may return without any byte.
    EXPECT_EQ(during.c_cc[VMIN], 0);
    raw.Restore();
    struct termios handed_back = {};
    ASSERT_EQ(::tcgetattr(slave, &handed_back), 0);
    EXPECT_NE(handed_back.c_lflag & ICANON, 0u);
    // Leaves the terminal raw as the block ends, so the matching flags afterwards can only come
    // from the destructor.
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
  // A pipe has no terminal settings to read or change, so the object stays inactive.
  RawTerminal raw(fds[0]);
  EXPECT_FALSE(raw.Active());
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
}  // namespace kerblo
