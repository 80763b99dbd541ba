// The web listener's gate: the page on a plain GET, and the check of a
// WebSocket's upgrade (at /play, from the page's own origin or an allowed one)
// before the connection may become the game's channel.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct lws;

namespace kerblo {

// The WebSocket's path.
inline constexpr std::string_view kWebGamePath = "/play";

class WebGate {
 public:
  // page_file: the page's index.html; origins: the NormalOrigins allowed
  // besides the page's own.
  WebGate(std::string page_file, std::vector<std::string> origins)
      : page_file_(std::move(page_file)), origins_(std::move(origins)) {}

  // A request for uri: the page, or its refusal (400 at the game's path
  // without an upgrade, 404 elsewhere). libwebsockets' answer to its HTTP
  // callback: -1 closes the connection.
  int ServeRequest(lws* wsi, const char* uri);
  // The page is out: the connection closes (the game comes on one of its
  // own). libwebsockets' answer to its file-completion callback.
  int PageSent();
  // Whether the upgrade wsi asks for may become the game's WebSocket; when
  // not, it is answered 403 and the refusal kept for the log.
  bool LetIn(lws* wsi);

  // What the connection came to without a game: the page sent, or why its
  // WebSocket was refused ("" when neither).
  const std::string& Verdict() const { return verdict_; }

 private:
  std::string page_file_;
  std::vector<std::string> origins_;
  std::string verdict_;
};

}  // namespace kerblo
