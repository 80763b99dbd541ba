// Watches a web caller's bytes on their way to libwebsockets: the request
// heads pass as they are; after the head that asks for a WebSocket, each
// frame's header is read whole before it passes, and a frame the caller did
// not mask, or one that declares more than kMaxWebFrame, stops the stream
// there, at the frame's start, however little of it has come.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kerblo {

// The most one WebSocket frame may hold; a larger one closes the connection.
inline constexpr std::size_t kMaxWebFrame = std::size_t{64} * 1024;

class WebFrameWatch {
 public:
  enum class Fault { kNone, kNotMasked, kTooLarge };

  // Takes the caller's next bytes and appends to out those that may pass.
  // False once a frame breaks the rules (out then ends where it began).
  bool Feed(std::string_view bytes, std::string& out);

  Fault Broken() const { return fault_; }
  // The WebSocket close status for the fault (1002 or 1009), 0 without one.
  int CloseStatus() const;
  // The fault as the log says it: "web frame not masked", "web frame of N bytes declared".
  std::string Why() const;

 private:
  bool FeedHead(std::string_view& bytes, std::string& out);
  bool FeedFrame(std::string_view& bytes, std::string& out);

  bool frames_ = false;  // past the WebSocket's request head
  std::string head_;     // the request head so far
  std::array<std::uint8_t, 14> header_{};
  std::size_t header_have_ = 0;
  std::uint64_t payload_left_ = 0;
  std::uint64_t declared_ = 0;
  Fault fault_ = Fault::kNone;
};

// A masked close frame with status, as a client sends it: what the watch puts
// in the place of a broken frame, so that libwebsockets answers with the same
// status and closes at once.
std::string ClientCloseFrame(int status);

}  // namespace kerblo
