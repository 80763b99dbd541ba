/*
 * Separates a caller's bytes into request heads and WebSocket frames, wherever the reads happen to
 * split them, and copies to out what may pass. Feed hands the rest of its input to FeedHead until
 * a head asks for a WebSocket, and from then on to FeedFrame; both take what they use off the
 * front of the view. A fault is final: later calls to Feed return false and add nothing.
 * CloseStatus and Why report that fault, and ClientCloseFrame turns a status into bytes for the
 * stream.
 */
#include "server/web_frame_watch.h"

#include <algorithm>
#include <cctype>

namespace kerblo {
namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";
// A head longer than this is libwebsockets' to refuse; only its end is looked for.
constexpr std::size_t kMaxWatchedHead = std::size_t{32} * 1024;
constexpr std::uint8_t kMaskBit = 0x80;
constexpr std::uint8_t kLengthBits = 0x7f;
// Length values up to 125 are the length itself; 126 and 127 mean that it follows in 2 or 8 bytes.
constexpr std::uint8_t kLength16 = 126;
constexpr std::uint8_t kLength64 = 127;
constexpr std::size_t kMaskKeyBytes = 4;

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// The head asks for a WebSocket: an Upgrade header naming websocket.
bool AsksForWebSocket(std::string_view head) {
  const std::string lower = Lower(head);
  std::size_t at = 0;
  while ((at = lower.find("\nupgrade:", at)) != std::string::npos) {
    const std::size_t end = lower.find('\n', at + 1);
    if (lower.substr(at, end - at).find("websocket") != std::string::npos) return true;
    // The search resumes on this line feed, since it may begin the next match; without one, at is
    // npos and the loop ends.
    at = end;
  }
  return false;
}

}  // namespace

bool WebFrameWatch::Feed(std::string_view bytes, std::string& out) {
  while (fault_ == Fault::kNone && !bytes.empty()) {
    if (!(frames_ ? FeedFrame(bytes, out) : FeedHead(bytes, out))) return false;
  }
  return fault_ == Fault::kNone;
}

bool WebFrameWatch::FeedHead(std::string_view& bytes, std::string& out) {
  // Looked for from three bytes back, so that an end split across reads is found.
  const std::size_t from = head_.size() < 3 ? 0 : head_.size() - 3;
  const std::size_t take = std::min(bytes.size(), kMaxWatchedHead);
  head_.append(bytes.substr(0, take));
  const std::size_t end = head_.find(kHeadEnd, from);
  if (end == std::string::npos) {
    out.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (head_.size() > kMaxWatchedHead) head_.erase(0, head_.size() - 3);
    return true;
  }
  // Bytes of this read that belong to the head: with 10 held before, 50 taken and the end found at
  // 30, 50 - (60 - 34) = 24. The rest stays in bytes for the next head or frame.
  const std::size_t used = take - (head_.size() - (end + kHeadEnd.size()));
  out.append(bytes.substr(0, used));
  bytes.remove_prefix(used);
  frames_ = AsksForWebSocket(head_.substr(0, end + 2));
  head_.clear();
  return true;
}

bool WebFrameWatch::FeedFrame(std::string_view& bytes, std::string& out) {
  if (payload_left_ > 0) {
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(payload_left_, bytes.size()));
    out.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    payload_left_ -= take;
    return true;
  }
  // One header byte a call, held back from out until the header is complete; the longest, 2 + 8 +
  // 4 bytes, just fits the array.
  header_[header_have_++] = static_cast<std::uint8_t>(bytes.front());
  bytes.remove_prefix(1);
  if (header_have_ < 2) return true;
  if ((header_[1] & kMaskBit) == 0) {
    fault_ = Fault::kNotMasked;
    return false;
  }
  const std::uint8_t short_length = header_[1] & kLengthBits;
  const std::size_t length_bytes =
      short_length == kLength16 ? 2 : (short_length == kLength64 ? 8 : 0);
  if (header_have_ < 2 + length_bytes) return true;
  // True once per frame, at the last length byte, so the size is judged before the mask key comes.
  // Length bytes 0x01 0x00 give 256; exactly kMaxWebFrame still passes.
  if (header_have_ == 2 + length_bytes) {
    declared_ = short_length;
    if (length_bytes > 0) {
      declared_ = 0;
      for (std::size_t i = 0; i < length_bytes; ++i) declared_ = declared_ << 8U | header_[2 + i];
    }
    if (declared_ > kMaxWebFrame) {
      fault_ = Fault::kTooLarge;
      return false;
    }
  }
  if (header_have_ < 2 + length_bytes + kMaskKeyBytes) return true;
  // The header is whole and within the rules: it passes, and its payload after it.
  out.append(reinterpret_cast<const char*>(header_.data()), header_have_);
  header_have_ = 0;
  payload_left_ = declared_;
  return true;
}

int WebFrameWatch::CloseStatus() const {
  switch (fault_) {
    case Fault::kNotMasked:
      return 1002;  // protocol error
    case Fault::kTooLarge:
      return 1009;  // message too big
    case Fault::kNone:
      break;
  }
  return 0;
}

std::string WebFrameWatch::Why() const {
  switch (fault_) {
    case Fault::kNotMasked:
      return "web frame not masked";
    case Fault::kTooLarge:
      return "web frame of " + std::to_string(declared_) + " bytes declared";
    case Fault::kNone:
      break;
  }
  return {};
}

std::string ClientCloseFrame(int status) {
  // FIN + close, masked with a key of zeros, two bytes of status.
  std::string frame = {'\x88', '\x82', '\0', '\0', '\0', '\0'};
  // High byte first: 1002 is sent as 0x03 0xEA.
  frame += static_cast<char>((status >> 8) & 0xff);
  frame += static_cast<char>(status & 0xff);
  return frame;
}

}  // namespace kerblo
