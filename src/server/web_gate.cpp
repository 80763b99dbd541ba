// The gate's answers through libwebsockets: the page from its file with the
// headers that keep it to its own origin, the refusals, the origin check.
#include "server/web_gate.h"

#include <libwebsockets.h>

#include <array>

#include "server/web_origin.h"

namespace kerblo {
namespace {

constexpr int kHeaderBytes = 512;

std::string Header(lws* wsi, lws_token_indexes token) {
  const int length = lws_hdr_total_length(wsi, token);
  if (length <= 0 || length >= kHeaderBytes) return {};
  std::array<char, kHeaderBytes> buffer{};
  if (lws_hdr_copy(wsi, buffer.data(), static_cast<int>(buffer.size()), token) < 0) return {};
  return std::string(buffer.data());
}

}  // namespace

int WebGate::ServeRequest(lws* wsi, const char* uri) {
  const std::string path = uri == nullptr ? "" : uri;
  if (path == "/" || path == "/index.html") {
    static constexpr std::string_view kHeaders =
        "Cache-Control: no-cache\r\n"
        "X-Content-Type-Options: nosniff\r\n"
        "Content-Security-Policy: default-src 'self'; script-src 'self' 'unsafe-inline'; "
        "style-src 'self' 'unsafe-inline'; font-src 'self' data:; connect-src 'self'; "
        "frame-ancestors 'self'\r\n";
    const int served = lws_serve_http_file(wsi, page_file_.c_str(), "text/html; charset=utf-8",
                                           kHeaders.data(), static_cast<int>(kHeaders.size()));
    if (served < 0) return -1;
    return served > 0 && lws_http_transaction_completed(wsi) != 0 ? -1 : 0;
  }
  const unsigned status = path == kWebGamePath ? HTTP_STATUS_BAD_REQUEST : HTTP_STATUS_NOT_FOUND;
  if (lws_return_http_status(wsi, status, nullptr) != 0) return -1;
  return lws_http_transaction_completed(wsi) != 0 ? -1 : 0;
}

int WebGate::PageSent() {
  verdict_ = "web page sent";
  return -1;
}

bool WebGate::LetIn(lws* wsi) {
  const std::string uri = Header(wsi, WSI_TOKEN_GET_URI);
  const std::string origin = Header(wsi, WSI_TOKEN_ORIGIN);
  const std::string host = Header(wsi, WSI_TOKEN_HOST);
  if (uri != kWebGamePath) {
    verdict_ = "WebSocket refused: not at " + std::string(kWebGamePath);
  } else if (!OriginAllowed(origin, host, origins_)) {
    verdict_ = "WebSocket refused: origin \"" + origin.substr(0, 80) + "\" is not the page's";
  } else {
    return true;
  }
  // The refusal is answered, so that a proxy in front passes it on as it is.
  (void)lws_return_http_status(wsi, HTTP_STATUS_FORBIDDEN, nullptr);
  return false;
}

}  // namespace kerblo
