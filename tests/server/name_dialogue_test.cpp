// The telnet caller's name and password questions, on a scripted channel.
#include "server/name_dialogue.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "platform/dos_error.h"
#include "platform/exit_codes.h"
#include "support/scripted_player.h"

namespace kerblo {
namespace {

using namespace std::string_literals;

const std::string kIdle = "<idle>";
const std::string kGone = "<gone>";
const std::string kTooMuch = "<too much>";

// What the caller sends, one read at a time, on a clock of its own: each read
// comes ms_per_read after the one before (0: at once), and a read the
// dialogue does not wait that long for times out. kIdle is a read that times
// out, kGone the connection closing, kTooMuch a caller over its limit.
// Everything the dialogue writes is kept.
class ScriptedChannel : public CallerChannel {
 public:
  explicit ScriptedChannel(std::initializer_list<std::string> reads, int ms_per_read = 0)
      : reads_(reads), ms_per_read_(ms_per_read) {}
  ScriptedChannel(const std::vector<std::string>& reads, int ms_per_read)
      : reads_(reads.begin(), reads.end()), ms_per_read_(ms_per_read) {}
  ChannelRead Read(std::string& data, int timeout_ms) override {
    timeouts.push_back(timeout_ms);
    if (ms_per_read_ > timeout_ms) {
      now_ms += timeout_ms;
      return ChannelRead::kTimedOut;
    }
    now_ms += ms_per_read_;
    if (reads_.empty() || reads_.front() == kGone) return ChannelRead::kClosed;
    const std::string next = reads_.front();
    reads_.pop_front();
    if (next == kTooMuch) return ChannelRead::kTooMuch;
    if (next == kIdle) {
      now_ms += timeout_ms - ms_per_read_;
      return ChannelRead::kTimedOut;
    }
    data += next;
    return ChannelRead::kData;
  }
  // The dialogue's limits as the server has them, on this channel's clock.
  DialogueTimes Times() {
    DialogueTimes times;
    times.now_ms = [this] { return now_ms; };
    return times;
  }
  bool Write(std::string_view bytes) override {
    written += bytes;
    return true;
  }
  std::string TerminalType() const override { return {}; }

  std::string written;
  std::vector<int> timeouts;
  std::int64_t now_ms = 0;

 private:
  std::deque<std::string> reads_;
  int ms_per_read_;
};

struct FakePasswords {
  std::map<std::string, std::string> stored;
  std::vector<std::string> records;
  std::vector<int> pauses;
  bool lose_claim_to = false;  // someone else claims the name first
  std::string unreadable;      // the file cannot be read, for this reason
  std::string unwritable;      // a claim fails, for this reason

  PlayerPasswords Hooks() {
    PlayerPasswords hooks;
    hooks.find = [this](const std::string& name) -> PasswordLookup {
      if (!unreadable.empty()) {
        return PasswordLookup{std::nullopt, Outcome(kDosAccessDenied, unreadable)};
      }
      const auto found = stored.find(name);
      if (found == stored.end()) return {};
      return PasswordLookup{found->second, {}};
    };
    hooks.claim = [this](const std::string& name, const std::string& hash) -> PasswordClaim {
      if (!unwritable.empty()) return PasswordClaim{false, Outcome(kDosAccessDenied, unwritable)};
      if (lose_claim_to) {
        stored[name] = "hash:theirs";
        return {};
      }
      return PasswordClaim{stored.emplace(name, hash).second, {}};
    };
    hooks.has_record = [this](const std::string& name) {
      return std::find(records.begin(), records.end(), name) != records.end();
    };
    hooks.hash = [](std::string_view password) { return "hash:" + std::string(password); };
    hooks.matches = [](const std::string& hash, std::string_view password) {
      return hash == "hash:" + std::string(password);
    };
    hooks.pause = [this](int ms) { pauses.push_back(ms); };
    return hooks;
  }
};

std::string Plain(const std::string& out) { return testing::PlainTail(out, out.size()); }

TEST(NameDialogue, ANewNameIsTidiedConfirmedAndClaimedWithAPasswordTwice) {
  ScriptedChannel channel{"  jOHN   ", "smith\r",  "n",        "Ada\r",    "y",
                          "abc\r",     "secret\r", "secrex\r", "secret\r", "secret\r"};
  FakePasswords passwords;
  const DialogueResult result = RunNameDialogue(channel, passwords.Hooks(), channel.Times());
  ASSERT_TRUE(result.Admitted()) << Plain(channel.written);
  EXPECT_EQ(result.name, "Ada");
  EXPECT_EQ(passwords.stored.at("Ada"), "hash:secret");
  const std::string seen = Plain(channel.written);
  EXPECT_NE(seen.find("Enter your name: "), std::string::npos);
  EXPECT_NE(seen.find("John Smith, is that correct? (Yes/No) No!"), std::string::npos);
  EXPECT_NE(seen.find("Ada, is that correct? (Yes/No) Yes!"), std::string::npos);
  EXPECT_NE(seen.find("at least 4 characters"), std::string::npos);
  EXPECT_NE(seen.find("did not match"), std::string::npos);
  // The password is never echoed: stars only.
  EXPECT_EQ(seen.find("secret"), std::string::npos);
  EXPECT_NE(seen.find("******"), std::string::npos);
  // Every question waits a minute for its key.
  for (const int t : channel.timeouts) EXPECT_EQ(t, 60000);
}

TEST(NameDialogue, AKnownNameWantsItsPasswordAndWaitsAfterEachWrongOne) {
  ScriptedChannel channel{"rita\r", "Y", "guess\r", "again\r", "secret\r"};
  FakePasswords passwords;
  passwords.stored["Rita"] = "hash:secret";
  const DialogueResult result = RunNameDialogue(channel, passwords.Hooks(), channel.Times());
  ASSERT_TRUE(result.Admitted()) << Plain(channel.written);
  EXPECT_EQ(result.name, "Rita");
  EXPECT_EQ(passwords.pauses, (std::vector<int>{2000, 2000}));
  EXPECT_NE(Plain(channel.written).find("Wrong password."), std::string::npos);
}

TEST(NameDialogue, TheThirdWrongPasswordEndsTheConnection) {
  ScriptedChannel channel{"rita\r", "y", "a1\r", "a2\r", "a3\r", "secret\r"};
  FakePasswords passwords;
  passwords.stored["Rita"] = "hash:secret";
  const DialogueResult result = RunNameDialogue(channel, passwords.Hooks(), channel.Times());
  EXPECT_FALSE(result.Admitted());
  EXPECT_EQ(passwords.pauses.size(), 3u);
  EXPECT_TRUE(Plain(channel.written).ends_with("Wrong password three times.  Goodbye!\n\r"))
      << Plain(channel.written);
}

TEST(NameDialogue, EndsOnSilenceAHangUpOrAnEmptyName) {
  struct Case {
    std::initializer_list<std::string> reads;
    const char* how;
  };
  for (const Case& c : {Case{{"ri", kIdle}, "idle"}, Case{{"rita\r", "y", kIdle}, "idle"},
                        Case{{"rita\r", kGone}, "hung up"}, Case{{"   \r"}, "no name"}}) {
    ScriptedChannel channel{c.reads};
    FakePasswords passwords;
    const DialogueResult result = RunNameDialogue(channel, passwords.Hooks(), channel.Times());
    EXPECT_FALSE(result.Admitted());
    EXPECT_NE(result.outcome.Why.find(c.how), std::string::npos) << result.outcome.Why;
    EXPECT_TRUE(passwords.stored.empty());
  }
}

TEST(NameDialogue, OnlyKeysTypedIntoTheAnswerKeepTheCallerFromIdling) {
  // Every 20 s a read of telnet commands only (nothing for the dialogue), an
  // arrow key, a control key, an ESC or the start of a sequence: the minute
  // still runs out, at the name or at the password.
  for (const std::string& filler : {""s, "\x1b[A"s, "\x1bOB"s, "\x01"s, "\x1b"s, "\x1b["s}) {
    for (const bool at_password : {false, true}) {
      const std::vector<std::string> reads =
          at_password ? std::vector<std::string>{"rita\r", "y",    filler, filler,
                                                 filler,   filler, filler, "secret\r"}
                      : std::vector<std::string>{filler, filler, filler, filler, filler, "rita\r"};
      ScriptedChannel channel(reads, 20000);
      FakePasswords passwords;
      passwords.stored["Rita"] = "hash:secret";
      const DialogueResult result = RunNameDialogue(channel, passwords.Hooks(), channel.Times());
      EXPECT_FALSE(result.Admitted()) << filler;
      EXPECT_EQ(result.outcome.Why, "idle at the questions") << filler;
      EXPECT_EQ(channel.now_ms, (at_password ? 40000 : 0) + 60000) << filler;
      EXPECT_TRUE(Plain(channel.written).ends_with("No key for a minute.  Goodbye!\n\r"));
    }
  }
  // Keys typed into the answer do keep it, a Backspace as much as a letter.
  ScriptedChannel slow({"r", "\b", "r", "ita\r", "y", "secret\r"}, 50000);
  FakePasswords passwords;
  passwords.stored["Rita"] = "hash:secret";
  DialogueTimes times = slow.Times();
  times.overall_ms = 1000000;
  EXPECT_TRUE(RunNameDialogue(slow, passwords.Hooks(), times).Admitted()) << Plain(slow.written);
}

TEST(NameDialogue, TheWholeDialogueEndsAfterItsLimitWhateverComes) {
  // A key every 50 s is never idle, but two minutes end it.
  ScriptedChannel channel({"r", "i", "t", "a", "\r", "y"}, 50000);
  FakePasswords passwords;
  const DialogueResult result = RunNameDialogue(channel, passwords.Hooks(), channel.Times());
  EXPECT_FALSE(result.Admitted());
  EXPECT_EQ(result.outcome.Why, "too long at the questions");
  EXPECT_EQ(channel.now_ms, 120000);
  EXPECT_EQ(channel.timeouts.back(), 20000);  // waited only to the limit
  EXPECT_TRUE(Plain(channel.written).ends_with("The questions took too long.  Goodbye!\n\r"))
      << Plain(channel.written);

  ScriptedChannel flood({"rit", kTooMuch});
  const DialogueResult over = RunNameDialogue(flood, passwords.Hooks(), flood.Times());
  EXPECT_FALSE(over.Admitted());
  EXPECT_EQ(over.outcome.Why, "sent more than 64 KiB at the questions");
}

TEST(NameDialogue, LineEditingAndNamesOfOtherBoards) {
  // DEL and backspace take back, an arrow key and F5 (cut across reads) are
  // dropped whole, a name with @
  // (a board's caller, who comes by rlogin) is asked again.
  ScriptedChannel channel{"rita@kb\r", "jx\x7f\b", "ohn\x1b[A\x01\x1b", "[1",
                          "5~\r",      "y",        "secret\r",          "secret\r"};
  FakePasswords passwords;
  passwords.records = {"Ohn"};
  const DialogueResult result = RunNameDialogue(channel, passwords.Hooks(), channel.Times());
  ASSERT_TRUE(result.Admitted()) << Plain(channel.written);
  EXPECT_EQ(result.name, "Ohn");
  const std::string seen = Plain(channel.written);
  EXPECT_NE(seen.find("belongs to a player of another board"), std::string::npos);
  EXPECT_NE(seen.find("Welcome back, Ohn!"), std::string::npos);
}

TEST(NameDialogue, KeysCutAcrossReadsAreTheDoorsKeys) {
  // Each case: the reads at the name question, all at once, and the name
  // they leave (confirmed, then a new password).
  const struct {
    const char* what;
    std::vector<std::string> reads;
    const char* name;
  } cases[] = {
      {"an arrow key in three reads", {"ri", "\x1b", "[", "Ata\r"}, "Rita"},
      {"F5 in four reads", {"ri\x1b", "[1", "5", "~ta\r"}, "Rita"},
      {"an arrow key of the application keypad", {"rit\x1bO", "Ca\r"}, "Rita"},
      {"the Linux console's F1", {"rita\x1b[[", "A\r"}, "Rita"},
      {"a lone ESC, then a letter in the next read", {"rit", "\x1b", "a\r"}, "Rita"},
      {"ESC and a letter in one read",
       {"rit\x1b"
        "a\r"},
       "Rita"},
      {"a sequence broken off by Enter", {"rita\x1b[", "\r"}, "Rita"},
      {"DEL cut from what it takes back", {"ritx", "\x7f", "a\r"}, "Rita"},
      {"control keys and bytes above 126",
       {"r\x01i\x9bt\xe9"
        "a\r"},
       "Rita"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> reads = c.reads;
    for (const char* rest : {"y", "secret\r", "secret\r"}) reads.emplace_back(rest);
    ScriptedChannel channel(reads, 0);
    FakePasswords passwords;
    const DialogueResult result = RunNameDialogue(channel, passwords.Hooks(), channel.Times());
    ASSERT_TRUE(result.Admitted()) << Plain(channel.written);
    EXPECT_EQ(result.name, c.name);
    // The echo shows the name's letters only: nothing of a sequence.
    const std::string seen = Plain(channel.written);
    EXPECT_NE(seen.find("Enter your name: ri"), std::string::npos) << seen;
    EXPECT_EQ(seen.find_first_of("[~O"), std::string::npos) << seen;
  }
}

TEST(NameDialogue, AnEscapeThatNothingContinuesSoonStartsNoSequence) {
  // The rest of an arrow key a second after its ESC is keys of its own, as the
  // door takes them: the ESC alone was the ESC key.
  ScriptedChannel channel({"ri", "\x1b", "[A", "\b\bta\r", "y", "secret\r", "secret\r"}, 1000);
  FakePasswords passwords;
  const DialogueResult result = RunNameDialogue(channel, passwords.Hooks(), channel.Times());
  ASSERT_TRUE(result.Admitted()) << Plain(channel.written);
  EXPECT_EQ(result.name, "Rita");
  EXPECT_NE(Plain(channel.written).find("ri[A"), std::string::npos) << Plain(channel.written);
}

TEST(NameDialogue, ANameClaimedMeanwhileAsksForTheOtherCallersPassword) {
  ScriptedChannel channel{"rita\r", "y", "mine1\r", "mine1\r", "theirs\r"};
  FakePasswords passwords;
  passwords.lose_claim_to = true;
  const DialogueResult result = RunNameDialogue(channel, passwords.Hooks(), channel.Times());
  EXPECT_TRUE(result.Admitted());
  EXPECT_NE(Plain(channel.written).find("Enter your password: "), std::string::npos);
}

// A password file that cannot be read or written: the caller is told in one
// line and let go, never asked for a new password for a name that may be
// someone's, and the log is told why.
TEST(NameDialogue, APasswordFileThatCannotBeUsedEndsTheDialogueWithTheReasonLogged) {
  struct Case {
    const char* what;
    std::string unreadable;
    std::string unwritable;
    std::initializer_list<std::string> keys;
    std::string caller_sees;
    std::string logged;
  };
  const Case cases[] = {
      {"unreadable",
       "KERBLO.PWD: permission denied",
       "",
       {"rita\r", "y", "secret\r"},
       "The passwords cannot be checked just now.  Goodbye!\n\r",
       "KERBLO.PWD: permission denied"},
      {"unwritable",
       "",
       "KERBLO.PWD: a write fell short (is the disk full?)",
       {"rita\r", "y", "secret\r", "secret\r"},
       "The password could not be stored.  Goodbye!\n\r",
       "password not stored: KERBLO.PWD: a write fell short (is the disk full?)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedChannel channel(c.keys);
    FakePasswords passwords;
    passwords.records = {"Rita"};
    passwords.unreadable = c.unreadable;
    passwords.unwritable = c.unwritable;
    const DialogueResult result = RunNameDialogue(channel, passwords.Hooks(), channel.Times());
    EXPECT_FALSE(result.Admitted());
    EXPECT_EQ(result.outcome.ExitCode, kVisitEndedEarly);
    EXPECT_EQ(result.outcome.Why, c.logged);
    const std::string seen = Plain(channel.written);
    EXPECT_TRUE(seen.ends_with(c.caller_sees)) << seen;
    EXPECT_EQ(seen.find("Welcome back") != std::string::npos, c.unreadable.empty()) << seen;
    EXPECT_TRUE(passwords.stored.empty());
  }
}

}  // namespace
}  // namespace kerblo
