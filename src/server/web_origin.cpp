// Origins compared as scheme, host and port.
#include "server/web_origin.h"

#include <algorithm>

#include "terminal/number_reader.h"

namespace kerblo {
namespace {

// Reduces an origin to scheme, host and port, so that differences in spelling do not matter when
// two are compared. ParseAuthority reads the host and port, from an origin or from a bare Host
// header; ParseOrigin adds the scheme and fills in its default port. NormalOrigin writes the
// result as one string, and OriginAllowed looks for that string in its list before it compares the
// parts with the request's host. Text that does not parse gives nullopt, or false from
// OriginAllowed.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// Expects lower case, which ParseAuthority sees to first. A '/', '@' or space fails here, and that
// is how a path or a user name is refused.
bool HostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' ||
         c == '[' || c == ']' || c == '_';
}

struct Authority {
  std::string host;  // lower case; an IPv6 address keeps its brackets
  int port = 0;      // 0: none given
};

// "host", "host:port", "[v6]" or "[v6]:port"; nullopt for anything else.
std::optional<Authority> ParseAuthority(std::string_view text) {
  const std::string lower = Lower(text);
  if (lower.empty() || !std::all_of(lower.begin(), lower.end(), HostCharacter)) return std::nullopt;
  Authority out;
  std::string_view rest = lower;
  std::size_t host_end = 0;
  if (rest.front() == '[') {
    host_end = rest.find(']');
    if (host_end == std::string_view::npos) return std::nullopt;
    ++host_end;
  } else {
    // Without brackets the first colon ends the host, so a bare "::1" gets an empty host and is
    // refused below.
    host_end = std::min(rest.find(':'), rest.size());
  }
  out.host = std::string(rest.substr(0, host_end));
  if (out.host.empty() || out.host == "[]") return std::nullopt;
  rest.remove_prefix(host_end);
  if (rest.empty()) return out;
  if (rest.front() != ':' || rest.size() == 1) return std::nullopt;
  rest.remove_prefix(1);
  NumberRules rules;
  // Port 0 is out of range, which leaves 0 free in Authority to mean that none was given.
  rules.min = 1;
  rules.max = 65535;
  const std::optional<std::int64_t> port = ReadNumber(rest, rules);
  if (!port) return std::nullopt;
  out.port = static_cast<int>(*port);
  return out;
}

struct Origin {
  std::string scheme;
  Authority authority;
};

std::optional<Origin> ParseOrigin(std::string_view text) {
  Origin out;
  const std::size_t colon = text.find("://");
  if (colon == std::string_view::npos) return std::nullopt;
  out.scheme = Lower(text.substr(0, colon));
  if (out.scheme != "http" && out.scheme != "https") return std::nullopt;
  std::string_view rest = text.substr(colon + 3);
  // One closing slash is dropped; any other slash makes ParseAuthority refuse the text.
  if (rest.ends_with('/')) rest.remove_suffix(1);
  const std::optional<Authority> authority = ParseAuthority(rest);
  if (!authority) return std::nullopt;
  out.authority = *authority;
  if (out.authority.port == 0) out.authority.port = out.scheme == "https" ? 443 : 80;
  return out;
}

}  // namespace

std::optional<std::string> NormalOrigin(std::string_view origin) {
  const std::optional<Origin> parsed = ParseOrigin(origin);
  if (!parsed) return std::nullopt;
  return parsed->scheme + "://" + parsed->authority.host + ":" +
         std::to_string(parsed->authority.port);
}

bool OriginAllowed(std::string_view origin, std::string_view host,
                   const std::vector<std::string>& allowed) {
  const std::optional<Origin> parsed = ParseOrigin(origin);
  if (!parsed) return false;
  // The same text has just parsed, so this cannot be nullopt and is used below without a check.
  const std::optional<std::string> normal = NormalOrigin(origin);
  if (std::find(allowed.begin(), allowed.end(), *normal) != allowed.end()) return true;
  std::optional<Authority> own = ParseAuthority(host);
  if (!own) return false;
  if (own->port == 0) own->port = parsed->authority.port;
  return own->host == parsed->authority.host && own->port == parsed->authority.port;
}

}  // namespace kerblo
