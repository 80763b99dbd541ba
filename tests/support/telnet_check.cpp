// CheckTelnetFilter.
#include "support/telnet_check.h"

#include <cstdint>
#include <span>

#include "support/linked_telnet.h"
#include "terminal/telnet_filter.h"

namespace kerblo::testing {
namespace {

// Runs the same input through two filters, one fed in pieces and one in a single call, and
// compares what they report. The first rule found broken comes back as a sentence; an empty string
// means all held. CheckTelnetFilter repeats this for three option sets, with new filters each
// time.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string CheckWith(std::string_view input, TelnetFilter::Options options) {
  // Sizes run from 1 to 64: a first byte of 65 gives 1 + 65 % 64 = 2. The cast keeps bytes above
  // 127 from giving a negative remainder.
  const std::size_t piece = input.empty() ? 1 : 1 + static_cast<unsigned char>(input[0]) % 64;
  TelnetFilter pieces(LinkedTelnetCalls(), options);
  // Replies queued before any input are dropped, for both filters, so only answers to the input
  // are compared.
  pieces.TakeReplies();
  std::string data;
  std::string replies;
  for (std::size_t at = 0; at < input.size(); at += piece) {
    const std::string_view bytes = input.substr(at, piece);
    pieces.Receive(Bytes(bytes));
    const std::string got = pieces.TakeData();
    if (got.size() > bytes.size()) return "a piece gave more data than it had bytes";
    const std::string answers = pieces.TakeReplies();
    if (answers.size() > TelnetFilter::kMaxReplyBytes) return "answers beyond their limit";
    data += got;
    replies += answers;
  }
  TelnetFilter whole(LinkedTelnetCalls(), options);
  whole.TakeReplies();
  whole.Receive(Bytes(input));
  if (whole.TakeData() != data) return "the pieces gave other data than the whole";
  // Compared only when more than 64 bytes short of the limit: were it 1,000, 935 bytes would be
  // compared and 936 not.
  const std::string whole_replies = whole.TakeReplies();
  // The whole's answers are cut at the limit where the pieces' were taken in time.
  if (whole_replies.size() + 64 < TelnetFilter::kMaxReplyBytes && whole_replies != replies) {
    return "the pieces gave other answers than the whole";
  }
  const std::string encoded = whole.Encode(data);
  std::string decoded;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    decoded += encoded[i];
    // The second 255 of a pair is skipped: 255 255 65 decodes to 255 65. A lone one at the end
    // fails before any read past it.
    if (encoded[i] == '\xff') {
      if (i + 1 >= encoded.size() || encoded[i + 1] != '\xff') return "a 255 not doubled";
      ++i;
    }
  }
  if (decoded != data) return "the encoding changed other bytes";
  if (whole.WindowState() != pieces.WindowState() || whole.Window() != pieces.Window()) {
    return "the pieces gave another window than the whole";
  }
  if (!options.ask_window_size && whole.WindowState() != TelnetFilter::WindowAnswer::kNotAsked) {
    return "a window kept that was never asked for";
  }
  const std::string& type = whole.TerminalType();
  if (type != pieces.TerminalType()) return "the pieces gave another terminal type than the whole";
  if (!options.ask_terminal_type && !type.empty()) {
    return "a terminal type kept that was never asked for";
  }
  if (type.size() > TelnetFilter::kMaxTerminalType) return "a terminal type beyond its limit";
  for (const char c : type) {
    // Bytes from 128 up fail whether char is signed or not: they are either negative or above '~'.
    if (c < ' ' || c > '~') return "a terminal type with a byte that is not printable";
  }
  return {};
}

}  // namespace

std::string CheckTelnetFilter(std::string_view input) {
  if (std::string broken = CheckWith(input, {}); !broken.empty()) return broken;
  if (std::string broken = CheckWith(input, {.ask_window_size = true}); !broken.empty()) {
    return broken;
  }
  return CheckWith(input, {.ask_terminal_type = true});
}

}  // namespace kerblo::testing
