// The built kerblo-server's web listener with a real browser: headless
// Chromium opens the page, and a player claims a name, views the rankings,
// plays at the table with the graphic hand and quits, the page's terminal read
// back from xterm.js and set against what the door sent; the page's origin
// guarding the WebSocket; and a closed page ending its door.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/browser_page.h"
#include "support/dialogue.h"
#include "support/door_texts.h"
#include "support/game_directory.h"
#include "support/record_fixture.h"
#include "support/server_run.h"
#include "support/vterm_screen.h"
#include "terminal/ansi.h"
#include "terminal/cp437.h"

namespace kerblo::testing {
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

constexpr int kNovice = 4;
const std::vector<std::string> kWebArgs = {"--web", "127.0.0.1:0"};

std::string PageUrl(const ServerRun& server) {
  return "http://127.0.0.1:" + std::to_string(server.WebPort()) + "/";
}

const PlayerRecord* FindRecord(const std::vector<PlayerRecord>& records, const std::string& name) {
  for (const PlayerRecord& record : records) {
    if (record.UserName == name) return &record;
  }
  return nullptr;
}

// The page's terminal shows what the door's bytes that came over the
// WebSocket show on a UTF-8 terminal (given a moment to draw them).
::testing::AssertionResult DrawsWhatCame(BrowserPage& page) {
  const auto deadline = Clock::now() + seconds(2);
  for (;;) {
    VtermScreen drawn;
    drawn.FeedUtf8(page.Received());
    const std::string expected = TrimScreen(drawn.Text());
    const std::string shown = TrimScreen(page.Screen());
    if (expected == shown) return ::testing::AssertionSuccess();
    if (Clock::now() >= deadline) {
      return ::testing::AssertionFailure() << "the page shows:\n"
                                           << shown << "\nthe door sent:\n"
                                           << expected;
    }
    std::this_thread::sleep_for(milliseconds(50));
  }
}

// A new player's name and password, answered in the page, to the main menu.
::testing::AssertionResult ClaimName(BrowserPage& page, const std::string& name,
                                     const std::string& password) {
  for (const auto& [question, keys] : std::vector<std::pair<std::string, std::string>>{
           {"Enter your name: ", name + "\r"},
           {"(Yes/No)", "y"},
           {"Choose a password: ", password + "\r"},
           {"Type the password again: ", password + "\r"}}) {
    if (auto r = page.Answer(question, keys); !r) return r;
  }
  return page.WaitFor(kMainMenuPrompt);
}

// From the main menu, just shown, to the first question of a novice game
// with the graphic hand.
::testing::AssertionResult ToTheTable(BrowserPage& page) {
  if (!page.Type("p")) return ::testing::AssertionFailure() << "could not type";
  for (const auto& [question, keys] : std::vector<std::pair<std::string, std::string>>{
           {"Your choice? ", "4"}, {"(Yes/No)", "y"}, {"[Pause]", " "}}) {
    if (auto r = page.Answer(question, keys); !r) return r;
  }
  return page.WaitFor("What do you do? [?=Help] ");
}

// Waits until the log holds text count times.
::testing::AssertionResult WaitForEnds(ServerRun& server, const std::string& text, int count) {
  const auto deadline = Clock::now() + seconds(10);
  for (;;) {
    const std::string log = server.Log();
    int found = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
      ++found;
    }
    if (found >= count) return ::testing::AssertionSuccess();
    if (Clock::now() >= deadline) {
      return ::testing::AssertionFailure() << "\"" << text << "\" logged " << found << " times";
    }
    (void)server.WaitForLog("\n", milliseconds(50));
  }
}

// What the door sent the telnet caller (code page 437) as a UTF-8 terminal
// shows it: translated to UTF-8, each clear screen homing the cursor as it
// does on a PC's terminal.
std::string TelnetScreenInUtf8(const SocketCaller& caller) {
  VtermScreen screen;
  screen.FeedUtf8(ansi::HomeAfterClears(Cp437ToUtf8(caller.Data())));
  return TrimScreen(screen.Text());
}

// The server is serving the web and the browser has its page open.
::testing::AssertionResult PageOpen(ServerRun& server, BrowserPage& page) {
  if (!server.Ok() || server.WebPort() == 0) {
    return ::testing::AssertionFailure() << "no web listener:\n" << server.Log();
  }
  if (!page.Ok() || !page.Open(PageUrl(server))) {
    return ::testing::AssertionFailure() << "the page did not open";
  }
  return ::testing::AssertionSuccess();
}

std::string WithoutNode(const std::string& screen) {
  return std::regex_replace(screen, std::regex("on Node [0-9]+"), "on Node N");
}

TEST(ProgramWeb, NewPlayerClaimsANameViewsRankingsPlaysWithTheGraphicHandAndQuits) {
  GameDirectory dir;
  ServerRun server(dir, kWebArgs);
  BrowserPage page;
  ASSERT_TRUE(PageOpen(server, page));
  ASSERT_TRUE(ClaimName(page, "web walter", "walter-pass"));

  // The page: the game's title, 80 x 25 cells filling the window on one side,
  // its own font loaded, and nothing from another host.
  EXPECT_EQ(page.Eval("document.title"), "\"Championship Kerblo\"");
  EXPECT_EQ(page.Eval("[kerbloTerminal.cols, kerbloTerminal.rows]"), "[80,25]");
  EXPECT_EQ(page.Eval("(() => { const r = kerbloTerminal.element.querySelector('.xterm-screen')"
                      ".getBoundingClientRect(); return r.width <= innerWidth && r.height <= "
                      "innerHeight && (r.width > 0.9 * innerWidth || r.height > 0.9 * "
                      "innerHeight); })()"),
            "true");
  EXPECT_EQ(page.Eval("document.fonts.check('16px \"Kerblo Mono\"')"), "true");
  EXPECT_EQ(page.Eval("performance.getEntriesByType('resource').filter(e => "
                      "!e.name.startsWith(location.origin)).map(e => e.name)"),
            "[]");

  EXPECT_TRUE(DrawsWhatCame(page));
  EXPECT_NE(page.Screen().find("Welcome Web Walter to Championship KERBLO!"), std::string::npos);

  ASSERT_TRUE(page.Type("v"));
  ASSERT_TRUE(page.Answer("View wich rankings? ", "4"));
  ASSERT_TRUE(page.WaitFor("[Pause]"));
  EXPECT_TRUE(DrawsWhatCame(page));
  EXPECT_NE(page.Screen().find("[View Rankings]"), std::string::npos) << page.Screen();
  ASSERT_TRUE(page.Type(" "));
  ASSERT_TRUE(page.WaitFor(kMainMenuPrompt));

  ASSERT_TRUE(ToTheTable(page));
  EXPECT_TRUE(DrawsWhatCame(page));
  // The graphic hand: cards drawn with the block characters.
  EXPECT_NE(page.Screen().find("▐███████████▌"), std::string::npos) << page.Screen();
  std::filesystem::create_directories(KERBLO_BINARY_DIR "/test-screens");
  EXPECT_TRUE(page.Screenshot(KERBLO_BINARY_DIR "/test-screens/web-table.png"));
  // The cards' blocks meet: inside every run of neighbouring block cells of one
  // colour, each pixel of the screenshot is that colour.
  const std::string seams = page.Command("seams").value_or("");
  std::smatch found;
  ASSERT_TRUE(
      std::regex_search(seams, found, std::regex(R"("runs":(\d+),"pixels":(\d+),"off":(\d+))")))
      << seams;
  EXPECT_GT(std::stoi(found[1]), 10) << seams;
  EXPECT_EQ(found[3], "0") << seams;

  ASSERT_TRUE(page.Type("q"));
  ASSERT_TRUE(page.Answer("(Yes/No)", "y"));
  ASSERT_TRUE(page.Answer("[Pause]", " "));
  ASSERT_TRUE(page.Answer(kMainMenuPrompt, "q"));
  ASSERT_TRUE(server.WaitForLog("Web Walter ended: door exit code 0")) << server.Log();
  const auto deadline = Clock::now() + seconds(5);
  while (!page.ShowsEnded() && Clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_TRUE(page.ShowsEnded()) << "the page does not say that the connection ended";
  EXPECT_EQ(page.Socket(), "closed");

  const std::vector<PlayerRecord> stored = ReadRecordFile(dir.File("KERBLO.DAT"));
  const PlayerRecord* walter = FindRecord(stored, "Web Walter");
  ASSERT_NE(walter, nullptr);
  EXPECT_EQ(walter->Stats[kNovice].Games, 1);
  EXPECT_NE(dir.Get("KERBLO.PWD").find("Web Walter"), std::string::npos);
}

TEST(ProgramWeb, TheDoorShowsTheWebPlayerWhatItShowsATelnetCallerAndTheConnectionComesAgain) {
  GameDirectory dir;
  ServerRun server(dir, kWebArgs);
  BrowserPage page;
  ASSERT_TRUE(PageOpen(server, page));
  ASSERT_TRUE(ClaimName(page, "tess", "tess-pass"));
  ASSERT_TRUE(page.Type("q"));
  ASSERT_TRUE(server.WaitForLog("Tess ended: door exit code 0")) << server.Log();

  // The same player by telnet (a code page 437 terminal), to the rankings.
  const auto caller = TelnetCaller(server.TelnetPort());
  ASSERT_NE(caller, nullptr);
  Dialogue talk(*caller);
  ASSERT_TRUE(talk.Answer("Enter your name: ", "tess\r"));
  ASSERT_TRUE(talk.Answer("(Yes/No)", "y"));
  ASSERT_TRUE(talk.Answer("Enter your password: ", "tess-pass\r"));
  ASSERT_TRUE(talk.WaitFor(kMainMenuPrompt, seconds(15)));
  const std::string telnet_menu = WithoutNode(TelnetScreenInUtf8(*caller));
  ASSERT_TRUE(talk.Answer(kMainMenuPrompt, "v"));
  ASSERT_TRUE(talk.Answer("View wich rankings? ", "4"));
  ASSERT_TRUE(talk.WaitFor("[Pause]"));
  const std::string telnet_rankings = TelnetScreenInUtf8(*caller);
  ASSERT_TRUE(talk.Answer("[Pause]", " "));
  ASSERT_TRUE(talk.Answer(kMainMenuPrompt, "q"));
  ASSERT_TRUE(WaitForEnds(server, "Tess ended: door exit code 0", 2)) << server.Log();

  // Again in the page, by its button, which a password now guards.
  EXPECT_TRUE(page.ShowsEnded());
  EXPECT_EQ(page.Eval("document.getElementById('again').click(), true"), "true");
  ASSERT_TRUE(page.Answer("Enter your name: ", "tess\r"));
  ASSERT_TRUE(page.Answer("(Yes/No)", "y"));
  ASSERT_TRUE(page.Answer("Enter your password: ", "tess-pass\r"));
  ASSERT_TRUE(page.WaitFor(kMainMenuPrompt));
  EXPECT_EQ(WithoutNode(TrimScreen(page.Screen())), telnet_menu);
  ASSERT_TRUE(page.Type("v"));
  ASSERT_TRUE(page.Answer("View wich rankings? ", "4"));
  ASSERT_TRUE(page.WaitFor("[Pause]"));
  EXPECT_EQ(TrimScreen(page.Screen()), telnet_rankings);
  ASSERT_TRUE(page.Type(" "));
  ASSERT_TRUE(page.Answer(kMainMenuPrompt, "q"));

  // The door's colours as a PC shows them, and blinking text blinks: after
  // the door has gone, the page's terminal is written to directly.
  ASSERT_TRUE(WaitForEnds(server, "Tess ended: door exit code 0", 3)) << server.Log();
  const std::string cover = page.Eval(
      "new Promise(done => kerbloTerminal.write('\\x1b[2J\\x1b[H\\x1b[0;5;31;44mBLINK\\x1b[0m', "
      "() => setTimeout(() => { const c = document.querySelectorAll('#blink div'); "
      "done([c.length, c.length ? c[0].style.background : '', "
      "getComputedStyle(document.getElementById('blink')).animationName]); }, 200)))");
  EXPECT_EQ(cover, "[1,\"rgb(0, 0, 170)\",\"kerblo-blink\"]");
}

// A WebSocket handshake at /play with origin (none when empty) and host; what
// the server answered first.
std::string Handshake(int port, const std::string& origin, const std::string& host, int& fd_out) {
  const int fd = ConnectLoopback(port);
  if (fd < 0) return "no connection";
  std::string request = "GET /play HTTP/1.1\r\nHost: " + host +
                        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                        "Sec-WebSocket-Version: 13\r\n";
  if (!origin.empty()) request += "Origin: " + origin + "\r\n";
  request += "\r\n";
  if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
    close(fd);
    return "not sent";
  }
  timeval limit{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  char buffer[512];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  fd_out = fd;
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

// Sends request on a new connection to port and reads the start of the
// answer; the connection is left open in fd_out (-1 when none).
std::string Exchange(int port, const std::string& request, int& fd_out) {
  fd_out = ConnectLoopback(port);
  if (fd_out < 0) return "no connection";
  if (write(fd_out, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
    return "not sent";
  }
  timeval limit{5, 0};
  setsockopt(fd_out, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  char buffer[512];
  const ssize_t got = read(fd_out, buffer, sizeof buffer);
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

std::string GameRequest(const std::string& host, const std::string& more_headers) {
  return "GET /play HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
         more_headers + "\r\n";
}

TEST(ProgramWeb, RequestHeadersUpTo16KiBAreServedAndLargerOnesAnswered431) {
  GameDirectory dir;
  ServerRun server(dir, kWebArgs);
  ASSERT_TRUE(server.Ok() && server.WebPort() > 0) << server.Log();
  const std::string own = "127.0.0.1:" + std::to_string(server.WebPort());
  // Four cookies of 1,000 bytes, then as many as fit in 16 KiB, then more.
  for (const std::size_t cookies : {4u, 15u, 17u}) {
    std::string headers;
    for (std::size_t i = 0; i < cookies; ++i) {
      headers += "Cookie: c" + std::to_string(i) + "=" + std::string(960, 'v') + "\r\n";
    }
    const std::string page = "GET / HTTP/1.1\r\nHost: " + own + "\r\n" + headers + "\r\n";
    int fd = -1;
    const std::string answer = Exchange(server.WebPort(), page, fd);
    if (page.size() <= 16384) {
      EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << page.size() << ": " << answer;
    } else {
      EXPECT_EQ(answer.rfind("HTTP/1.1 431 Request Header Fields Too Large", 0), 0u)
          << page.size() << ": " << answer;
    }
    if (fd >= 0) close(fd);
    const std::string game = GameRequest(own, headers);
    const std::string upgraded = Exchange(server.WebPort(), game, fd);
    EXPECT_EQ(upgraded.rfind(game.size() <= 16384 ? "HTTP/1.1 101" : "HTTP/1.1 431", 0), 0u)
        << game.size() << ": " << upgraded;
    if (fd >= 0) close(fd);
  }
  EXPECT_TRUE(server.WaitForLog("request headers over 16 KiB: answered 431"));
}

TEST(ProgramWeb, ABrowserWithFourLargeCookiesOfTheSiteStillGetsThePageAndPlays) {
  GameDirectory dir;
  ServerRun server(dir, kWebArgs);
  BrowserPage page;
  ASSERT_TRUE(PageOpen(server, page));
  EXPECT_EQ(page.Eval("for (let i = 0; i < 4; ++i) document.cookie = 'c' + i + '=' + "
                      "'v'.repeat(1000) + '; path=/'; document.cookie.length"),
            "4018");
  // Every request now carries 4 KB of cookies: the page and its WebSocket.
  ASSERT_TRUE(page.Open(PageUrl(server)));
  EXPECT_EQ(page.Eval("document.title"), "\"Championship Kerblo\"");
  EXPECT_TRUE(ClaimName(page, "cookie carl", "carl-pass")) << server.Log();
}

TEST(ProgramWeb, ATrustedProxysForwardedCallerIsLoggedAndLimitedAsItself) {
  for (const bool trusted : {true, false}) {
    GameDirectory dir;
    std::vector<std::string> args = kWebArgs;
    args.insert(args.end(), {"--per-address", "1"});
    if (trusted) args.insert(args.end(), {"--web-trusted-proxy", "127.0.0.0/8"});
    ServerRun server(dir, args);
    ASSERT_TRUE(server.Ok() && server.WebPort() > 0) << server.Log();
    const std::string own = "127.0.0.1:" + std::to_string(server.WebPort());
    int first = -1;
    ASSERT_EQ(
        Exchange(server.WebPort(), GameRequest(own, "X-Forwarded-For: 198.51.100.7\r\n"), first)
            .rfind("HTTP/1.1 101", 0),
        0u);
    // The same caller again: over its limit of one. Another caller: served.
    int again = -1;
    const std::string refused =
        Exchange(server.WebPort(), GameRequest(own, "X-Forwarded-For: 198.51.100.7\r\n"), again);
    EXPECT_EQ(refused.find("101"), std::string::npos) << refused;
    int other = -1;
    const std::string served =
        Exchange(server.WebPort(),
                 GameRequest(own, "X-Forwarded-For: 203.0.113.1, 198.51.100.8\r\n"), other);
    if (trusted) {
      EXPECT_EQ(served.rfind("HTTP/1.1 101", 0), 0u) << served;
      EXPECT_TRUE(server.WaitForLog("127.0.0.1 node 1 forwards 198.51.100.7"));
      EXPECT_TRUE(server.WaitForLog("198.51.100.7 refused: 1 connections from this address"));
      EXPECT_TRUE(server.WaitForLog("forwards 198.51.100.8"));
    } else {
      // Without the trust, the header is the caller's own word: every caller is the proxy.
      EXPECT_EQ(served.find("101"), std::string::npos) << served;
      EXPECT_TRUE(server.WaitForLog("127.0.0.1 refused: 1 connections from this address"));
      EXPECT_EQ(server.Log().find("forwards"), std::string::npos) << server.Log();
    }
    for (const int fd : {first, again, other}) {
      if (fd >= 0) close(fd);
    }
  }
}

TEST(ProgramWeb, OnlyThePagesOwnOriginOrAnAllowedOneMayOpenAGame) {
  GameDirectory dir;
  std::vector<std::string> args = kWebArgs;
  args.insert(args.end(), {"--web-origin", "https://games.example.org"});
  ServerRun server(dir, args);
  ASSERT_TRUE(server.Ok() && server.WebPort() > 0) << server.Log();
  const int port = server.WebPort();
  const std::string own = "127.0.0.1:" + std::to_string(port);
  struct Case {
    std::string origin;
    std::string host;
    bool accepted;
  };
  for (const Case& c : std::vector<Case>{
           {"http://" + own, own, true},
           {"https://games.example.org", "games.example.org", true},  // behind a TLS proxy
           {"http://evil.example", own, false},
           {"http://127.0.0.1:1", own, false},  // another port of the same host
           {"https://games.example.org.evil.example", own, false},
           {"null", own, false},
           {"", own, false},  // no Origin at all
       }) {
    int fd = -1;
    const std::string answer = Handshake(port, c.origin, c.host, fd);
    EXPECT_EQ(answer.rfind("HTTP/1.1 101", 0) == 0, c.accepted) << c.origin << ": " << answer;
    // A refusal is answered, not just dropped, so that a proxy passes it on.
    if (!c.accepted) {
      EXPECT_NE(answer.find(" 403 Forbidden"), std::string::npos) << answer;
    }
    if (fd >= 0) close(fd);
  }
  EXPECT_TRUE(server.WaitForLog("WebSocket refused: origin \"http://evil.example\""));

  // In the browser: a page of another origin (a data: page's is "null") cannot open one.
  BrowserPage page;
  ASSERT_TRUE(page.Ok());
  ASSERT_TRUE(page.Open("data:text/html,<title>elsewhere</title>"));
  EXPECT_EQ(page.Eval("new Promise(done => { const w = new WebSocket('ws://" + own +
                      "/play'); w.onopen = () => done('open'); w.onclose = () => "
                      "done('refused'); })"),
            "\"refused\"");
  EXPECT_TRUE(server.WaitForLog("WebSocket refused: origin \"null\""));
  EXPECT_EQ(server.Log().find(" at the door"), std::string::npos) << server.Log();
}

// What came after the handshake's answer until the connection ended (or 5 s
// went by with nothing): the server's frames, and whether the end came.
struct ServerFrames {
  std::vector<std::pair<int, std::string>> frames;  // opcode, payload
  bool ended = false;
};

ServerFrames ReadToTheEnd(int fd, const std::string& answer) {
  std::string bytes = answer.substr(std::min(answer.size(), answer.find("\r\n\r\n") + 4));
  ServerFrames read;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) {
      read.ended = got == 0;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  // The server's frames are not masked; their lengths are 7, 16 or 64 bits.
  std::size_t at = 0;
  while (bytes.size() - at >= 2) {
    const int opcode = static_cast<unsigned char>(bytes[at]) & 0x0f;
    std::uint64_t length = static_cast<unsigned char>(bytes[at + 1]) & 0x7f;
    std::size_t header = 2;
    const std::size_t extended = length == 126 ? 2 : (length == 127 ? 8 : 0);
    if (bytes.size() - at < header + extended) break;
    if (extended > 0) {
      length = 0;
      for (std::size_t i = 0; i < extended; ++i) {
        length = length << 8U | static_cast<unsigned char>(bytes[at + 2 + i]);
      }
    }
    header += extended;
    if (bytes.size() - at - header < length) break;
    read.frames.emplace_back(opcode, bytes.substr(at + header, length));
    at += header + length;
  }
  return read;
}

// The status of the close frame the server sent, -1 without one.
int CloseStatus(const ServerFrames& read) {
  for (const auto& [opcode, payload] : read.frames) {
    if (opcode == 8 && payload.size() >= 2) {
      return static_cast<unsigned char>(payload[0]) << 8 | static_cast<unsigned char>(payload[1]);
    }
  }
  return -1;
}

std::string MaskedFrame(const std::string& payload) {
  std::string frame = "\x82"s;
  if (payload.size() < 126) {
    frame += static_cast<char>(0x80 | payload.size());
  } else if (payload.size() < 65536) {
    frame += "\xfe"s + static_cast<char>(payload.size() >> 8) + static_cast<char>(payload.size());
  } else {
    frame += "\xff"s;
    for (int shift = 56; shift >= 0; shift -= 8) {
      frame += static_cast<char>((std::uint64_t{payload.size()} >> shift) & 0xff);
    }
  }
  return frame + "\0\0\0\0"s + payload;  // a key of zeros leaves the payload as it is
}

TEST(ProgramWeb, ABrokenFrameIsAnsweredWithItsCloseStatusAndTheConnectionEndsAtOnce) {
  GameDirectory dir;
  ServerRun server(dir, kWebArgs);
  ASSERT_TRUE(server.Ok() && server.WebPort() > 0) << server.Log();
  const std::string own = "127.0.0.1:" + std::to_string(server.WebPort());
  struct Case {
    std::string what;
    std::string bytes;
    int status;
    std::string logged;
  };
  for (const Case& c : std::vector<Case>{
           {"not masked", "\x82\x05hello"s, 1002, "web frame not masked"},
           {"a close frame, not masked", "\x88\x02\x03\xe8"s, 1002, "web frame not masked"},
           // A header alone that declares 2^62 bytes: closed without waiting for them.
           {"2^62 declared", "\x82\xff\x40\0\0\0\0\0\0\0\x11\x22\x33\x44"s, 1009,
            "web frame of 4611686018427387904 bytes declared"},
           {"65537 declared, 1000 sent",
            "\x82\xff"s + "\0\0\0\0\0\x01\x00\x01"s + "\x11\x22\x33\x44"s + std::string(1000, 'a'),
            1009, "web frame of 65537 bytes declared"},
       }) {
    int fd = -1;
    const std::string answer = Handshake(server.WebPort(), "http://" + own, own, fd);
    ASSERT_EQ(answer.rfind("HTTP/1.1 101", 0), 0u) << c.what << ": " << answer;
    ASSERT_EQ(write(fd, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
    const ServerFrames read = ReadToTheEnd(fd, answer);
    EXPECT_EQ(CloseStatus(read), c.status) << c.what;
    EXPECT_TRUE(read.ended) << c.what << ": the connection was still open after 5 s";
    EXPECT_TRUE(server.WaitForLog("ended: left before the door: " + c.logged)) << server.Log();
    close(fd);
  }
}

TEST(ProgramWeb, AFrameOfExactly64KiBPassesAndTheFramesAfterItAreStillWatched) {
  GameDirectory dir;
  ServerRun server(dir, kWebArgs);
  ASSERT_TRUE(server.Ok() && server.WebPort() > 0) << server.Log();
  const std::string own = "127.0.0.1:" + std::to_string(server.WebPort());
  int fd = -1;
  const std::string answer = Handshake(server.WebPort(), "http://" + own, own, fd);
  ASSERT_EQ(answer.rfind("HTTP/1.1 101", 0), 0u) << answer;
  // Split so that the header and the payload come in pieces.
  const std::string frame = MaskedFrame(std::string(std::size_t{64} * 1024, 'a'));
  for (std::size_t at = 0; at < frame.size(); at += 7001) {
    const std::string piece = frame.substr(at, 7001);
    ASSERT_EQ(write(fd, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
  }
  // The connection lives on: the next frame, not masked, is the one refused.
  const std::string unmasked = "\x82\x01z"s;
  ASSERT_EQ(write(fd, unmasked.data(), unmasked.size()), 3);
  const ServerFrames read = ReadToTheEnd(fd, answer);
  EXPECT_EQ(CloseStatus(read), 1002);
  EXPECT_TRUE(read.ended);
  EXPECT_TRUE(server.WaitForLog("ended: left before the door: web frame not masked"))
      << server.Log();
  EXPECT_EQ(server.Log().find("bytes declared"), std::string::npos) << server.Log();
  close(fd);
}

TEST(ProgramWeb, ClosingThePageEndsTheDoorWithinASecondWithTheGameInPlayRecorded) {
  GameDirectory dir;
  ServerRun server(dir, kWebArgs);
  BrowserPage page;
  ASSERT_TRUE(PageOpen(server, page));
  ASSERT_TRUE(ClaimName(page, "cleo", "cleo-pass"));
  ASSERT_TRUE(ToTheTable(page));
  const auto closed = Clock::now();
  ASSERT_TRUE(page.Close());
  ASSERT_TRUE(server.WaitForLog("Cleo ended: door exit code 0", seconds(5))) << server.Log();
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - closed);
  EXPECT_LT(took.count(), 1000) << "the door took " << took.count() << " ms to end";
  const std::vector<PlayerRecord> stored = ReadRecordFile(dir.File("KERBLO.DAT"));
  const PlayerRecord* cleo = FindRecord(stored, "Cleo");
  ASSERT_NE(cleo, nullptr);
  EXPECT_EQ(cleo->Stats[kNovice].Games, 1);
}

// A web visit sent a hang-up, an interrupt or a stop passes it on: the door
// leaves as after a hang-up, with the game in play recorded.
TEST(ProgramWeb, ASignalThatEndsAVisitEndsItsDoorWithTheGameInPlayRecorded) {
  GameDirectory dir;
  ServerRun server(dir, kWebArgs);
  struct Case {
    int signal_number;
    std::string name;
    std::string password;
  };
  for (const Case& c : {Case{SIGHUP, "hal", "hal-pass"}, Case{SIGINT, "ida", "ida-pass"}}) {
    SCOPED_TRACE(c.name);
    BrowserPage page;
    ASSERT_TRUE(PageOpen(server, page));
    ASSERT_TRUE(ClaimName(page, c.name, c.password));
    ASSERT_TRUE(ToTheTable(page));
    const std::vector<pid_t> visits = server.VisitsAtTheDoor();
    ASSERT_EQ(visits.size(), 1u);
    ASSERT_EQ(kill(visits.front(), c.signal_number), 0);
    std::string shown = c.name;
    shown[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[0])));
    ASSERT_TRUE(server.WaitForLog(shown + " ended: door exit code 0")) << server.Log();
    const std::vector<PlayerRecord> stored = ReadRecordFile(dir.File("KERBLO.DAT"));
    const PlayerRecord* player = FindRecord(stored, shown);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->Stats[kNovice].Games, 1);
  }
}

// A command's standard output and error together, for the TLS checks.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[4096];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
    out.append(chunk, got);
  pclose(pipe);
  return out;
}

// A self-signed certificate for 127.0.0.1 and its key, named subject, in dir.
bool MakeCertificate(const GameDirectory& dir, const std::string& subject) {
  const std::string made = Output(
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
      " -subj /CN=" +
      subject + " -addext subjectAltName=IP:127.0.0.1 -keyout " + dir.File("key.pem") + " -out " +
      dir.File("cert.pem"));
  return std::filesystem::exists(dir.File("cert.pem")) &&
         std::filesystem::exists(dir.File("key.pem"));
}

// What a TLS handshake of the given version (-tls1, -tls1_2) with the web
// listener comes to, as openssl s_client tells it.
std::string Handshake(const ServerRun& server, const std::string& version) {
  return Output("openssl s_client -connect 127.0.0.1:" + std::to_string(server.WebPort()) + " " +
                version + " -cipher DEFAULT@SECLEVEL=0 </dev/null");
}

TEST(ProgramWeb, OverTlsThePageAndItsGameAreHttpsAndWssAndARenewedCertificateIsServedAfterSighup) {
  if (Output("command -v openssl").empty()) GTEST_SKIP() << "no openssl to make a certificate";
  GameDirectory dir;
  ASSERT_TRUE(MakeCertificate(dir, "first-certificate"));
  ServerRun server(dir, {"--web", "127.0.0.1:0", "--web-tls-cert", dir.File("cert.pem"),
                         "--web-tls-key", dir.File("key.pem")});
  ASSERT_GT(server.WebPort(), 0) << server.Log();
  BrowserPage page;
  ASSERT_TRUE(page.Ok());
  ASSERT_TRUE(page.Open("https://127.0.0.1:" + std::to_string(server.WebPort()) + "/"));
  ASSERT_TRUE(ClaimName(page, "tilly tls", "tilly-pass")) << page.Screen();
  EXPECT_EQ(page.Eval("location.protocol"), "\"https:\"");
  EXPECT_EQ(page.Eval("kerbloSocket.url.startsWith('wss://127.0.0.1:')"), "true");
  ASSERT_TRUE(ToTheTable(page)) << page.Screen();
  EXPECT_TRUE(DrawsWhatCame(page));
  ASSERT_TRUE(page.Type("q"));
  ASSERT_TRUE(page.Answer("(Yes/No)", "y"));
  ASSERT_TRUE(page.Answer("[Pause]", " "));
  ASSERT_TRUE(page.Answer(kMainMenuPrompt, "q"));
  ASSERT_TRUE(server.WaitForLog("Tilly Tls ended: door exit code 0")) << server.Log();

  // TLS 1.2 is spoken; TLS 1.0 is answered with the protocol-version alert.
  const std::string modern = Handshake(server, "-tls1_2");
  EXPECT_NE(modern.find("CN = first-certificate"), std::string::npos) << modern;
  const std::string old = Handshake(server, "-tls1");
  EXPECT_NE(old.find("alert protocol version"), std::string::npos) << old;
  EXPECT_NE(old.find("Cipher is (NONE)"), std::string::npos) << old;

  // The renewed pair in the same files, and SIGHUP: the next connection gets it.
  ASSERT_TRUE(MakeCertificate(dir, "renewed-certificate"));
  server.Session().SendSignal(SIGHUP);
  ASSERT_TRUE(server.WaitForLog("SIGHUP: the web listener's certificate read again"))
      << server.Log();
  const std::string renewed = Handshake(server, "-tls1_2");
  EXPECT_NE(renewed.find("CN = renewed-certificate"), std::string::npos) << renewed;

  // A key that is not the certificate's leaves the pair in use.
  const std::string key = dir.Get("key.pem");
  ASSERT_TRUE(MakeCertificate(dir, "mismatched"));
  dir.Put("key.pem", key);
  server.Session().SendSignal(SIGHUP);
  ASSERT_TRUE(server.WaitForLog("SIGHUP: the web listener's certificate kept")) << server.Log();
  EXPECT_NE(Handshake(server, "-tls1_2").find("CN = renewed-certificate"), std::string::npos);
}

}  // namespace
}  // namespace kerblo::testing
