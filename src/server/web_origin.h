// Which pages may open a game over the web listener: a WebSocket's Origin
// header must name the site the page came from (the request's Host), or one of
// the origins the sysop allows, so that a page on another site cannot start a
// visit in the name of whoever views it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kerblo {

// An origin as "scheme://host:port", lower case and with its port given
// ("https://games.example.org" becomes "https://games.example.org:443");
// nullopt unless it is an http or https origin with a host and nothing after.
std::optional<std::string> NormalOrigin(std::string_view origin);

// Whether a WebSocket whose request carried origin and host (the Origin and
// Host headers) may be accepted: origin names the same host and port as host
// (a Host without a port has the origin's scheme's port), or it is one of
// allowed (each a NormalOrigin).
bool OriginAllowed(std::string_view origin, std::string_view host,
                   const std::vector<std::string>& allowed);

}  // namespace kerblo
