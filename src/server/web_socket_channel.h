// The game's WebSocket once the gate has let it in: the name dialogue's
// channel (the player's keys from UTF-8 to code page 437, the door's bytes the
// other way), then the relay's byte mover between it and the door's socket.
// libwebsockets drives it through its callbacks; what belongs to one of its
// connections is kept in that connection's per-session data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/server_process.h"
#include "server/caller_channel.h"
#include "server/web_keys.h"

struct lws;
struct lws_context;

namespace kerblo {

class DoorRelayPolicy;

// libwebsockets' per-session data of the player's connection, zeroed when the
// connection is made and again when it becomes the WebSocket.
struct WebSession {
  std::size_t frame_bytes;  // of the message frame being received
  bool in_frame;            // part of that frame has come
  bool paused;              // not read until the door has taken what came
  bool closing;             // closed (normally) once what is held for the page is out
};

// The per-session data of the door's socket.
struct DoorSession {
  bool paused;  // not read until the page has taken what came
};

class WebSocketChannel final : public CallerChannel {
 public:
  explicit WebSocketChannel(lws_context* context) : context_(context) {}

  ChannelRead Read(std::string& data, int timeout_ms) override;
  // bytes are code page 437; the page gets them as UTF-8.
  bool Write(std::string_view bytes) override;
  std::string TerminalType() const override { return "xterm"; }

  // Relays between the WebSocket and door_fd, the door's socket, until the
  // door has ended, as DoorRelayPolicy says; the page gets the door's last
  // words, then a normal close. signal_fd is OpenServerSignals'. The visit's
  // exit code.
  int RelayToDoor(int door_fd, pid_t door, int signal_fd);

  // One round of the context's poll, woken by the deadline at the latest.
  void ServiceUntil(std::int64_t deadline_ms);
  bool Open() const { return ws_ != nullptr && !gone_; }
  // The player's connection has ended (the WebSocket, or the request before it).
  bool Gone() const { return gone_; }

  // libwebsockets' callbacks of the player's connection: the WebSocket is
  // open, a message's piece came, it may be written, it is gone.
  void Opened(lws* wsi) { ws_ = wsi; }
  int FromPage(lws* wsi, WebSession& session, const void* in, std::size_t len);
  int ToPage(lws* wsi, WebSession& session);
  void CallerGone();
  // ... of the door's socket and of the signals' descriptor.
  int FromDoor(DoorSession& session, const void* in, std::size_t len);
  int ToDoor(lws* wsi);
  void DoorGone() { door_ = nullptr; }
  void SignalsCame(lws* wsi);
  void SignalsGone() { signals_ = nullptr; }

 private:
  lws_context* context_;
  lws* ws_ = nullptr;                  // the game's WebSocket while it is open
  lws* door_ = nullptr;                // the door's socket while the relay has it
  lws* signals_ = nullptr;             // the signals' descriptor while the relay has it
  DoorRelayPolicy* policy_ = nullptr;  // while the relay runs
  Utf8KeyDecoder decoder_;
  std::string keys_;          // the player's keys (CP437) not yet read by the dialogue
  std::string to_page_;       // UTF-8 for the page
  std::string to_door_;       // CP437 for the door
  std::size_t received_ = 0;  // before the door
  bool gone_ = false;         // the player's connection has ended
  bool too_much_ = false;     // ended for a frame over the limit
};

}  // namespace kerblo
