// The rlogin handshake and board callers' names.
#include "server/rlogin.h"

#include "platform/exit_codes.h"
#include "records/record_codec.h"

namespace kerblo {
namespace {

constexpr char kEsc = 27;

bool IsNameByte(unsigned char c) { return c >= 32 && c != 127 && c != 255; }

// The text without control bytes, 127 and 255, and without escape sequences
// (ESC, then [ or O, parameters and a final letter; or ESC and one byte), as
// the questions on a telnet line drop them.
std::string WithoutControls(std::string_view text) {
  std::string clean;
  enum class Sequence { kNone, kAfterEsc, kParameters };
  Sequence sequence = Sequence::kNone;
  for (const char c : text) {
    switch (sequence) {
      case Sequence::kNone:
        if (c == kEsc) {
          sequence = Sequence::kAfterEsc;
        } else if (IsNameByte(static_cast<unsigned char>(c))) {
          clean += c;
        }
        break;
      case Sequence::kAfterEsc:
        sequence = (c == '[' || c == 'O') ? Sequence::kParameters : Sequence::kNone;
        break;
      case Sequence::kParameters:
        if (c >= 0x40 && c <= 0x7e) sequence = Sequence::kNone;
        break;
    }
  }
  return clean;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A user name that gives no record name, said as the log says it.
RloginName NameRefused(const std::string& why) {
  return RloginName{{}, Outcome(kVisitEndedEarly, "rlogin name refused: " + why)};
}

}  // namespace

RloginHandshake::State RloginHandshake::Feed(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (state_ == State::kRefused) return state_;
    if (state_ == State::kDone) {
      rest_.append(bytes.substr(i));
      return state_;
    }
    const char c = bytes[i];
    if (++taken_ > kMaxBytes || (zeros_ == 0 && c != '\0')) {
      state_ = State::kRefused;
      return state_;
    }
    if (c == '\0') {
      if (++zeros_ == 4) state_ = State::kDone;
      continue;
    }
    fields_[zeros_ - 1] += c;
  }
  return state_;
}

std::string RloginHandshake::TerminalType() const {
  return fields_[2].substr(0, fields_[2].find('/'));
}

std::string RloginTagFault(std::string_view tag) {
  if (tag.empty()) return "an empty tag";
  if (WithoutControls(tag) != tag || Trimmed(std::string(tag)) != tag ||
      tag.find_first_of("@[]") != std::string_view::npos) {
    return "a tag with blanks at its ends, control bytes, @ or brackets";
  }
  // The tag, its @ and one character of name fit in a record name.
  if (tag.size() + 2 > kMaxUserName) {
    return "a tag of more than " + std::to_string(kMaxUserName - 2) + " characters";
  }
  return {};
}

RloginName RloginRecordName(std::string_view user, std::string_view default_tag) {
  const std::string clean = Trimmed(WithoutControls(user));
  std::string tag;
  std::string name;
  if (clean.starts_with('[')) {
    const std::size_t close = clean.find(']');
    if (close == std::string::npos) return NameRefused("no ] after the tag's [");
    tag = Trimmed(clean.substr(1, close - 1));
    name = Trimmed(clean.substr(close + 1));
  } else if (!default_tag.empty()) {
    tag = default_tag;
    name = clean;
  } else {
    return NameRefused("no [TAG] before the name (see --rlogin-tag)");
  }
  if (const std::string fault = RloginTagFault(tag); !fault.empty()) {
    return NameRefused(fault);
  }
  // The name part is cut so that "@TAG" always stays.
  name = Trimmed(name.substr(0, kMaxUserName - tag.size() - 1));
  if (name.empty()) return NameRefused("an empty name");
  return RloginName{name + "@" + tag, {}};
}

}  // namespace kerblo
