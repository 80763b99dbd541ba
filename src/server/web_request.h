// The web caller's first request head, read before libwebsockets is given the
// connection: its size is checked against the limit here (so that an
// oversized one is answered, not dropped), and a trusted proxy's
// X-Forwarded-For is read from it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/server_sockets.h"

namespace kerblo {

// The most a request head (its line and headers, blank line included) may hold.
inline constexpr std::size_t kMaxRequestHead = std::size_t{16} * 1024;

// Where the head ends in bytes (just after its blank line), or nullopt while
// it has not ended.
std::optional<std::size_t> RequestHeadEnd(std::string_view bytes);

// The last hop of head's X-Forwarded-For (the address the proxy itself saw,
// as nginx's $proxy_add_x_forwarded_for appends it), nullopt without one or
// when it is no address.
std::optional<PeerAddress> ForwardedFor(std::string_view head);

// The answer to a head over kMaxRequestHead: 431, and the connection closed.
std::string HeadersTooLargeAnswer();

}  // namespace kerblo
