// The WebSocket's bytes both ways, each side read only while the other has
// room: the page's keys to the dialogue or the door, the door's output to the
// page in binary messages of at most 16 KiB.
#include "server/web_socket_channel.h"

#include <libwebsockets.h>

#include <algorithm>

#include "platform/door_child.h"
#include "server/web_frame_watch.h"
#include "terminal/cp437.h"

namespace kerblo {
namespace {

// Moves bytes between the player's WebSocket and the door through three buffers: keys_ before the
// door runs, then to_door_, and to_page_ for output. Read, Write and RelayToDoor block by turning
// libwebsockets' loop in ServiceUntil, and the callbacks it makes fill and drain the buffers
// meanwhile. Whether policy_ is set decides where the page's keys go. A buffer that reaches
// kHighWater stops the reading of its source, and the paused flag in that connection's session
// data records that it must be resumed.
constexpr std::size_t kChunk = 16384;                   // the most one output frame holds
constexpr std::size_t kHighWater = std::size_t{65536};  // a side holding this much stops the other
constexpr int kWriteLimitMs = 10000;
constexpr int kIdleWakeMs = 60000;
constexpr int kUnwatchedDoorMs = 100;

// The cast is unchecked: Session must be the type that belongs to wsi's connection.
template <typename Session>
Session& SessionOf(lws* wsi) {
  return *static_cast<Session*>(lws_wsi_user(wsi));
}

}  // namespace

void WebSocketChannel::ServiceUntil(std::int64_t deadline_ms) {
  const std::int64_t left = deadline_ms - MonotonicMilliseconds();
  if (left <= 0) return;
  lws_sorted_usec_list_t wake{};
  // The timer's callback does nothing; its expiry alone ends the poll. It lives on this stack
  // frame, so it must be cancelled before the return, or the context would keep a pointer to dead
  // memory.
  lws_sul_schedule(
      context_, 0, &wake, [](lws_sorted_usec_list_t*) {},
      static_cast<lws_usec_t>(left) * LWS_US_PER_MS);
  // A failed poll counts as a lost connection, which ends the waiting loops of Read and Write.
  if (lws_service(context_, 0) < 0) gone_ = true;
  lws_sul_cancel(&wake);
}

ChannelRead WebSocketChannel::Read(std::string& data, int timeout_ms) {
  const std::int64_t deadline = MonotonicMilliseconds() + timeout_ms;
  while (keys_.empty() && !gone_ && MonotonicMilliseconds() < deadline) ServiceUntil(deadline);
  // Checked before keys_, so that input over the limit is not handed out. Keys that came before a
  // plain close are still delivered, and kClosed follows on the next call.
  if (received_ > kMaxBytesBeforeDoor || too_much_) return ChannelRead::kTooMuch;
  if (!keys_.empty()) {
    data += keys_;
    keys_.clear();
    return ChannelRead::kData;
  }
  return gone_ ? ChannelRead::kClosed : ChannelRead::kTimedOut;
}

bool WebSocketChannel::Write(std::string_view bytes) {
  if (!Open()) return false;
  to_page_ += Cp437ToUtf8(bytes);
  lws_callback_on_writable(ws_);
  const std::int64_t deadline = MonotonicMilliseconds() + kWriteLimitMs;
  while (!to_page_.empty() && !gone_ && MonotonicMilliseconds() < deadline) {
    ServiceUntil(deadline);
  }
  return to_page_.empty() && !gone_;
}

int WebSocketChannel::RelayToDoor(int door_fd, pid_t door, int signal_fd) {
  DoorProcess child(door);
  DoorRelayPolicy policy(child);
  // Set before the polling starts: from here FromPage sends keys to to_door_ instead of keys_.
  policy_ = &policy;
  lws_vhost* vhost = lws_get_vhost_by_name(context_, "default");
  lws_sock_file_fd_type door_socket{};
  door_socket.sockfd = door_fd;
  door_ = lws_adopt_descriptor_vhost(vhost, LWS_ADOPT_SOCKET, door_socket, "kerblo-door", nullptr);
  lws_sock_file_fd_type signals{};
  signals.filefd = signal_fd;
  signals_ = lws_adopt_descriptor_vhost(vhost, LWS_ADOPT_RAW_FILE_DESC, signals, "kerblo-signals",
                                        nullptr);
  // Keys typed ahead go to the door first, in front of whatever the relay brings.
  to_door_ += keys_;
  keys_.clear();
  if (door_ != nullptr && !to_door_.empty()) lws_callback_on_writable(door_);
  policy.TakeSignals(signal_fd);
  for (;;) {
    // The WebSocket closes itself: until it has, the page has its close to get.
    const RelayTurn turn = policy.Turn(RelaySides{.caller_open = Open(),
                                                  .door_open = door_ != nullptr,
                                                  .for_door = !to_door_.empty(),
                                                  .for_caller = Open()},
                                       MonotonicMilliseconds());
    if (turn.stop) break;
    if (turn.door_eof) ShutDownSending(door_fd);
    if (turn.close_caller && Open()) {
      // ToPage does the closing, once to_page_ is empty, hence the request for a writable
      // callback.
      SessionOf<WebSession>(ws_).closing = true;
      lws_callback_on_writable(ws_);
    }
    // Idle callers cost nothing: every event comes on a descriptor, the
    // door's end on the signals' (without it, the door is looked at often).
    int wait_ms = turn.wait_ms;
    if (wait_ms < 0) wait_ms = signals_ != nullptr ? kIdleWakeMs : kUnwatchedDoorMs;
    ServiceUntil(MonotonicMilliseconds() + wait_ms);
  }
  // The policy is local to this call, so later callbacks must not find a pointer to it.
  policy_ = nullptr;
  return policy.Finish();
}

int WebSocketChannel::FromPage(lws* wsi, WebSession& session, const void* in, std::size_t len) {
  if (!session.in_frame) session.frame_bytes = 0;
  session.frame_bytes += len;
  const std::size_t remaining = lws_remaining_packet_payload(wsi);
  session.in_frame = remaining != 0;
  // The bytes still to come count as well: with 1000 here and 50000 remaining, 51000 is checked,
  // so too large a frame is refused at its first piece.
  if (session.frame_bytes + remaining > kMaxWebFrame) {
    lws_close_reason(wsi, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE, nullptr, 0);
    gone_ = true;
    too_much_ = true;
    return -1;
  }
  const std::string keys = decoder_.Feed(std::string_view(static_cast<const char*>(in), len));
  if (policy_ == nullptr) {
    received_ += len;
    keys_ += keys;
    return 0;
  }
  if (door_ == nullptr) return 0;
  to_door_ += keys;
  lws_callback_on_writable(door_);
  if (to_door_.size() >= kHighWater) {
    lws_rx_flow_control(wsi, 0);
    session.paused = true;
  }
  return 0;
}

int WebSocketChannel::ToPage(lws* wsi, WebSession& session) {
  if (!to_page_.empty()) {
    const std::size_t count = std::min(to_page_.size(), kChunk);
    // libwebsockets writes the frame's header into the LWS_PRE bytes before the payload, so they
    // must exist.
    std::string frame(LWS_PRE, '\0');
    frame.append(to_page_, 0, count);
    auto* payload = reinterpret_cast<unsigned char*>(frame.data() + LWS_PRE);
    // One write for each writable callback: 40000 bytes leave as 16384, 16384 and 7232. A chunk
    // may end inside a UTF-8 character, which a binary message allows and a text message does not.
    if (lws_write(wsi, payload, count, LWS_WRITE_BINARY) < static_cast<int>(count)) return -1;
    to_page_.erase(0, count);
    // The door is read again only below 32768, half the mark that stopped it, so that reading does
    // not flip on and off around one size.
    if (door_ != nullptr && to_page_.size() < kHighWater / 2) {
      if (DoorSession& door = SessionOf<DoorSession>(door_); door.paused) {
        lws_rx_flow_control(door_, 1);
        door.paused = false;
      }
    }
  }
  if (!to_page_.empty() || session.closing) lws_callback_on_writable(wsi);
  if (to_page_.empty() && session.closing) {
    lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
    return -1;
  }
  return 0;
}

// With ws_ null, Open() is false, and neither side touches the ended connection's session data.
void WebSocketChannel::CallerGone() {
  ws_ = nullptr;
  gone_ = true;
}

int WebSocketChannel::FromDoor(DoorSession& session, const void* in, std::size_t len) {
  if (!Open()) return 0;
  to_page_.append(static_cast<const char*>(in), len);
  lws_callback_on_writable(ws_);
  if (to_page_.size() >= kHighWater && door_ != nullptr) {
    lws_rx_flow_control(door_, 0);
    session.paused = true;
  }
  return 0;
}

int WebSocketChannel::ToDoor(lws* wsi) {
  if (to_door_.empty()) return 0;
  std::string bytes(LWS_PRE, '\0');
  bytes += to_door_;
  auto* payload = reinterpret_cast<unsigned char*>(bytes.data() + LWS_PRE);
  if (lws_write(wsi, payload, to_door_.size(), LWS_WRITE_RAW) < 0) return -1;
  to_door_.clear();
  // to_door_ is empty now, so a page stopped by FromPage may be read again.
  if (ws_ != nullptr) {
    if (WebSession& page = SessionOf<WebSession>(ws_); page.paused) {
      lws_rx_flow_control(ws_, 1);
      page.paused = false;
    }
  }
  return 0;
}

void WebSocketChannel::SignalsCame(lws* wsi) {
  if (policy_ != nullptr) policy_->TakeSignals(lws_get_socket_fd(wsi));
}

}  // namespace kerblo
