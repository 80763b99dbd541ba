// The telnet caller's name and password questions, on a scripted channel.
#include "server/name_dialogue.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "support/scripted_player.h"

namespace kerblo {
namespace {

const std::string kIdle = "<idle>";
const std::string kGone = "<gone>";

// What the caller sends, one read at a time; kIdle is a read that times out,
// kGone the connection closing. Everything the dialogue writes is kept.
class ScriptedChannel : public CallerChannel {
 public:
  explicit ScriptedChannel(std::initializer_list<std::string> reads) : reads_(reads) {}
  ChannelRead Read(std::string& data, int timeout_ms) override {
    timeouts.push_back(timeout_ms);
    if (reads_.empty() || reads_.front() == kGone) return ChannelRead::kClosed;
    const std::string next = reads_.front();
    reads_.pop_front();
    if (next == kIdle) return ChannelRead::kTimedOut;
    data += next;
    return ChannelRead::kData;
  }
  bool Write(std::string_view bytes) override {
    written += bytes;
    return true;
  }
  std::string TerminalType() const override { return {}; }

  std::string written;
  std::vector<int> timeouts;

 private:
  std::deque<std::string> reads_;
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
      if (!unreadable.empty()) return PasswordLookup{std::nullopt, unreadable};
      const auto found = stored.find(name);
      if (found == stored.end()) return {};
      return PasswordLookup{found->second, {}};
    };
    hooks.claim = [this](const std::string& name, const std::string& hash) -> PasswordClaim {
      if (!unwritable.empty()) return PasswordClaim{false, unwritable};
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
  const DialogueResult result = RunNameDialogue(channel, passwords.Hooks());
  ASSERT_TRUE(result.admitted) << Plain(channel.written);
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
  const DialogueResult result = RunNameDialogue(channel, passwords.Hooks());
  ASSERT_TRUE(result.admitted) << Plain(channel.written);
  EXPECT_EQ(result.name, "Rita");
  EXPECT_EQ(passwords.pauses, (std::vector<int>{2000, 2000}));
  EXPECT_NE(Plain(channel.written).find("Wrong password."), std::string::npos);
}

TEST(NameDialogue, TheThirdWrongPasswordEndsTheConnection) {
  ScriptedChannel channel{"rita\r", "y", "a1\r", "a2\r", "a3\r", "secret\r"};
  FakePasswords passwords;
  passwords.stored["Rita"] = "hash:secret";
  const DialogueResult result = RunNameDialogue(channel, passwords.Hooks());
  EXPECT_FALSE(result.admitted);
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
    const DialogueResult result = RunNameDialogue(channel, passwords.Hooks());
    EXPECT_FALSE(result.admitted);
    EXPECT_NE(result.how.find(c.how), std::string::npos) << result.how;
    EXPECT_TRUE(passwords.stored.empty());
  }
}

TEST(NameDialogue, LineEditingAndNamesOfOtherBoards) {
  // DEL and backspace take back, an arrow key and F5 (cut across reads) are
  // dropped whole, a name with @
  // (a board's caller, who comes by rlogin) is asked again.
  ScriptedChannel channel{"rita@kb\r", "jx\x7f\b", "ohn\x1b[A\x01\x1b", "[1",
                          "5~\r",      "y",        "secret\r",          "secret\r"};
  FakePasswords passwords;
  passwords.records = {"Ohn"};
  const DialogueResult result = RunNameDialogue(channel, passwords.Hooks());
  ASSERT_TRUE(result.admitted) << Plain(channel.written);
  EXPECT_EQ(result.name, "Ohn");
  const std::string seen = Plain(channel.written);
  EXPECT_NE(seen.find("belongs to a player of another board"), std::string::npos);
  EXPECT_NE(seen.find("Welcome back, Ohn!"), std::string::npos);
}

TEST(NameDialogue, ANameClaimedMeanwhileAsksForTheOtherCallersPassword) {
  ScriptedChannel channel{"rita\r", "y", "mine1\r", "mine1\r", "theirs\r"};
  FakePasswords passwords;
  passwords.lose_claim_to = true;
  const DialogueResult result = RunNameDialogue(channel, passwords.Hooks());
  EXPECT_TRUE(result.admitted);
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
    const DialogueResult result = RunNameDialogue(channel, passwords.Hooks());
    EXPECT_FALSE(result.admitted);
    EXPECT_EQ(result.how, c.logged);
    const std::string seen = Plain(channel.written);
    EXPECT_TRUE(seen.ends_with(c.caller_sees)) << seen;
    EXPECT_EQ(seen.find("Welcome back") != std::string::npos, c.unreadable.empty()) << seen;
    EXPECT_TRUE(passwords.stored.empty());
  }
}

}  // namespace
}  // namespace kerblo
