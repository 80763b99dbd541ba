// The rlogin handshake, the names of boards' callers and the terminal types
// that get UTF-8.
#include "server/rlogin.h"

#include <gtest/gtest.h>

#include <string>

#include "server/terminal_choice.h"

namespace kerblo {
namespace {

using namespace std::string_literals;

// Checks how a board's caller is taken in: the rlogin handshake is split into fields, the server
// user becomes a record name of the form name@tag, and the terminal type picks UTF-8 or code page
// 437. The steps are tested apart, on plain values and without a socket. A handshake object keeps
// its state between Feed calls, so the first test cuts one stream at each piece size from a single
// byte to the whole and wants the same fields.
TEST(RloginHandshake, ReadsTheFourFieldsInAnyPiecesAndKeepsWhatFollows) {
  // The s suffix keeps the zero bytes that divide the fields; a plain literal would end at the
  // first one. The stream has 31 bytes: 29 of handshake, then the keys Pq.
  const std::string bytes = "\0bbsuser\0[KB]rita\0ansi/38400\0Pq"s;
  for (std::size_t piece = 1; piece <= bytes.size(); ++piece) {
    RloginHandshake handshake;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      handshake.Feed(std::string_view(bytes).substr(at, piece));
    }
    ASSERT_EQ(handshake.Current(), RloginHandshake::State::kDone) << piece;
    EXPECT_EQ(handshake.ClientUser(), "bbsuser");
    EXPECT_EQ(handshake.ServerUser(), "[KB]rita");
    EXPECT_EQ(handshake.TerminalType(), "ansi");
    // In one-byte pieces P and q arrive after the handshake is done, and must still be kept here.
    EXPECT_EQ(handshake.Rest(), "Pq");
    // Its length: a reader that takes only that leaves the keys for the door.
    EXPECT_EQ(handshake.Taken(), bytes.size() - 2);
  }
}

TEST(RloginHandshake, RefusesWhatIsNoHandshake) {
  // The first byte must be zero, so a web request is refused without waiting for more.
  RloginHandshake no_zero;
  EXPECT_EQ(no_zero.Feed("GET / HTTP/1.0\r\n"), RloginHandshake::State::kRefused);
  // A field that never closes must not grow without end.
  RloginHandshake endless;
  EXPECT_EQ(endless.Feed("\0"s + std::string(RloginHandshake::kMaxBytes, 'A')),
            RloginHandshake::State::kRefused);
  // The third field lacks its closing zero: unfinished, not wrong.
  RloginHandshake cut;
  EXPECT_EQ(cut.Feed("\0a\0b\0ansi"s), RloginHandshake::State::kReading);
}

// A record name holds at most 30 characters, @ and tag included: with KB, 40 letters are cut to
// 27. A tag of 28 leaves room for one letter, a tag of 29 for none. The default tag stands in for
// a missing tag, but not for an empty [].
TEST(RloginRecordName, BoardCallersAlwaysKeepTheirTagAndTheRestAreRefused) {
  struct Case {
    std::string user;
    std::string default_tag;
    std::string name;  // empty: refused
  };
  for (const Case& c : std::initializer_list<Case>{
           {"[KB]rita", "", "rita@KB"},
           {"  [ KB ] rita ", "", "rita@KB"},
           {"Zelda Fitzgerald", "", ""},  // no tag: never a telnet player's name
           {"Zelda Fitzgerald", "BBS", "Zelda Fitzgerald@BBS"},
           {"[KB]rita", "BBS", "rita@KB"},
           {"[]Frank", "", ""},
           {"[]Frank", "BBS", ""},
           {"[KB]", "", ""},
           {"[KB]   ", "BBS", ""},
           {"[KB", "", ""},
           {"", "BBS", ""},
           {"[K@B]rita", "", ""},
           // Long names are cut in the name part: the tag always stays.
           {"[K]" + std::string(28, 'a'), "", std::string(28, 'a') + "@K"},
           {"[K]" + std::string(29, 'a'), "", std::string(28, 'a') + "@K"},
           {"[KB]" + std::string(40, 'a'), "", std::string(27, 'a') + "@KB"},
           {"[BOARDOFTHEWEST]averyveryverylongname", "", "averyveryverylo@BOARDOFTHEWEST"},
           {"[KB]rita" + std::string(23, ' ') + "xyz", "", "rita@KB"},  // blanks at the cut go
           {"[" + std::string(28, 'T') + "]a", "", "a@" + std::string(28, 'T')},
           {"[" + std::string(29, 'T') + "]a", "", ""},
           // Control bytes and escape sequences go, as in the telnet questions.
           {"\x01\x02\xff\xff\x1b", "BBS", ""},
           {"[KB]ri\x1b[2Jta\xff", "", "rita@KB"},
           {"[K\x1b[31mB]r\x1bOAita\x07", "", "rita@KB"},
           {"[KB]J\x9a"
            "rg",
            "", "J\x9arg@KB"}}) {  // CP437 letters stay
    const RloginName got = RloginRecordName(c.user, c.default_tag);
    EXPECT_EQ(got.name, c.name) << c.user;
    EXPECT_EQ(got.outcome.Ok(), !c.name.empty()) << c.user;
  }
}

TEST(RloginRecordName, TagsThatCannotBeABoardsAreFaulted) {
  EXPECT_EQ(RloginTagFault("KB"), "");
  EXPECT_EQ(RloginTagFault(std::string(28, 'T')), "");
  for (const std::string& tag :
       {""s, " KB"s, "K@B"s, "K]"s, "K\x1b"s, "K\x7f"s, std::string(29, 'T')}) {
    EXPECT_NE(RloginTagFault(tag), "") << tag;
  }
}

// An override beats the type. The vt102 case shows that a vt prefix is not enough for UTF-8.
TEST(TerminalChoice, TodaysTerminalsGetUtf8AndBbsTerminalsCp437) {
  for (const char* type : {"xterm", "XTERM-256COLOR", "screen.xterm", "tmux-256color", "linux",
                           "vt100", "vt220", "putty", "rxvt-unicode"}) {
    EXPECT_TRUE(WantsUtf8(type, TerminalOverride::kNone)) << type;
  }
  for (const char* type : {"ansi", "ansi-bbs", "pcansi", "syncterm", "cterm", "netrunner", "",
                           "vt102", "dumb", "xterx"}) {
    EXPECT_FALSE(WantsUtf8(type, TerminalOverride::kNone)) << type;
  }
  EXPECT_FALSE(WantsUtf8("xterm", TerminalOverride::kCp437));
  EXPECT_TRUE(WantsUtf8("ansi", TerminalOverride::kUtf8));
}

}  // namespace
}  // namespace kerblo
