// The name and password questions, with the line editing a caller's terminal
// needs: echo, backspace, and keys that are not text ignored.
#include "server/name_dialogue.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/exit_codes.h"
#include "records/player_name.h"
#include "terminal/ansi.h"
#include "terminal/key_decoder.h"

namespace kerblo {
namespace {

constexpr int kWrongPasswordsAllowed = 3;
constexpr std::size_t kMaxPassword = 64;
constexpr std::size_t kMinPassword = 4;
constexpr char kCr = '\r';
constexpr char kBackspace = 8;  // the decoder's, for DEL too
constexpr std::string_view kLineEnd = "\n\r";

const std::string kQuestion = ansi::Color(ColorNumber(PcColor::kWhite));
const std::string kText = ansi::Color(ColorNumber(PcColor::kLightGrey));
const std::string kWarning = ansi::Color(ColorNumber(PcColor::kLightRed));
const std::string kAnswer = ansi::Color(ColorNumber(PcColor::kYellow));

// How a wait for the caller's key ended: kLine when a key came.
enum class Typed { kLine, kGone, kIdle, kTooLong, kTooMuch };

// A key that is typed into an answer, which alone keeps the caller from idling.
bool TypedIntoAnswer(char c) { return (c >= 32 && c < 127) || c == kCr || c == kBackspace; }

class Questions {
 public:
  Questions(CallerChannel& channel, const DialogueTimes& times)
      : channel_(channel), times_(times), started_ms_(times_.now_ms()), last_key_ms_(started_ms_) {}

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
  Typed ReadLine(std::size_t max, bool hidden, std::string& line) {
    line.clear();
    for (;;) {
      char c = 0;
      if (const Typed o = NextKey(c); o != Typed::kLine) return o;
      if (c == kCr) {
        Say(kLineEnd);
        return Typed::kLine;
      }
      if (c == kBackspace) {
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
  Typed YesNo(bool& yes) {
    Say(kQuestion + "(Yes/No)");
    for (;;) {
      char key = 0;
      if (const Typed o = NextKey(key); o != Typed::kLine) return o;
      const char c = static_cast<char>(key & ~0x20);
      if (c == 'Y' || c == 'N') {
        yes = c == 'Y';
        Say(kAnswer + (yes ? " Yes!" : " No!") + std::string(kLineEnd));
        return Typed::kLine;
      }
    }
  }

 private:
  // The next key typed (kLine), waiting up to the idle time since the last key
  // typed into an answer, and no longer than the dialogue's own limit. The
  // bytes go through the door's key decoder, on the time they were read: an
  // escape sequence (a cursor or function key) is no key and is dropped
  // whole, however it was cut across reads, DEL is Backspace, and an ESC that
  // nothing continues is the ESC key, which no answer takes.
  Typed NextKey(char& key) {
    for (;;) {
      if (gone_) {
        // A write failed: the channel tells whether the caller went or was sent away.
        std::string ignored;
        return channel_.Read(ignored, 0) == ChannelRead::kTooMuch ? Typed::kTooMuch : Typed::kGone;
      }
      if (keys_.HasKey()) {
        key = static_cast<char>(keys_.TakeKey());
        if (TypedIntoAnswer(key)) last_key_ms_ = times_.now_ms();
        return Typed::kLine;
      }
      const std::int64_t now = times_.now_ms();
      const std::int64_t overall_left = started_ms_ + times_.overall_ms - now;
      const std::int64_t idle_left = last_key_ms_ + times_.idle_ms - now;
      if (idle_left <= 0) return Typed::kIdle;
      if (overall_left <= 0) return Typed::kTooLong;
      std::string bytes;
      const ChannelRead read =
          channel_.Read(bytes, static_cast<int>(std::min(overall_left, idle_left)));
      if (read == ChannelRead::kClosed) return Typed::kGone;
      if (read == ChannelRead::kTooMuch) return Typed::kTooMuch;
      const std::int64_t read_at = times_.now_ms();
      for (const char c : bytes) keys_.Feed(static_cast<std::uint8_t>(c), read_at);
    }
  }

  CallerChannel& channel_;
  const DialogueTimes& times_;
  std::int64_t started_ms_;
  std::int64_t last_key_ms_;
  KeyDecoder keys_{KeyDecoder::Sequences::kDropped};
  bool gone_ = false;
};

// The dialogue's end without a name, said in how for the log.
DialogueResult Refused(std::string how) {
  return DialogueResult{{}, Outcome(kVisitEndedEarly, std::move(how))};
}

DialogueResult Ended(Questions& ask, Typed outcome, const std::string& how) {
  if (outcome == Typed::kIdle) {
    ask.Say(kLineEnd);
    ask.Say(kText + "No key for a minute.  Goodbye!" + std::string(kLineEnd));
    return Refused("idle at the questions");
  }
  if (outcome == Typed::kTooLong) {
    ask.Say(kLineEnd);
    ask.Say(kText + "The questions took too long.  Goodbye!" + std::string(kLineEnd));
    return Refused("too long at the questions");
  }
  if (outcome == Typed::kTooMuch) {
    return Refused("sent more than 64 KiB at the questions");
  }
  return Refused(outcome == Typed::kGone ? "hung up at the questions" : how);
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
    if (Typed o = ask.ReadLine(kNameLength, false, typed); o != Typed::kLine) {
      return Ended(ask, o, {});
    }
    name = CapitalizeName(typed);
    if (name.empty()) {
      ask.Say(kText + "Goodbye!" + std::string(kLineEnd));
      return Refused("gave no name");
    }
    // A name with @ is a player of another board, who comes by rlogin.
    if (name.find('@') != std::string::npos) {
      ask.Say(kWarning + "A name with @ belongs to a player of another board." +
              std::string(kLineEnd));
      continue;
    }
    ask.Say(kQuestion + name + ", is that correct? ");
    bool yes = false;
    if (Typed o = ask.YesNo(yes); o != Typed::kLine) return Ended(ask, o, {});
    if (yes) break;
  }

  // A file that cannot be read says nothing of the name: its owner must not be
  // greeted as new, nor offered a new password.
  const auto unreadable = [&ask](const Outcome& read) {
    ask.Say(kWarning + "The passwords cannot be checked just now.  Goodbye!" +
            std::string(kLineEnd));
    return Refused(read.Why);
  };
  PasswordLookup lookup = passwords.find(name);
  if (!lookup.outcome.Ok()) return unreadable(lookup.outcome);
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
    if (Typed o = ask.ReadLine(kMaxPassword, true, first); o != Typed::kLine) {
      return Ended(ask, o, {});
    }
    if (first.size() < kMinPassword) {
      ask.Say(kWarning + "A password needs at least 4 characters." + std::string(kLineEnd));
      continue;
    }
    ask.Ask("Type the password again: ");
    if (Typed o = ask.ReadLine(kMaxPassword, true, second); o != Typed::kLine) {
      return Ended(ask, o, {});
    }
    if (first != second) {
      if (++wrong >= kWrongPasswordsAllowed) {
        ask.Say(kWarning + "The passwords did not match.  Goodbye!" + std::string(kLineEnd));
        return Refused("passwords did not match");
      }
      ask.Say(kWarning + "The passwords did not match." + std::string(kLineEnd));
      continue;
    }
    const std::string hash = passwords.hash(first);
    if (hash.empty()) {
      ask.Say(kWarning + "The password could not be stored.  Goodbye!" + std::string(kLineEnd));
      return Refused("password not stored");
    }
    const PasswordClaim claim = passwords.claim(name, hash);
    if (claim.stored) return DialogueResult{name, {}};
    if (!claim.outcome.Ok()) {
      ask.Say(kWarning + "The password could not be stored.  Goodbye!" + std::string(kLineEnd));
      return Refused("password not stored: " + claim.outcome.Why);
    }
    // Someone claimed the name meanwhile: it is theirs now, so its password is asked.
    lookup = passwords.find(name);
    if (!lookup.outcome.Ok()) return unreadable(lookup.outcome);
    stored = lookup.hash;
    if (!stored) {
      ask.Say(kWarning + "The password could not be stored.  Goodbye!" + std::string(kLineEnd));
      return Refused("password not stored");
    }
  }

  for (int tries = 1;; ++tries) {
    std::string typed;
    ask.Ask("Enter your password: ");
    if (Typed o = ask.ReadLine(kMaxPassword, true, typed); o != Typed::kLine) {
      return Ended(ask, o, {});
    }
    if (passwords.matches(*stored, typed)) return DialogueResult{name, {}};
    passwords.pause(times.wrong_password_ms);
    if (tries >= kWrongPasswordsAllowed) {
      ask.Say(kWarning + "Wrong password three times.  Goodbye!" + std::string(kLineEnd));
      return Refused("wrong password three times, " + name);
    }
    ask.Say(kWarning + "Wrong password." + std::string(kLineEnd));
  }
}

}  // namespace kerblo
