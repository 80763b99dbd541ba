// The rlogin handshake, board callers' names and the window-size filter.
#include "server/rlogin.h"

namespace kerblo {
namespace {

constexpr std::size_t kMaxRecordName = 30;
constexpr std::string_view kWindowMagic = "\xff\xff\x73\x73";

bool IsNameByte(unsigned char c) { return c >= 32 && c != 127 && c != 255; }

std::string Trimmed(std::string text) {
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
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

std::string RloginRecordName(std::string_view user) {
  std::string clean;
  for (const char c : user) {
    if (IsNameByte(static_cast<unsigned char>(c))) clean += c;
  }
  clean = Trimmed(clean);
  if (clean.starts_with('[')) {
    const std::size_t close = clean.find(']');
    if (close != std::string::npos && close > 1) {
      const std::string tag = clean.substr(1, close - 1);
      const std::string name = Trimmed(clean.substr(close + 1));
      if (!name.empty()) clean = name + "@" + tag;
    }
  }
  return Trimmed(clean.substr(0, kMaxRecordName));
}

std::string RloginWindowFilter::Filter(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    held_ += c;
    // Keep only what may still grow into a message; the rest is the caller's.
    for (;;) {
      const std::size_t compare =
          held_.size() < kWindowMagic.size() ? held_.size() : kWindowMagic.size();
      if (held_.compare(0, compare, kWindowMagic, 0, compare) == 0) break;
      out += held_.front();
      held_.erase(0, 1);
      if (held_.empty()) break;
    }
    if (held_.size() == kMessageBytes) held_.clear();
  }
  return out;
}

}  // namespace kerblo
