// The name and password questions, with the line editing a caller's terminal
// needs: echo, backspace, and keys that are not text ignored.
#include "server/name_dialogue.h"

#include "launcher/capitalize_name.h"
#include "terminal/ansi.h"

namespace kerblo {
namespace {

constexpr int kWrongPasswordsAllowed = 3;
constexpr std::size_t kMaxPassword = 64;
constexpr std::size_t kMinPassword = 4;
constexpr char kCr = '\r';
constexpr char kBackspace = 8;
constexpr char kDelete = 127;
constexpr char kEsc = 27;
constexpr std::string_view kLineEnd = "\n\r";

const std::string kQuestion = ansi::Color(ColorNumber(PcColor::kWhite));
const std::string kText = ansi::Color(ColorNumber(PcColor::kLightGrey));
const std::string kWarning = ansi::Color(ColorNumber(PcColor::kLightRed));
const std::string kAnswer = ansi::Color(ColorNumber(PcColor::kYellow));

enum class Outcome { kLine, kGone, kIdle };

class Questions {
 public:
  Questions(CallerChannel& channel, const DialogueTimes& times)
      : channel_(channel), times_(times) {}

  void Say(std::string_view text) { gone_ = gone_ || !channel_.Write(text); }
  // A question in the question's colour, the answer to come in its own.
  void Ask(std::string_view question) {
    std::string text = kQuestion;
    text += question;
    text += kAnswer;
    Say(text);
  }

  // One line typed: visible characters echoed (as stars when hidden) up to max,
  // backspace takes one back, CR ends it.
  Outcome ReadLine(std::size_t max, bool hidden, std::string& line) {
    line.clear();
    for (;;) {
      char c = 0;
      if (const Outcome o = NextKey(c); o != Outcome::kLine) return o;
      if (c == kCr) {
        Say(kLineEnd);
        return Outcome::kLine;
      }
      if (c == kBackspace || c == kDelete) {
        if (!line.empty()) {
          line.pop_back();
          Say("\b \b");
        }
      } else if (c >= 32 && c < 127 && line.size() < max) {
        line += c;
        Say(hidden ? std::string_view("*") : std::string_view(&line.back(), 1));
      }
    }
  }

  // Y or N (any case); other keys are ignored.
  Outcome YesNo(bool& yes) {
    Say(kQuestion + "(Yes/No)");
    for (;;) {
      char key = 0;
      if (const Outcome o = NextKey(key); o != Outcome::kLine) return o;
      const char c = static_cast<char>(key & ~0x20);
      if (c == 'Y' || c == 'N') {
        yes = c == 'Y';
        Say(kAnswer + (yes ? " Yes!" : " No!") + std::string(kLineEnd));
        return Outcome::kLine;
      }
    }
  }

 private:
  // The next key typed (kLine), waiting up to the idle time for it. An escape
  // sequence (ESC, then [ or O, its parameters and its final letter) is no key:
  // it is dropped whole, however it was cut across reads.
  Outcome NextKey(char& key) {
    for (;;) {
      if (gone_) return Outcome::kGone;
      while (pending_.empty()) {
        const ChannelRead read = channel_.Read(pending_, times_.idle_ms);
        if (read == ChannelRead::kClosed) return Outcome::kGone;
        if (read == ChannelRead::kTimedOut) return Outcome::kIdle;
      }
      const char c = pending_.front();
      pending_.erase(0, 1);
      switch (sequence_) {
        case Sequence::kNone:
          if (c != kEsc) {
            key = c;
            return Outcome::kLine;
          }
          sequence_ = Sequence::kAfterEsc;
          break;
        case Sequence::kAfterEsc:
          sequence_ = (c == '[' || c == 'O') ? Sequence::kParameters : Sequence::kNone;
          break;
        case Sequence::kParameters:
          if (c >= 0x40 && c <= 0x7e) sequence_ = Sequence::kNone;
          break;
      }
    }
  }

  CallerChannel& channel_;
  const DialogueTimes& times_;
  std::string pending_;
  enum class Sequence { kNone, kAfterEsc, kParameters };
  Sequence sequence_ = Sequence::kNone;
  bool gone_ = false;
};

DialogueResult Ended(Questions& ask, Outcome outcome, const std::string& how) {
  if (outcome == Outcome::kIdle) {
    ask.Say(kLineEnd);
    ask.Say(kText + "No key for a minute.  Goodbye!" + std::string(kLineEnd));
    return DialogueResult{false, {}, "idle at the questions"};
  }
  return DialogueResult{false, {}, outcome == Outcome::kGone ? "hung up at the questions" : how};
}

}  // namespace

DialogueResult RunNameDialogue(CallerChannel& channel, const PlayerPasswords& passwords,
                               const DialogueTimes& times) {
  Questions ask(channel, times);
  ask.Say(ansi::ClearScreen() + ansi::CursorTo(1, 1) + kQuestion +
          "Welcome to Championship Kerblo!" + std::string(kLineEnd) + std::string(kLineEnd));

  // The name, as the launcher asks it.
  std::string name;
  for (;;) {
    std::string typed;
    ask.Ask("Enter your name: ");
    if (Outcome o = ask.ReadLine(kNameLength, false, typed); o != Outcome::kLine) {
      return Ended(ask, o, {});
    }
    name = CapitalizeName(typed);
    if (name.empty()) {
      ask.Say(kText + "Goodbye!" + std::string(kLineEnd));
      return DialogueResult{false, {}, "gave no name"};
    }
    // A name with @ is a player of another board, who comes by rlogin.
    if (name.find('@') != std::string::npos) {
      ask.Say(kWarning + "A name with @ belongs to a player of another board." +
              std::string(kLineEnd));
      continue;
    }
    ask.Say(kQuestion + name + ", is that correct? ");
    bool yes = false;
    if (Outcome o = ask.YesNo(yes); o != Outcome::kLine) return Ended(ask, o, {});
    if (yes) break;
  }

  // A file that cannot be read says nothing of the name: its owner must not be
  // greeted as new, nor offered a new password.
  const auto unreadable = [&ask](const std::string& error) {
    ask.Say(kWarning + "The passwords cannot be checked just now.  Goodbye!" +
            std::string(kLineEnd));
    return DialogueResult{false, {}, error};
  };
  PasswordLookup lookup = passwords.find(name);
  if (!lookup.error.empty()) return unreadable(lookup.error);
  std::optional<std::string> stored = lookup.hash;
  if (!stored) {
    ask.Say(kText +
            (passwords.has_record(name)
                 ? "Welcome back, " + name + "!  Choose a password to keep your name."
                 : "Welcome, " + name + "!  Choose a password to keep your name.") +
            std::string(kLineEnd));
  }
  int wrong = 0;
  while (!stored) {
    std::string first;
    std::string second;
    ask.Ask("Choose a password: ");
    if (Outcome o = ask.ReadLine(kMaxPassword, true, first); o != Outcome::kLine) {
      return Ended(ask, o, {});
    }
    if (first.size() < kMinPassword) {
      ask.Say(kWarning + "A password needs at least 4 characters." + std::string(kLineEnd));
      continue;
    }
    ask.Ask("Type the password again: ");
    if (Outcome o = ask.ReadLine(kMaxPassword, true, second); o != Outcome::kLine) {
      return Ended(ask, o, {});
    }
    if (first != second) {
      if (++wrong >= kWrongPasswordsAllowed) {
        ask.Say(kWarning + "The passwords did not match.  Goodbye!" + std::string(kLineEnd));
        return DialogueResult{false, {}, "passwords did not match"};
      }
      ask.Say(kWarning + "The passwords did not match." + std::string(kLineEnd));
      continue;
    }
    const std::string hash = passwords.hash(first);
    if (hash.empty()) {
      ask.Say(kWarning + "The password could not be stored.  Goodbye!" + std::string(kLineEnd));
      return DialogueResult{false, {}, "password not stored"};
    }
    const PasswordClaim claim = passwords.claim(name, hash);
    if (claim.stored) return DialogueResult{true, name, {}};
    if (!claim.error.empty()) {
      ask.Say(kWarning + "The password could not be stored.  Goodbye!" + std::string(kLineEnd));
      return DialogueResult{false, {}, "password not stored: " + claim.error};
    }
    // Someone claimed the name meanwhile: it is theirs now, so its password is asked.
    lookup = passwords.find(name);
    if (!lookup.error.empty()) return unreadable(lookup.error);
    stored = lookup.hash;
    if (!stored) {
      ask.Say(kWarning + "The password could not be stored.  Goodbye!" + std::string(kLineEnd));
      return DialogueResult{false, {}, "password not stored"};
    }
  }

  for (int tries = 1;; ++tries) {
    std::string typed;
    ask.Ask("Enter your password: ");
    if (Outcome o = ask.ReadLine(kMaxPassword, true, typed); o != Outcome::kLine) {
      return Ended(ask, o, {});
    }
    if (passwords.matches(*stored, typed)) return DialogueResult{true, name, {}};
    passwords.pause(times.wrong_password_ms);
    if (tries >= kWrongPasswordsAllowed) {
      ask.Say(kWarning + "Wrong password three times.  Goodbye!" + std::string(kLineEnd));
      return DialogueResult{false, {}, "wrong password three times, " + name};
    }
    ask.Say(kWarning + "Wrong password." + std::string(kLineEnd));
  }
}

}  // namespace kerblo
