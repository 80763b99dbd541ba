// A web player's connection, served with libwebsockets in the visit's own
// process: the page on a plain GET, the game on a WebSocket at /play from the
// page's own origin. The WebSocket's binary messages carry the player's keys
// (UTF-8) one way and the door's output (UTF-8, as a utf8 caller terminal
// gets it) the other; before the door the name dialogue speaks through it as
// through any caller's channel.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/child_process.h"
#include "server/caller_channel.h"
#include "server/web_frame_watch.h"

namespace kerblo {

// The web listener's certificate chain and private key (PEM), as read when the
// server started or last read its settings again.
struct WebTlsPair {
  std::string cert;
  std::string key;
};

// Reads the pair from its files and checks that the key is the certificate's:
// "" when it serves, else why not.
std::string LoadWebTlsPair(const std::string& cert_file, const std::string& key_file,
                           WebTlsPair& pair);

struct WebSettings {
  std::string page_file;             // the page's index.html
  std::vector<std::string> origins;  // NormalOrigins allowed besides the page's own
  // Given, the connection speaks TLS (1.2 or 1.3) with this pair: https:// and wss://.
  const WebTlsPair* tls = nullptr;
};

// The WebSocket's path.
inline constexpr std::string_view kWebGamePath = "/play";

class WebCaller : public CallerChannel {
 public:
  // Takes the connection fd (closed with the caller), and what was read of it
  // already.
  WebCaller(int fd, WebSettings settings, const std::string& read_already = {});
  ~WebCaller() override;
  WebCaller(const WebCaller&) = delete;
  WebCaller& operator=(const WebCaller&) = delete;

  // Answers the connection's HTTP requests until it opens the game's WebSocket
  // (true) or ends without one within the time (false; how says why).
  bool AwaitGame(int limit_ms, std::string& how);

  ChannelRead Read(std::string& data, int timeout_ms) override;
  // bytes are code page 437; the page gets them as UTF-8.
  bool Write(std::string_view bytes) override;
  std::string TerminalType() const override { return "xterm"; }
  // Why the connection was closed for a broken frame ("" if it was not).
  std::string Fault() const;

  // Relays between the WebSocket and door_fd, the door's socket, until the
  // door has ended; the page gets the door's last words, then a normal close.
  // When the player goes, the door reads end of file. signal_fd is
  // OpenServerSignals': SIGTERM and SIGINT go on to the door. The door's exit
  // code, or 128 + the signal that ended it.
  int RelayToDoor(int door_fd, pid_t door, int signal_fd);

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace kerblo
