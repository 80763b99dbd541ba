// A web player's connection, served with libwebsockets in the visit's own
// process: the gate (the page on a plain GET, the game on a WebSocket at
// /play from the page's own origin), then the WebSocket's channel. Its binary
// messages carry the player's keys (UTF-8) one way and the door's output
// (UTF-8, as a utf8 caller terminal gets it) the other; before the door the
// name dialogue speaks through it as through any caller's channel.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/outcome.h"
#include "server/web_gate.h"
#include "server/web_socket_channel.h"

namespace kerblo {

// The web listener's certificate chain and private key (PEM), as read when the
// server started or last read its settings again.
struct WebTlsPair {
  std::string cert;
  std::string key;
};

// Reads the pair from its files and checks that the key is the certificate's;
// a failure says why the pair does not serve.
Outcome LoadWebTlsPair(const std::string& cert_file, const std::string& key_file, WebTlsPair& pair);

struct WebSettings {
  std::string page_file;             // the page's index.html
  std::vector<std::string> origins;  // NormalOrigins allowed besides the page's own
  // Given, the connection speaks TLS (1.2 or 1.3) with this pair: https:// and wss://.
  const WebTlsPair* tls = nullptr;
};

class WebCaller {
 public:
  // Takes the connection fd (closed with the caller), and what was read of it
  // already.
  WebCaller(int fd, const WebSettings& settings, const std::string& read_already = {});
  ~WebCaller();
  WebCaller(const WebCaller&) = delete;
  WebCaller& operator=(const WebCaller&) = delete;

  // Answers the connection's HTTP requests until it opens the game's
  // WebSocket, or fails with why it ended without one within the time.
  Outcome AwaitGame(int limit_ms);
  // The game's WebSocket, once AwaitGame has opened it.
  WebSocketChannel& Channel();
  // Why the connection was closed for a broken frame ("" if it was not).
  std::string Fault() const;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace kerblo
