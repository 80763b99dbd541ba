// The rlogin handshake, the names of boards' callers, the window-size filter,
// and the terminal types that get UTF-8.
#include "server/rlogin.h"

#include <gtest/gtest.h>

#include <string>

#include "server/terminal_choice.h"

namespace kerblo {
namespace {

using namespace std::string_literals;

TEST(RloginHandshake, ReadsTheFourFieldsInAnyPiecesAndKeepsWhatFollows) {
  // An empty first field, then three fields each ended by a zero byte. The s suffix is needed
  // because a plain C string would end at the first zero.
  const std::string bytes = "\0bbsuser\0[KB]rita\0ansi/38400\0Pq"s;
  // Every piece size from one byte to the whole text, so each field is cut at many places and the
  // state has to survive between calls to Feed.
  for (std::size_t piece = 1; piece <= bytes.size(); ++piece) {
    RloginHandshake handshake;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      handshake.Feed(std::string_view(bytes).substr(at, piece));
    }
    ASSERT_EQ(handshake.Current(), RloginHandshake::State::kDone) << piece;
    EXPECT_EQ(handshake.ClientUser(), "bbsuser");
    EXPECT_EQ(handshake.ServerUser(), "[KB]rita");
    // The speed after the slash is not part of the type.
    EXPECT_EQ(handshake.TerminalType(), "ansi");
    EXPECT_EQ(handshake.Rest(), "Pq");
  }
}

TEST(RloginHandshake, RefusesWhatIsNoHandshake) {
  RloginHandshake no_zero;
  // The first byte has to be zero, so other text is refused at once.
  EXPECT_EQ(no_zero.Feed("GET / HTTP/1.0\r\n"), RloginHandshake::State::kRefused);
  RloginHandshake endless;
  // The leading zero makes this one byte more than kMaxBytes, with no zero to end the field.
  EXPECT_EQ(endless.Feed("\0"s + std::string(RloginHandshake::kMaxBytes, 'A')),
            RloginHandshake::State::kRefused);
  RloginHandshake cut;
  // The last field lacks its closing zero, so more input is awaited and nothing is refused.
  EXPECT_EQ(cut.Feed("\0a\0b\0ansi"s), RloginHandshake::State::kReading);
}

TEST(RloginRecordName, BoardCallersAndCleaning) {
  struct Case {
    std::string user;
    std::string name;
  };
  // A tag in brackets moves behind the name, but an empty tag or a missing name leaves the text as
  // it is. The long case keeps its 21 letters and cuts the board to 8, which with the @ makes 30.
  // Of an escape sequence only the control byte goes, so "[2J" stays.
  for (const Case& c : std::initializer_list<Case>{
           {"[KB]rita", "rita@KB"},
           {"rita", "rita"},
           {"  [KB] rita ", "rita@KB"},
           {"[]rita", "[]rita"},
           {"[KB]", "[KB]"},
           {"[BOARDOFTHEWEST]averyveryverylongname", "averyveryverylongname@BOARDOFT"},
           {"\x01\x02\xff\xff\x1b", ""},
           {"ri\x1b[2Jta\xff", "ri[2Jta"},
           {"J\x9a"
            "rg",
            "J\x9arg"}}) {  // CP437 letters stay
    EXPECT_EQ(RloginRecordName(c.user), c.name) << c.user;
  }
}

TEST(RloginWindowFilter, TakesOutWindowMessagesWhereverTheyAreCut) {
  // Twelve bytes: two of 0xff, "ss", then four two-byte numbers, here 24 rows, 80 columns and two
  // zeros.
  const std::string message = "\xff\xffss\0\x18\0\x50\0\0\0\0"s;
  // Single and double 0xff bytes without "ss" behind them are data and have to pass. The literals
  // are split because d and e are hex digits and would otherwise be read as part of the escape.
  const std::string stream = "ab" + message +
                             "c\xff"
                             "d\xff\xff"
                             "e" +
                             message + message + "f";
  const std::string wanted =
      "abc\xff"
      "d\xff\xff"
      "ef";
  // Cuts at both ends are included, so one call gets an empty piece. What the first call holds
  // back as a possible message must come out of the second if it was none.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    RloginWindowFilter filter;
    std::string out = filter.Filter(stream.substr(0, cut));
    out += filter.Filter(stream.substr(cut));
    EXPECT_EQ(out, wanted) << cut;
  }
}

TEST(TerminalChoice, TodaysTerminalsGetUtf8AndBbsTerminalsCp437) {
  for (const char* type : {"xterm", "XTERM-256COLOR", "screen.xterm", "tmux-256color", "linux",
                           "vt100", "vt220", "putty", "rxvt-unicode"}) {
    EXPECT_TRUE(WantsUtf8(type, TerminalOverride::kNone)) << type;
  }
  // An empty type gets CP437, and near misses do too: vt102 is not vt100, and xterx only begins
  // like xterm.
  for (const char* type : {"ansi", "ansi-bbs", "pcansi", "syncterm", "cterm", "netrunner", "",
                           "vt102", "dumb", "xterx"}) {
    EXPECT_FALSE(WantsUtf8(type, TerminalOverride::kNone)) << type;
  }
  // An override wins over the type in both directions.
  EXPECT_FALSE(WantsUtf8("xterm", TerminalOverride::kCp437));
  EXPECT_TRUE(WantsUtf8("ansi", TerminalOverride::kUtf8));
}

}  // namespace
}  // namespace kerblo
