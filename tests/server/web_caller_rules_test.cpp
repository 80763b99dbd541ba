// The web listener's rules without a connection: which origins may open a
// game, and how the page's UTF-8 keys become the door's code page 437.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/web_keys.h"
#include "server/web_origin.h"
#include "server/web_request.h"

namespace kerblo {
namespace {

using namespace std::string_literals;

// Checks the decisions the web listener takes on plain text: where a request's head ends, which
// address a forwarded request came from, whether a page's origin may open a game, and which code
// page 437 bytes its keys become. Most of these are pure functions tested with tables of input and
// answer. The key decoder is the exception: it keeps an unfinished character from one Feed to the
// next, so its tests take care over which calls share a decoder.
TEST(WebRequest, TheHeadEndsAtItsBlankLine) {
  // The answer counts the blank line: 16 bytes of request line, 9 of Host and 2 for the empty line
  // make 27, where rest begins. Bare line feeds are accepted too, and a head without its blank
  // line has no end yet.
  EXPECT_EQ(RequestHeadEnd("GET / HTTP/1.1\r\nHost: a\r\n\r\nrest"), 27u);
  EXPECT_EQ(RequestHeadEnd("GET / HTTP/1.1\nHost: a\n\n"), 24u);
  EXPECT_EQ(RequestHeadEnd("GET / HTTP/1.1\r\nHost: a\r\n"), std::nullopt);
  EXPECT_TRUE(HeadersTooLargeAnswer().starts_with("HTTP/1.1 431 "));
}

// A proxy adds the address it saw at the end of the list, so earlier entries are only what it was
// told. With several such headers the last one counts. If the last entry is no address, there is
// no caller: the search does not fall back to the entry before it.
TEST(WebRequest, TheLastHopOfXForwardedForNamesTheCaller) {
  struct Case {
    std::string headers;
    std::string caller;  // empty: none
  };
  for (const Case& c : std::vector<Case>{
           {"X-Forwarded-For: 198.51.100.7\r\n", "198.51.100.7"},
           {"x-forwarded-for:203.0.113.1, 198.51.100.8 \r\n", "198.51.100.8"},
           {"X-Forwarded-For: 10.0.0.1\r\nX-Forwarded-For: 2001:db8::5\r\n", "2001:db8::5"},
           {"X-Forwarded-For: [2001:db8::6]\r\n", "2001:db8::6"},
           {"X-Forwarded-For: 198.51.100.7, unknown\r\n", ""},
           {"X-Forwarded-For: \r\n", ""},
           {"X-Forwarded-Forx: 198.51.100.7\r\n", ""},
           {"Cookie: X-Forwarded-For: 198.51.100.7\r\n", ""},
           {"", ""}}) {
    const std::string head = "GET /play HTTP/1.1\r\nHost: a\r\n" + c.headers + "\r\n";
    const std::optional<PeerAddress> got = ForwardedFor(head);
    EXPECT_EQ(got ? got->Text() : "", c.caller) << c.headers;
  }
}

// A missing port is filled in from the scheme, 443 for https and 80 for http, and a single closing
// slash is dropped. With that, two spellings of one origin become equal strings. A longer path, a
// user name, port 0 or a port above 65535 makes the text no origin.
TEST(WebOrigin, NormalFormHasSchemeHostAndPortInLowerCase) {
  struct Case {
    std::string text;
    std::optional<std::string> normal;
  };
  for (const Case& c : std::vector<Case>{
           {"https://games.example.org", "https://games.example.org:443"},
           {"HTTP://Games.Example.ORG:8080/", "http://games.example.org:8080"},
           {"http://[::1]:2380", "http://[::1]:2380"},
           {"http://127.0.0.1", "http://127.0.0.1:80"},
           {"games.example.org", std::nullopt},
           {"ftp://games.example.org", std::nullopt},
           {"https://games.example.org/play", std::nullopt},
           {"https://user@games.example.org", std::nullopt},
           {"https://games.example.org:0", std::nullopt},
           {"https://games.example.org:99999", std::nullopt},
           {"null", std::nullopt},
           {"", std::nullopt},
       }) {
    EXPECT_EQ(NormalOrigin(c.text), c.normal) << c.text;
  }
}

TEST(WebOrigin, TheSameHostAndPortAsHostOrAnAllowedOneIsAccepted) {
  // The list must already be in normal form, port included. An origin passes by being on it or by
  // matching the request's Host; a Host without a port gets the default one of the origin's
  // scheme.
  const std::vector<std::string> allowed = {"https://games.example.org:443"};
  struct Case {
    std::string origin;
    std::string host;
    bool accepted;
  };
  for (const Case& c : std::vector<Case>{
           {"http://127.0.0.1:2380", "127.0.0.1:2380", true},
           {"http://LOCALHOST:2380", "localhost:2380", true},
           {"http://[::1]:2380", "[::1]:2380", true},
           {"http://games.example.org", "games.example.org", true},  // both on port 80
           {"https://games.example.org", "127.0.0.1:2380", true},    // allowed, any Host
           {"http://127.0.0.1:2381", "127.0.0.1:2380", false},       // another port
           {"http://127.0.0.2:2380", "127.0.0.1:2380", false},       // another host
           {"https://games.example.org:8443", "127.0.0.1:2380", false},
           {"http://games.example.org", "127.0.0.1:2380", false},  // http is not the allowed https
           {"http://evil.example", "evil.example:80", true},       // its own page, its own host
           {"http://evil.example", "127.0.0.1:2380", false},
           {"null", "127.0.0.1:2380", false},
           {"", "127.0.0.1:2380", false},
           {"http://127.0.0.1:2380", "", false},
           {"http://127.0.0.1:2380", "127.0.0.1:2380/x", false},
       }) {
    EXPECT_EQ(OriginAllowed(c.origin, c.host, allowed), c.accepted)
        << c.origin << " with Host " << c.host;
  }
}

TEST(Utf8KeyDecoder, KeysBecomeCp437AndCharactersItLacksAreDroppedWhole) {
  struct Case {
    std::string utf8;
    std::string cp437;
  };
  // Some literals are split because a hex escape takes in all the hex digits that follow: \x82
  // joined to the letter c would be read as one escape. In those cases the letter shows that a
  // broken sequence does not swallow the good byte after it.
  for (const Case& c : std::vector<Case>{
           {"abc\r", "abc\r"},
           {"\x1b[A\x7f\b", "\x1b[A\x7f\b"},  // an arrow key, DEL and backspace as they are
           {"é", "\x82"},
           {"Ä½ß", "\x8e\xab\xe1"},
           {"░▒▓█", "\xb0\xb1\xb2\xdb"},
           {"€a", "a"},  // no euro sign in code page 437
           {"😀b", "b"},  // four bytes, dropped together
           {"\xe2\x82"
            "c",
            "c"},  // a character cut short
           {"\x80\xbf"
            "d",
            "d"},  // stray continuation bytes
           {"\xc0\xaf"
            "e",
            "e"},  // an overlong '/'
           {"\xff"
            "f",
            "f"},
       }) {
    // A new decoder for each case, since bytes held back by one would spoil the next.
    Utf8KeyDecoder decoder;
    EXPECT_EQ(decoder.Feed(c.utf8), c.cp437) << c.utf8;
  }
}

// The two bytes of é arrive in separate calls: the first returns nothing, the second completes
// 0x82. The block has three bytes and is cut after two, so more than one byte must be held over.
TEST(Utf8KeyDecoder, ACharacterCutBetweenMessagesIsJoined) {
  Utf8KeyDecoder decoder;
  const std::string e_acute = "é";
  EXPECT_EQ(decoder.Feed(e_acute.substr(0, 1)), "");
  EXPECT_EQ(decoder.Feed(e_acute.substr(1) + "x"), "\x82x");
  const std::string block = "█";
  EXPECT_EQ(decoder.Feed(block.substr(0, 2)), "");
  EXPECT_EQ(decoder.Feed(block.substr(2)), "\xdb");
}

}  // namespace
}  // namespace kerblo
