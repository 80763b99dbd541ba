// The first request head: its end, its X-Forwarded-For, and the answer to one too large.
#include "server/web_request.h"

#include <algorithm>
#include <cctype>

#include "terminal/text_util.h"

namespace kerblo {
namespace {

// Works on the raw text of a request head, before any HTTP library has parsed it. RequestHeadEnd
// tells whether the head is complete, ForwardedFor walks its lines for the last hop named by a
// proxy, and HeadersTooLargeAnswer builds a whole response. They share no state.
bool SameLetters(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // tolower is undefined for a negative char, hence the casts.
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

// For "GET / HTTP/1.1\r\n\r\n" the blank line is found at 14 and the result is 18. Bare line feeds
// are accepted too.
std::optional<std::size_t> RequestHeadEnd(std::string_view bytes) {
  const std::size_t blank = bytes.find("\r\n\r\n");
  if (blank != std::string_view::npos) return blank + 4;
  const std::size_t bare = bytes.find("\n\n");
  if (bare != std::string_view::npos) return bare + 2;
  return std::nullopt;
}

std::optional<PeerAddress> ForwardedFor(std::string_view head) {
  std::optional<std::string_view> last;
  // The request line first, then one header a line; several X-Forwarded-For
  // lines are one list in their order.
  std::size_t at = head.find('\n');
  while (at != std::string_view::npos && at + 1 < head.size()) {
    const std::size_t end = head.find('\n', at + 1);
    const std::string_view line =
        head.substr(at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1);
    // Moved on before the checks, so that the continue below still advances to the next line.
    at = end;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !SameLetters(line.substr(0, colon), "X-Forwarded-For")) {
      continue;
    }
    std::string_view value = TrimBlanks(line.substr(colon + 1));
    const std::size_t comma = value.rfind(',');
    if (comma != std::string_view::npos) value = TrimBlanks(value.substr(comma + 1));
    // An empty last entry is passed over, and what an earlier header line gave stays in last.
    if (!value.empty()) last = value;
  }
  if (!last) return std::nullopt;
  std::string address(*last);
  if (address.starts_with('[') && address.ends_with(']'))
    address = address.substr(1, address.size() - 2);
  return ParseIpAddress(address);
}

std::string HeadersTooLargeAnswer() {
  const std::string text = "Request header fields too large\n";
  // The length is taken from text (32 bytes now), so the wording can change without breaking the
  // answer.
  return "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Type: text/plain; "
         "charset=utf-8\r\nConnection: close\r\nContent-Length: " +
         std::to_string(text.size()) + "\r\n\r\n" + text;
}

}  // namespace kerblo
