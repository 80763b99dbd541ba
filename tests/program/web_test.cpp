// The built kerblo-server's web listener with a real browser: headless
// Chromium opens the page, and a player claims a name, views the rankings,
// plays at the table with the graphic hand and quits, the page's terminal read
// back from xterm.js and set against what the door sent; the page's origin
// guarding the WebSocket; and a closed page ending its door.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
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

TEST(ProgramWeb, AFrameOver64KiBClosesTheConnection) {
  GameDirectory dir;
  ServerRun server(dir, kWebArgs);
  ASSERT_TRUE(server.Ok() && server.WebPort() > 0) << server.Log();
  const std::string own = "127.0.0.1:" + std::to_string(server.WebPort());
  int fd = -1;
  ASSERT_EQ(Handshake(server.WebPort(), "http://" + own, own, fd).rfind("HTTP/1.1 101", 0), 0u);
  // A masked binary frame that says it holds 65537 bytes; its first 1000 sent.
  std::string frame = "\x82\xff"s + "\0\0\0\0\0\x01\x00\x01"s + "\x11\x22\x33\x44"s;
  frame += std::string(1000, 'a');
  ASSERT_EQ(write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  EXPECT_TRUE(server.WaitForLog("ended: left before the door: hung up at the questions"))
      << server.Log();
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
