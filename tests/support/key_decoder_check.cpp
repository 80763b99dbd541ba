#include "support/key_decoder_check.h"

#include <cstdint>
#include <vector>

#include "terminal/key_decoder.h"

namespace kerblo::testing {
namespace {

// Not fed to the decoder: a pause long enough to settle a pending ESC.
constexpr std::uint8_t kPauseByte = 0xFE;

bool IsFunctionScan(int scan) {
  // F1-F10 plain, Shift, Ctrl and Alt, then F11 and F12 in the same four kinds.
  return (scan >= 59 && scan <= 68) || (scan >= 84 && scan <= 113) || (scan >= 133 && scan <= 140);
}

// The caller's line: every sequence dropped, so each key is a byte typed (DEL
// read as backspace) and a 0 comes only from a NUL typed.
std::string CheckCallerKeyDecoding(std::string_view bytes) {
  KeyDecoder decoder(KeyDecoder::Sequences::kDropped);
  std::int64_t now = 0;
  std::size_t fed = 0;
  std::size_t keys = 0;
  const bool typed_nul = bytes.find('\0') != std::string_view::npos;
  const auto take = [&]() -> std::string {
    while (decoder.HasKey()) {
      const std::uint8_t key = decoder.TakeKey();
      ++keys;
      if (key == 127) return "the caller's DEL came out as a key";
      if (key == 0 && !typed_nul) return "a 0 key from the caller's line";
    }
    return keys > fed ? "more keys than bytes from the caller" : "";
  };
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == kPauseByte) {
      now += kLoneEscapeMs;
      continue;
    }
    // Odd bytes come as they are read, even ones after waiting in the ring.
    if (byte % 2 == 0) {
      decoder.FeedHeld(byte, ++now);
    } else {
      decoder.Feed(byte, ++now);
    }
    ++fed;
    if (decoder.MsUntilSettled(now) > kLoneEscapeMs) return "settle time beyond the escape time";
    if (std::string broken = take(); !broken.empty()) return broken;
  }
  decoder.Tick(now + kLoneEscapeMs);
  if (std::string broken = take(); !broken.empty()) return broken;
  if (decoder.MsUntilSettled(now + kLoneEscapeMs) != -1) {
    return "the caller's line still pending after the escape time";
  }
  return "";
}

}  // namespace

std::string CheckKeyDecoding(std::string_view bytes) {
  if (std::string broken = CheckCallerKeyDecoding(bytes); !broken.empty()) return broken;
  KeyDecoder decoder;
  std::int64_t now = 0;
  std::vector<int> keys;
  std::size_t fed = 0;
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == kPauseByte) {
      now += kLoneEscapeMs;
      continue;
    }
    decoder.Feed(byte, ++now);
    ++fed;
    if (decoder.MsUntilSettled(now) > kLoneEscapeMs) return "settle time beyond the escape time";
    while (decoder.HasKey()) keys.push_back(decoder.TakeKey());
    if (keys.size() > 2 * fed) return "more than two keys for one byte";
  }
  decoder.Tick(now + kLoneEscapeMs);
  while (decoder.HasKey()) keys.push_back(decoder.TakeKey());
  if (decoder.MsUntilSettled(now + kLoneEscapeMs) != -1)
    return "still pending after the escape time";
  // A NUL typed on its own is the key 0 too; without one in the input, every 0
  // must be the first half of a function key.
  const bool typed_nul = bytes.find('\0') != std::string_view::npos;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == 127) return "DEL came out as a key";
    if (keys[i] != 0 || typed_nul) continue;
    if (i + 1 == keys.size() || !IsFunctionScan(keys[i + 1])) {
      return "a 0 key without the scan code of a function key after it";
    }
    ++i;
  }
  return "";
}

}  // namespace kerblo::testing
