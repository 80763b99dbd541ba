// The escape sequences of xterm, VT220 and the Linux console for the function
// keys, with xterm's modifier parameter (2 Shift, 3 Alt, 5 Ctrl).
#include "terminal/key_decoder.h"

#include <cstdlib>

namespace kerblo {
namespace {

constexpr std::uint8_t kEscByte = 27;
constexpr std::uint8_t kDelete = 127;
constexpr std::uint8_t kBackspace = 8;
// Longest parameter text kept; longer sequences are still swallowed whole.
constexpr std::size_t kMaxParams = 16;

// The VT "n~" codes of F1-F12, by key index.
constexpr int kTildeCodes[12] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};

}  // namespace

std::uint8_t KeyDecoder::TakeKey() {
  if (keys_.empty()) return 0;
  const std::uint8_t key = keys_.front();
  keys_.pop_front();
  return key;
}

std::int64_t KeyDecoder::MsUntilSettled(std::int64_t now_ms) const {
  if (state_ == State::kGround) return -1;
  const std::int64_t left = escape_at_ + kLoneEscapeMs - now_ms;
  return left < 0 ? 0 : left;
}

void KeyDecoder::Tick(std::int64_t now_ms) {
  if (state_ == State::kGround || now_ms - escape_at_ < kLoneEscapeMs) return;
  if (state_ == State::kEscape) keys_.push_back(kEscByte);
  state_ = State::kGround;
  params_.clear();
}

void KeyDecoder::Ground(std::uint8_t byte, std::int64_t now_ms) {
  if (byte == kEscByte) {
    state_ = State::kEscape;
    escape_at_ = now_ms;
    return;
  }
  // The terminal's Backspace key sends DEL; the PC's sends 8.
  keys_.push_back(byte == kDelete ? kBackspace : byte);
}

void KeyDecoder::Feed(std::uint8_t byte, std::int64_t now_ms) {
  Tick(now_ms);
  Step(byte, now_ms);
}

void KeyDecoder::FeedHeld(std::uint8_t byte, std::int64_t now_ms) { Step(byte, now_ms); }

void KeyDecoder::Step(std::uint8_t byte, std::int64_t now_ms) {
  switch (state_) {
    case State::kGround:
      Ground(byte, now_ms);
      return;
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kCsi;
        params_.clear();
      } else if (byte == 'O') {
        state_ = State::kSs3;
        params_.clear();
      } else {
        // ESC and then an ordinary key: both are keys.
        keys_.push_back(kEscByte);
        state_ = State::kGround;
        Ground(byte, now_ms);
      }
      return;
    case State::kCsi:
      if (byte == '[' && params_.empty()) {
        state_ = State::kCsiLinux;  // the Linux console's F1-F5: ESC [ [ A-E
      } else if (byte >= 0x20 && byte <= 0x3F) {
        if (params_.size() < kMaxParams) params_ += static_cast<char>(byte);
      } else if (byte >= 0x40 && byte <= 0x7E) {
        FinishCsi(static_cast<char>(byte));
        state_ = State::kGround;
      } else {
        // A control inside a sequence: the sequence is broken off.
        state_ = State::kGround;
        params_.clear();
        Ground(byte, now_ms);
      }
      return;
    case State::kCsiLinux:
      if (byte >= 'A' && byte <= 'E') Function(byte - 'A', 1);
      state_ = State::kGround;
      return;
    case State::kSs3:
      if (sequences_ == Sequences::kDropped) {
        state_ = State::kGround;  // ESC O and the one byte of the key
        return;
      }
      if (byte >= '0' && byte <= '9') {
        if (params_.size() < kMaxParams) params_ += static_cast<char>(byte);
        return;
      }
      if (byte >= 'P' && byte <= 'S') {
        Function(byte - 'P', params_.empty() ? 1 : std::atoi(params_.c_str()));
      }
      state_ = State::kGround;
      params_.clear();
      return;
  }
}

void KeyDecoder::FinishCsi(char final_byte) {
  int first = 1;
  int modifier = 1;
  const std::size_t semicolon = params_.find(';');
  const std::string head = params_.substr(0, semicolon);
  if (!head.empty()) first = std::atoi(head.c_str());
  if (semicolon != std::string::npos) modifier = std::atoi(params_.c_str() + semicolon + 1);
  params_.clear();
  if (final_byte >= 'P' && final_byte <= 'S') {
    Function(final_byte - 'P', modifier);  // xterm F1-F4 with a modifier: ESC [ 1 ; m P
    return;
  }
  if (final_byte != '~') return;
  for (int i = 0; i < 12; ++i) {
    if (kTildeCodes[i] == first) {
      Function(i, modifier);
      return;
    }
  }
}

void KeyDecoder::Function(int key_index, int modifier) {
  if (sequences_ == Sequences::kDropped) return;
  // xterm's modifier is 1 + Shift(1) + Alt(2) + Ctrl(4); the PC has one code per
  // key for each of Shift, Ctrl and Alt, Alt taking precedence.
  const int bits = modifier > 1 ? modifier - 1 : 0;
  int shift_kind = 0;  // 0 plain, 1 Shift, 2 Ctrl, 3 Alt
  if (bits & 2) {
    shift_kind = 3;
  } else if (bits & 4) {
    shift_kind = 2;
  } else if (bits & 1) {
    shift_kind = 1;
  }
  int scan;
  if (key_index < 10) {
    scan = kScanF1 + key_index + (shift_kind == 0 ? 0 : 15 + 10 * shift_kind);
  } else {
    scan = kScanF11 + (key_index - 10) + 2 * shift_kind;
  }
  keys_.push_back(0);
  keys_.push_back(static_cast<std::uint8_t>(scan));
}

}  // namespace kerblo
