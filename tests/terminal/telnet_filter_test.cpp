// The telnet filter: what a client sends, byte sequence by byte sequence, and
// what the door keeps as the caller's data and answers; the same whatever
// pieces the bytes come in.
#include "terminal/telnet_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/linked_telnet.h"

namespace kerblo {
namespace {

using namespace std::string_literals;
using testing::LinkedTelnetCalls;

// Telnet bytes, spelled out for the tables.
const std::string IAC = "\xff", DONT = "\xfe", DO = "\xfd", WONT = "\xfc", WILL = "\xfb",
                  SB = "\xfa", SE = "\xf0", NOP = "\xf1", GA = "\xf9", AYT = "\xf6", BRK = "\xf3",
                  DM = "\xf2";
// The s suffix on BINARY keeps its zero byte; a plain literal would end at the NUL and give an
// empty string, and a row using BINARY would then send a command with no option byte.
const std::string ECHO = "\x01", SGA = "\x03", BINARY = "\x00"s, TTYPE = "\x18", NAWS = "\x1f",
                  LINEMODE = "\x22", COMPRESS2 = "\x56";

// The span only views the text and owns nothing. A temporary such as IAC + WILL lives to the end
// of the full expression, so it may be passed straight into Receive; a span kept in a variable
// over a temporary would dangle.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Data and replies are gathered apart, so a comparison shows what each stream holds but not how
// keys and answers were interleaved in time.
struct Outcome {
  std::string data;
  std::string replies;
  bool operator==(const Outcome&) const = default;
};

// The test framework prints a mismatch through this operator, so command bytes and control codes
// show as hex numbers. Looping over unsigned char keeps 255 as ff; a signed char would widen to
// ffffffff.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  auto hex = [&out](const std::string& bytes) {
    for (unsigned char c : bytes) out << ' ' << std::hex << static_cast<int>(c) << std::dec;
  };
  out << "data:";
  hex(outcome.data);
  out << " replies:";
  hex(outcome.replies);
  return out;
}

// Feeds the pieces one after another to a filter whose opening was taken.
Outcome Feed(const std::vector<std::string>& pieces) {
  TelnetFilter filter(LinkedTelnetCalls());
  // Throws away the opening offers, so the replies in the tables hold only what the client's own
  // bytes drew out.
  filter.TakeReplies();
  Outcome outcome;
  for (const std::string& piece : pieces) {
    // Draining after every piece and appending makes the result independent of where the input was
    // cut: a filter that loses its state between two Receive calls gives a different total.
    filter.Receive(Bytes(piece));
    outcome.data += filter.TakeData();
    outcome.replies += filter.TakeReplies();
  }
  return outcome;
}

TEST(TelnetFilter, AskingForTheWindowKeepsWhatTheClientReports) {
  const struct {
    const char* what;
    std::string client;
    std::string data;
    std::string replies;
    TelnetFilter::WindowAnswer answer;
    // A report is the width and then the height, two bytes each, high byte first: "\x00<" is 60
    // and "\x00\x14" is 20. In the 255 row the doubled IAC stands for one byte, so the width is 00
    // ff, and 01 2c makes the height 300.
    WindowSize window;
  } cases[] = {
      {"nothing yet", "x", "x", "", TelnetFilter::WindowAnswer::kAwaited, {}},
      {"agreement alone is not answered",
       IAC + WILL + NAWS,
       "",
       "",
       TelnetFilter::WindowAnswer::kAwaited,
       {}},
      {"agreement and a report of 60 x 20",
       IAC + WILL + NAWS + IAC + SB + NAWS + "\x00<\x00\x14"s + IAC + SE + "k",
       "k",
       "",
       TelnetFilter::WindowAnswer::kReported,
       {60, 20}},
      {"a report of 255 columns, its IAC doubled",
       IAC + SB + NAWS + "\x00"s + IAC + IAC + "\x01\x2c"s + IAC + SE,
       "",
       "",
       TelnetFilter::WindowAnswer::kReported,
       {255, 300}},
      {"the last of two reports",
       IAC + SB + NAWS + "\x00P\x00\x18"s + IAC + SE + IAC + SB + NAWS + "\x00(\x00\x18"s + IAC +
           SE,
       "",
       "",
       TelnetFilter::WindowAnswer::kReported,
       {40, 24}},
      {"zero for unknown",
       IAC + SB + NAWS + "\x00\x00\x00\x00"s + IAC + SE,
       "",
       "",
       TelnetFilter::WindowAnswer::kReported,
       {0, 0}},
      {"a report of the wrong length is none",
       IAC + SB + NAWS + "\x00P\x00"s + IAC + SE,
       "",
       "",
       TelnetFilter::WindowAnswer::kAwaited,
       {}},
      {"refused: no report",
       IAC + WONT + NAWS + "y",
       "y",
       "",
       TelnetFilter::WindowAnswer::kAwaited,
       {}},
  };
  for (const auto& c : cases) {
    TelnetFilter filter(LinkedTelnetCalls(), TelnetFilter::Options{.ask_window_size = true});
    // Checks the opening and empties it in one step, so the replies compared further down come
    // from the client's bytes alone.
    EXPECT_EQ(filter.TakeReplies(), IAC + WILL + ECHO + IAC + WILL + SGA + IAC + DO + NAWS)
        << c.what;
    filter.Receive(Bytes(c.client));
    EXPECT_EQ(filter.TakeData(), c.data) << c.what;
    // A WILL NAWS draws no answer here because it is itself the answer to the door's DO. A filter
    // that did not ask refuses the same bytes with DONT, as the table in Cases shows.
    EXPECT_EQ(filter.TakeReplies(), c.replies) << c.what;
    // A refusal and a three-byte report both leave kAwaited, the same as silence, while a report
    // of zero by zero is kReported. The state, not the size, tells whether a report came.
    EXPECT_EQ(filter.WindowState(), c.answer) << c.what;
    EXPECT_EQ(filter.Window(), c.window) << c.what;
  }
}

// What a filter that asks for the terminal type gives for the pieces: the
// data, the answers and the type kept, once its opening offers were taken.
struct TypeOutcome {
  std::string data;
  std::string replies;
  std::string type;
  bool operator==(const TypeOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TypeOutcome& outcome) {
  out << "data: [" << outcome.data << "] replies:";
  for (const char c : outcome.replies) {
    // The inner cast to unsigned char must come first: where char is signed, 255 is -1, and going
    // straight to int would print ffffffff.
    out << ' ' << std::hex << static_cast<int>(static_cast<unsigned char>(c)) << std::dec;
  }
  return out << " type: [" << outcome.type << "]";
}

TypeOutcome FeedAskingTheType(const std::vector<std::string>& pieces) {
  // Only the type is asked for, so a WILL NAWS in the input is still refused with DONT. The row on
  // the order of answers relies on that to place the type request between two refusals.
  TelnetFilter filter(LinkedTelnetCalls(), TelnetFilter::Options{.ask_terminal_type = true});
  filter.TakeReplies();
  TypeOutcome outcome;
  for (const std::string& piece : pieces) {
    filter.Receive(Bytes(piece));
    outcome.data += filter.TakeData();
    outcome.replies += filter.TakeReplies();
  }
  // Read once after the last piece, so with two reports only the later one shows.
  outcome.type = filter.TerminalType();
  return outcome;
}

// The offers are compared byte for byte, so their order is fixed too: echo, suppress-go-ahead,
// then the window size if asked, then the terminal type.
TEST(TelnetFilter, AskingForTheTerminalTypeOffersItLastOfAll) {
  TelnetFilter alone(LinkedTelnetCalls(), TelnetFilter::Options{.ask_terminal_type = true});
  EXPECT_EQ(alone.TakeReplies(), IAC + WILL + ECHO + IAC + WILL + SGA + IAC + DO + TTYPE);
  TelnetFilter both(LinkedTelnetCalls(),
                    TelnetFilter::Options{.ask_window_size = true, .ask_terminal_type = true});
  EXPECT_EQ(both.TakeReplies(),
            IAC + WILL + ECHO + IAC + WILL + SGA + IAC + DO + NAWS + IAC + DO + TTYPE);
  EXPECT_EQ(both.TerminalType(), "");
}

TEST(TelnetFilter, AskingForTheTerminalTypeKeepsWhatTheClientSends) {
  // In the terminal-type option a subnegotiation starting with 1 asks for the type and one
  // starting with 0 carries it. The door sends this request only once the client has agreed with
  // WILL TTYPE.
  const std::string request = IAC + SB + TTYPE + "\x01"s + IAC + SE;
  // Wraps the type as the client would but escapes nothing, so a 255 inside it must be passed
  // already doubled, as the row with dropped bytes does.
  const auto report = [](const std::string& type) {
    return IAC + SB + TTYPE + "\x00"s + type + IAC + SE;
  };
  const struct {
    const char* what;
    std::string client;
    // Rows that send a report without a WILL first expect no request in the replies, yet the type
    // is still kept. In the row with dropped bytes only the escape byte goes and its printable
    // tail stays, which gives "xt[2Jerm".
    TypeOutcome out;
  } cases[] = {
      {"agreement, then the report between keys",
       "a" + IAC + WILL + TTYPE + "b" + report("XTERM-256COLOR") + "c",
       {"abc", request, "XTERM-256COLOR"}},
      {"the request in its place among the answers",
       IAC + WILL + NAWS + IAC + WILL + TTYPE + IAC + WILL + LINEMODE,
       {"", IAC + DONT + NAWS + request + IAC + DONT + LINEMODE, ""}},
      {"agreement said twice is asked once",
       IAC + WILL + TTYPE + IAC + WILL + TTYPE + report("vt100"),
       {"", request, "vt100"}},
      {"refused: no request, and the keys go on",
       IAC + WONT + TTYPE + "rita\r",
       {"rita\r", "", ""}},
      {"never answered", "rita\r", {"rita\r", "", ""}},
      {"a report of 5000 bytes keeps 40",
       IAC + WILL + TTYPE + report(std::string(5000, 'A')) + "k",
       {"k", request, std::string(TelnetFilter::kMaxTerminalType, 'A')}},
      {"control bytes, 255 and bytes above 126 are dropped",
       report("xt\x1b[2Jerm\r\n" + IAC + IAC + "\x7f\xe9") + "k",
       {"k", "", "xt[2Jerm"}},
      {"a NUL ends the type", report("ansi\0bbs"s), {"", "", "ansi"}},
      {"the last report holds", report("dumb") + report("linux"), {"", "", "linux"}},
      {"an empty report", report("") + "y", {"y", "", ""}},
      {"a request of the client's is no report",
       IAC + SB + TTYPE + "\x01"s + IAC + SE,
       {"", "", ""}},
      {"the door's terminal type asked of it: refused",
       IAC + DO + TTYPE,
       {"", IAC + WONT + TTYPE, ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FeedAskingTheType({c.client}), c.out) << c.what;
    // Cuts at each inner position, so neither piece is empty. The 5000-byte row is 5010 bytes long
    // with its commands and final key, which makes 5009 splits.
    for (std::size_t at = 1; at < c.client.size(); ++at) {
      EXPECT_EQ(FeedAskingTheType({c.client.substr(0, at), c.client.substr(at)}), c.out)
          << c.what << ", split at " << at;
    }
    std::vector<std::string> single_bytes;
    // The count-and-character constructor is needed for zero bytes: it makes a string of length
    // one even from a NUL.
    for (const char b : c.client) single_bytes.emplace_back(1, b);
    EXPECT_EQ(FeedAskingTheType(single_bytes), c.out) << c.what << ", a byte at a time";
  }
}

// The agreement is refused and the report right behind it is dropped, so a client that sends its
// type without waiting for the answer cannot set it.
TEST(TelnetFilter, NotAskingForTheTerminalTypeRefusesItAndIgnoresAReport) {
  TelnetFilter filter(LinkedTelnetCalls(), TelnetFilter::Options{.ask_window_size = true});
  filter.TakeReplies();
  filter.Receive(Bytes(IAC + WILL + TTYPE + IAC + SB + TTYPE + "\x00xterm"s + IAC + SE));
  EXPECT_EQ(filter.TakeReplies(), IAC + DONT + TTYPE);
  EXPECT_EQ(filter.TerminalType(), "");
}

// The report is well formed, 60 by 20, so only the missing option keeps it out; the state stays
// kNotAsked, distinct from the kAwaited of a filter that asked.
TEST(TelnetFilter, NotAskingForTheWindowIgnoresAReport) {
  TelnetFilter filter(LinkedTelnetCalls());
  filter.TakeReplies();
  filter.Receive(Bytes(IAC + SB + NAWS + "\x00<\x00\x14"s + IAC + SE));
  EXPECT_EQ(filter.WindowState(), TelnetFilter::WindowAnswer::kNotAsked);
  EXPECT_EQ(filter.Window(), WindowSize{});
}

// The constructor queues the offers before any input arrives. The second, empty TakeReplies shows
// that taking clears the queue, which the feeding helpers depend on.
TEST(TelnetFilter, OpensByOfferingEchoAndCharacterAtATime) {
  TelnetFilter filter(LinkedTelnetCalls());
  EXPECT_EQ(filter.TakeReplies(), IAC + WILL + ECHO + IAC + WILL + SGA);
  EXPECT_EQ(filter.TakeReplies(), "");
  EXPECT_EQ(filter.TakeData(), "");
}

struct Case {
  const char* what;
  std::string in;
  Outcome out;
};

// Both table tests share this one list, built at the first call. In its rows a DO for something
// the door did not offer is answered WONT and an unwanted WILL is answered DONT; agreement to an
// offer gets nothing, since answering it could set off an endless exchange.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"plain keys", "P4\x08q", {"P4\x08q", ""}},
      {"the client agrees to the door's offers", IAC + DO + ECHO + IAC + DO + SGA, {"", ""}},
      {"a client's refusal of the echo is taken", IAC + DONT + ECHO + "x", {"x", ""}},
      {"window size offered: refused", IAC + WILL + NAWS, {"", IAC + DONT + NAWS}},
      {"terminal type offered: refused", IAC + WILL + TTYPE, {"", IAC + DONT + TTYPE}},
      {"client's suppress-go-ahead accepted", IAC + WILL + SGA, {"", IAC + DO + SGA}},
      {"client's echo refused", IAC + WILL + ECHO, {"", IAC + DONT + ECHO}},
      {"binary asked of the door: refused", IAC + DO + BINARY, {"", IAC + WONT + BINARY}},
      {"linemode asked of the door: refused", IAC + DO + LINEMODE, {"", IAC + WONT + LINEMODE}},
      {"window size report P between keys",
       "a" + IAC + SB + NAWS + "\x00P\x00\x18"s + IAC + SE + "b",
       {"ab", ""}},
      {"window size report Q", IAC + SB + NAWS + "\x00Q\x00\x19"s + IAC + SE, {"", ""}},
      {"window 255 wide, escaped inside the report",
       IAC + SB + NAWS + "\x00"s + IAC + IAC + "\x00\x18"s + IAC + SE + "k",
       {"k", ""}},
      {"terminal type report", IAC + SB + TTYPE + "\x00xterm-256color"s + IAC + SE, {"", ""}},
      {"an empty terminal type report", IAC + SB + TTYPE + IAC + SE + "y", {"y", ""}},
      {"IAC IAC is the byte 255",
       "a" + IAC + IAC + "b",
       {"a\xff"
        "b",
        ""}},
      {"CR NUL is one CR", "1\r\0"s + "2", {"1\r2", ""}},
      {"CR LF is one CR", "1\r\n2", {"1\r2", ""}},
      {"CR CR LF is two CRs", "\r\r\n", {"\r\r", ""}},
      {"LF and NUL alone stay", "\n\0"s, {"\n\0"s, ""}},
      {"commands without options are taken out",
       "a" + IAC + NOP + IAC + GA + IAC + BRK + IAC + DM + "b",
       {"ab", ""}},
      {"a stray end of subnegotiation is taken out", IAC + SE + "z", {"z", ""}},
      {"are-you-there gets a visible answer", IAC + AYT, {"", "\r\n[Yes]\r\n"}},
      {"XON and XOFF stay for the serial rules", "\x11\x13", {"\x11\x13", ""}},
      {"a command inside a subnegotiation ends it",
       IAC + SB + TTYPE + "\x00vt"s + IAC + WILL + NAWS + "m",
       {"m", IAC + DONT + NAWS}},
      {"repeated agreement is not answered again",
       IAC + DO + ECHO + IAC + DO + ECHO + IAC + DO + ECHO,
       {"", ""}},
  };
  return cases;
}

TEST(TelnetFilter, EachSequenceGivesItsDataAndAnswers) {
  for (const Case& c : Cases()) EXPECT_EQ(Feed({c.in}), c.out) << c.what;
}

// The CR NUL row shows why this matters: cut at 2, the pieces are "1\r" and "\0" with "2", so the
// filter must remember the CR across calls to drop the NUL and still give "1\r2".
TEST(TelnetFilter, EverySplitOfASequenceGivesTheSame) {
  for (const Case& c : Cases()) {
    for (std::size_t at = 1; at < c.in.size(); ++at) {
      EXPECT_EQ(Feed({c.in.substr(0, at), c.in.substr(at)}), c.out)
          << c.what << ", split at " << at;
    }
    std::vector<std::string> single_bytes;
    for (const char b : c.in) single_bytes.emplace_back(1, b);
    EXPECT_EQ(Feed(single_bytes), c.out) << c.what << ", a byte at a time";
  }
}

TEST(TelnetFilter, OverlongSubnegotiationIsDroppedWholeAndKeysFollow) {
  // Far beyond what the library keeps of one subnegotiation.
  const std::string report = IAC + SB + NAWS + std::string(100000, 'P') + IAC + SE;
  // The parentheses around Outcome keep the macro from taking the comma inside the braces as a
  // separator between its arguments.
  EXPECT_EQ(Feed({report + "ok"}), (Outcome{"ok", ""}));
  // In reads of the receiver's size, with escaped 255s and a CR in the flood.
  std::string flood = IAC + SB + TTYPE;
  // Each round adds four bytes, so the whole flood is 80007 bytes and makes 157 reads, the last
  // one 135 bytes long.
  for (int i = 0; i < 20000; ++i) flood += "Q" + IAC + IAC + "\r";
  flood += IAC + SE + "go";
  std::vector<std::string> reads;
  for (std::size_t at = 0; at < flood.size(); at += 512) reads.push_back(flood.substr(at, 512));
  EXPECT_EQ(Feed(reads), (Outcome{"go", ""}));
}

TEST(TelnetFilter, EndlessSubnegotiationNeverBecomesKeys) {
  TelnetFilter filter(LinkedTelnetCalls());
  filter.TakeReplies();
  filter.Receive(Bytes(IAC + SB + NAWS));
  const std::string chunk(4096, 'P');
  for (int i = 0; i < 2560; ++i) {  // 10 MB
    filter.Receive(Bytes(chunk));
    // Taking the data after every chunk names the first chunk that leaks, and the assertion stops
    // the loop there.
    ASSERT_EQ(filter.TakeData(), "") << "after " << i << " chunks";
  }
  // The first command after it ends it.
  filter.Receive(Bytes(IAC + NOP + "y"));
  // The NOP closes the subnegotiation and is itself taken out, so only the key after it comes
  // through.
  EXPECT_EQ(filter.TakeData(), "y");
}

TEST(TelnetFilter, AnswersNobodyReadsAreKeptWithinTheirLimit) {
  TelnetFilter filter(LinkedTelnetCalls());
  filter.TakeReplies();
  std::string offers;
  for (int i = 0; i < 1000; ++i) offers += IAC + WILL + NAWS;
  // The replies are not taken in between, so they pile up: one three-byte refusal for each of the
  // 100000 offers would come to 300000 bytes.
  for (int i = 0; i < 100; ++i) filter.Receive(Bytes(offers));
  const std::string replies = filter.TakeReplies();
  EXPECT_LE(replies.size(), TelnetFilter::kMaxReplyBytes);
  EXPECT_EQ(replies.size() % 3, 0u) << "answers are kept whole";
  // Also fails when nothing was kept, which the two size checks above would let pass.
  EXPECT_EQ(replies.substr(0, 3), IAC + DONT + NAWS);
  EXPECT_EQ(filter.TakeData(), "");
}

TEST(TelnetFilter, CompressedInputThatWasNeverOfferedIsNotRead) {
  // "PQPQ" eight times, deflated: it must not become keys.
  const std::string deflated =
      "\x78\x9c\x0b\x08\x0c\xc0\x0b\x01\xa6\x20\x0a\x11\x00\x97\xb2\x0a\x21"s;
  // The empty COMPRESS2 subnegotiation announces that compressed data follows. After it nothing
  // more is taken as keys, not even the plain "PQ" and "b" in later pieces, so only the "a" before
  // it remains.
  const Outcome outcome = Feed({"a" + IAC + SB + COMPRESS2 + IAC + SE + deflated, "PQ", "b"});
  EXPECT_EQ(outcome.data, "a");
}

TEST(TelnetFilter, CutOffCommandsAtTheEndOfAReadWaitForTheirRest) {
  TelnetFilter filter(LinkedTelnetCalls());
  filter.TakeReplies();
  filter.Receive(Bytes("x" + IAC));
  EXPECT_EQ(filter.TakeData(), "x");
  filter.Receive(Bytes(WILL));
  // The option byte has not come yet, so there is nothing to refuse; the answer is made only when
  // TTYPE arrives with the next read.
  EXPECT_EQ(filter.TakeReplies(), "");
  filter.Receive(Bytes(TTYPE + "y"));
  EXPECT_EQ(filter.TakeData(), "y");
  EXPECT_EQ(filter.TakeReplies(), IAC + DONT + TTYPE);
  // A CR at the end of one read and its LF in the next: one CR, at once.
  filter.Receive(Bytes("\r"));
  // The CR must not be held back to see whether an LF follows, or a client that sends CR alone
  // would have its Enter wait for the next key.
  EXPECT_EQ(filter.TakeData(), "\r");
  filter.Receive(Bytes("\n"));
  EXPECT_EQ(filter.TakeData(), "");
}

// An undoubled 255 in the output would be read by the client as the start of a command. The 15
// bytes here hold three of them and become 18, while escape sequences and line ends pass
// unchanged.
TEST(TelnetFilter, OutputDoublesEvery255) {
  TelnetFilter filter(LinkedTelnetCalls());
  EXPECT_EQ(filter.Encode("Ada \xff"
                          "Lovelace\xff\xff"),
            "Ada \xff\xff"
            "Lovelace\xff\xff\xff\xff");
  EXPECT_EQ(filter.Encode(""), "");
  EXPECT_EQ(filter.Encode("\x1b[2J\r\n"), "\x1b[2J\r\n");
}

}  // namespace
}  // namespace kerblo
