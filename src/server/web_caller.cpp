// The web caller's libwebsockets context: one per visit process, serving the
// one connection it adopts, and later the door's socket and the signals beside it.
#include "server/web_caller.h"

#include <libwebsockets.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/door_child.h"
#include "platform/filtered_relay.h"
#include "platform/server_process.h"
#include "platform/server_sockets.h"
#include "server/web_keys.h"
#include "server/web_origin.h"
#include "server/web_request.h"
#include "terminal/cp437.h"

namespace kerblo {
namespace {

constexpr std::size_t kChunk = 16384;                   // the most one output frame holds
constexpr std::size_t kHighWater = std::size_t{65536};  // a side holding this much stops the other
constexpr int kWriteLimitMs = 10000;
constexpr int kHeaderBytes = 512;
constexpr int kIdleWakeMs = 60000;
constexpr int kUnwatchedDoorMs = 100;

int Callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len);

const std::array<lws_protocols, 2> kProtocols = {{
    {"kerblo", Callback, 0, 4096, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
}};

std::string Header(lws* wsi, lws_token_indexes token) {
  const int length = lws_hdr_total_length(wsi, token);
  if (length <= 0 || length >= kHeaderBytes) return {};
  std::array<char, kHeaderBytes> buffer{};
  if (lws_hdr_copy(wsi, buffer.data(), static_cast<int>(buffer.size()), token) < 0) return {};
  return std::string(buffer.data());
}

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Free {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

}  // namespace

std::string LoadWebTlsPair(const std::string& cert_file, const std::string& key_file,
                           WebTlsPair& pair) {
  constexpr std::size_t kMaxPem = std::size_t{1} << 20;
  const std::optional<std::string> cert = ReadSmallFile(cert_file, kMaxPem, false);
  if (!cert) return "cannot read the certificate " + cert_file;
  const std::optional<std::string> key = ReadSmallFile(key_file, kMaxPem, false);
  if (!key) return "cannot read the private key " + key_file;
  const std::unique_ptr<BIO, BioFree> cert_bio(
      BIO_new_mem_buf(cert->data(), static_cast<int>(cert->size())));
  const std::unique_ptr<X509, X509Free> first(
      PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr));
  if (!first) return cert_file + " holds no PEM certificate";
  const std::unique_ptr<BIO, BioFree> key_bio(
      BIO_new_mem_buf(key->data(), static_cast<int>(key->size())));
  const std::unique_ptr<EVP_PKEY, KeyFree> private_key(
      PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr));
  if (!private_key) return key_file + " holds no PEM private key (without a passphrase)";
  if (X509_check_private_key(first.get(), private_key.get()) != 1) {
    return key_file + " is not the key of the certificate in " + cert_file;
  }
  pair.cert = *cert;
  pair.key = *key;
  return {};
}

class WebCaller::Impl {
 public:
  Impl(int fd, WebSettings settings, const std::string& read_already)
      : settings_(std::move(settings)) {
    lws_set_log_level(LLL_ERR, nullptr);
    lws_context_creation_info info{};
    info.port = CONTEXT_PORT_NO_LISTEN_SERVER;
    info.protocols = kProtocols.data();
    info.gid = -1;  // the process's own user and group
    info.uid = -1;
    info.user = this;
    info.keepalive_timeout = 5;
    info.timeout_secs = 10;
    // Room for a request head up to the limit the visit checked it against.
    info.max_http_header_data = static_cast<unsigned short>(kMaxRequestHead);
    info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
    if (settings_.tls != nullptr) {
      // The pair from memory: the files may have changed since the server read them.
      info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
      info.server_ssl_cert_mem = settings_.tls->cert.data();
      info.server_ssl_cert_mem_len = static_cast<unsigned int>(settings_.tls->cert.size());
      info.server_ssl_private_key_mem = settings_.tls->key.data();
      info.server_ssl_private_key_mem_len = static_cast<unsigned int>(settings_.tls->key.size());
      info.ssl_options_set =
          SSL_OP_NO_SSLv2 | SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1;
      // The page and its WebSocket are served as HTTP/1.1, over TLS as without it.
      info.alpn = "http/1.1";
    }
    context_ = lws_create_context(&info);
    if (context_ == nullptr) {
      CloseDescriptor(fd);
      gone_ = true;
      return;
    }
    if (settings_.tls != nullptr) {
      caller_ = lws_adopt_socket_readbuf(context_, fd, read_already.data(), read_already.size());
      if (caller_ == nullptr) gone_ = true;
      return;
    }
    // Without TLS the caller's frames are watched on their way in: libwebsockets
    // serves one end of a socket pair, and a thread relays the connection to the
    // other end through the watch.
    const auto pair = MakeSocketPair();
    if (!pair) {
      CloseDescriptor(fd);
      gone_ = true;
      return;
    }
    wire_fd_ = fd;
    inner_fd_ = pair->second;
    std::string passed;
    if (!Watch(read_already, passed)) wire_stopped_ = true;
    // Started first: libwebsockets may answer the first request, and close,
    // before the adoption returns.
    relay_ = std::thread([this] {
      RelayThroughFilter(wire_fd_, inner_fd_, [this](std::string_view bytes, std::string& out) {
        return Watch(bytes, out);
      });
    });
    caller_ = lws_adopt_socket_readbuf(context_, pair->first, passed.data(), passed.size());
    if (caller_ == nullptr) gone_ = true;
  }

  ~Impl() {
    if (context_ != nullptr) lws_context_destroy(context_);
    // The pair's end is closed now: the relay passes on what libwebsockets
    // wrote last and ends.
    if (relay_.joinable()) relay_.join();
    CloseDescriptor(wire_fd_);
    CloseDescriptor(inner_fd_);
  }

  std::string Fault() const {
    const std::lock_guard<std::mutex> lock(fault_mutex_);
    return fault_;
  }

  bool AwaitGame(int limit_ms, std::string& how) {
    const std::int64_t deadline = MonotonicMilliseconds() + limit_ms;
    while (!gone_ && ws_ == nullptr) {
      if (MonotonicMilliseconds() >= deadline) {
        how = "no game asked for within " + std::to_string(limit_ms / 1000) + " s";
        return false;
      }
      ServiceUntil(deadline);
    }
    if (ws_ != nullptr) return true;
    how = refusal_.empty() ? (page_sent_ ? "web page sent" : "web connection closed") : refusal_;
    return false;
  }

  ChannelRead Read(std::string& data, int timeout_ms) {
    const std::int64_t deadline = MonotonicMilliseconds() + timeout_ms;
    while (keys_.empty() && !gone_ && MonotonicMilliseconds() < deadline) ServiceUntil(deadline);
    if (received_ > kMaxBytesBeforeDoor || too_much_) return ChannelRead::kTooMuch;
    if (!keys_.empty()) {
      data += keys_;
      keys_.clear();
      return ChannelRead::kData;
    }
    return gone_ ? ChannelRead::kClosed : ChannelRead::kTimedOut;
  }

  bool Write(std::string_view bytes) {
    if (gone_ || ws_ == nullptr) return false;
    to_page_ += Cp437ToUtf8(bytes);
    lws_callback_on_writable(ws_);
    const std::int64_t deadline = MonotonicMilliseconds() + kWriteLimitMs;
    while (!to_page_.empty() && !gone_ && MonotonicMilliseconds() < deadline) {
      ServiceUntil(deadline);
    }
    return to_page_.empty() && !gone_;
  }

  int RelayToDoor(int door_fd, pid_t door, int signal_fd) {
    DoorProcess child(door);
    DoorRelayPolicy policy(child);
    policy_ = &policy;
    relaying_ = true;
    lws_vhost* vhost = lws_get_vhost_by_name(context_, "default");
    lws_sock_file_fd_type door_socket{};
    door_socket.sockfd = door_fd;
    door_ = lws_adopt_descriptor_vhost(vhost, LWS_ADOPT_SOCKET, door_socket, "kerblo", nullptr);
    lws_sock_file_fd_type signals{};
    signals.filefd = signal_fd;
    signals_ =
        lws_adopt_descriptor_vhost(vhost, LWS_ADOPT_RAW_FILE_DESC, signals, "kerblo", nullptr);
    to_door_ += keys_;
    keys_.clear();
    if (door_ != nullptr && !to_door_.empty()) lws_callback_on_writable(door_);
    policy.TakeSignals(signal_fd);
    for (;;) {
      const bool caller_open = !gone_ && ws_ != nullptr;
      // The WebSocket closes itself: until it has, the caller has its close to get.
      const RelayTurn turn = policy.Turn(RelaySides{.caller_open = caller_open,
                                                    .door_open = door_ != nullptr,
                                                    .for_door = !to_door_.empty(),
                                                    .for_caller = caller_open},
                                         MonotonicMilliseconds());
      if (turn.stop) break;
      if (turn.door_eof) ShutDownSending(door_fd);
      if (turn.close_caller && caller_open) {
        closing_ = true;
        lws_callback_on_writable(ws_);
      }
      // Idle callers cost nothing: every event comes on a descriptor, the
      // door's end on the signals' (without it, the door is looked at often).
      int wait_ms = turn.wait_ms;
      if (wait_ms < 0) wait_ms = signals_ != nullptr ? kIdleWakeMs : kUnwatchedDoorMs;
      ServiceUntil(MonotonicMilliseconds() + wait_ms);
    }
    policy_ = nullptr;
    return policy.Finish();
  }

  int Handle(lws* wsi, lws_callback_reasons reason, void* in, std::size_t len) {
    switch (reason) {
      case LWS_CALLBACK_HTTP:
        return ServePage(wsi, static_cast<const char*>(in));
      case LWS_CALLBACK_HTTP_FILE_COMPLETION:
        page_sent_ = true;
        return -1;  // one page a connection: the game comes on a connection of its own
      case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
        if (MayPlay(wsi)) return 0;
        // The refusal is answered, so that a proxy in front passes it on as it is.
        (void)lws_return_http_status(wsi, HTTP_STATUS_FORBIDDEN, nullptr);
        return 1;
      case LWS_CALLBACK_ESTABLISHED:
        ws_ = wsi;
        return 0;
      case LWS_CALLBACK_RECEIVE:
        return FromPage(wsi, in, len);
      case LWS_CALLBACK_SERVER_WRITEABLE:
        return ToPage(wsi);
      case LWS_CALLBACK_CLOSED:
        if (wsi == ws_) {
          ws_ = nullptr;
          gone_ = true;
        }
        return 0;
      case LWS_CALLBACK_WSI_DESTROY:
        if (wsi == caller_) {
          caller_ = nullptr;
          ws_ = nullptr;
          gone_ = true;
        } else if (wsi == door_) {
          door_ = nullptr;
        } else if (wsi == signals_) {
          signals_ = nullptr;
        }
        return 0;
      case LWS_CALLBACK_RAW_RX:
        return FromDoor(in, len);
      case LWS_CALLBACK_RAW_WRITEABLE:
        return ToDoor(wsi);
      case LWS_CALLBACK_RAW_CLOSE:
        return 0;
      case LWS_CALLBACK_RAW_RX_FILE:
        if (policy_ != nullptr) policy_->TakeSignals(lws_get_socket_fd(wsi));
        return 0;
      default:
        return lws_callback_http_dummy(wsi, reason, nullptr, in, len);
    }
  }

  lws_sorted_usec_list_t wake_{};  // ends a round of the context's poll at its deadline

 private:
  // One round of the context's poll, woken by the deadline at the latest.
  void ServiceUntil(std::int64_t deadline_ms) {
    const std::int64_t left = deadline_ms - MonotonicMilliseconds();
    if (left <= 0) return;
    lws_sul_schedule(
        context_, 0, &wake_, [](lws_sorted_usec_list_t*) {},
        static_cast<lws_usec_t>(left) * LWS_US_PER_MS);
    if (lws_service(context_, 0) < 0) gone_ = true;
    lws_sul_cancel(&wake_);
  }

  int ServePage(lws* wsi, const char* uri) {
    const std::string path = uri == nullptr ? "" : uri;
    if (path == "/" || path == "/index.html") {
      static constexpr std::string_view kHeaders =
          "Cache-Control: no-cache\r\n"
          "X-Content-Type-Options: nosniff\r\n"
          "Content-Security-Policy: default-src 'self'; script-src 'self' 'unsafe-inline'; "
          "style-src 'self' 'unsafe-inline'; font-src 'self' data:; connect-src 'self'; "
          "frame-ancestors 'self'\r\n";
      const int served =
          lws_serve_http_file(wsi, settings_.page_file.c_str(), "text/html; charset=utf-8",
                              kHeaders.data(), static_cast<int>(kHeaders.size()));
      if (served < 0) return -1;
      return served > 0 && lws_http_transaction_completed(wsi) != 0 ? -1 : 0;
    }
    const unsigned status = path == kWebGamePath ? HTTP_STATUS_BAD_REQUEST : HTTP_STATUS_NOT_FOUND;
    if (lws_return_http_status(wsi, status, nullptr) != 0) return -1;
    return lws_http_transaction_completed(wsi) != 0 ? -1 : 0;
  }

  bool MayPlay(lws* wsi) {
    const std::string uri = Header(wsi, WSI_TOKEN_GET_URI);
    const std::string origin = Header(wsi, WSI_TOKEN_ORIGIN);
    const std::string host = Header(wsi, WSI_TOKEN_HOST);
    if (uri != kWebGamePath) {
      refusal_ = "WebSocket refused: not at " + std::string(kWebGamePath);
      return false;
    }
    if (!OriginAllowed(origin, host, settings_.origins)) {
      refusal_ = "WebSocket refused: origin \"" + origin.substr(0, 80) + "\" is not the page's";
      return false;
    }
    return true;
  }

  int FromPage(lws* wsi, void* in, std::size_t len) {
    if (frame_complete_) frame_bytes_ = 0;
    frame_bytes_ += len;
    const std::size_t remaining = lws_remaining_packet_payload(wsi);
    frame_complete_ = remaining == 0;
    if (frame_bytes_ + remaining > kMaxWebFrame) {
      lws_close_reason(wsi, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE, nullptr, 0);
      gone_ = true;
      too_much_ = true;
      return -1;
    }
    const std::string keys = decoder_.Feed(std::string_view(static_cast<const char*>(in), len));
    if (!relaying_) {
      received_ += len;
      keys_ += keys;
      return 0;
    }
    if (door_ == nullptr) return 0;
    to_door_ += keys;
    lws_callback_on_writable(door_);
    if (to_door_.size() >= kHighWater) {
      lws_rx_flow_control(wsi, 0);
      page_paused_ = true;
    }
    return 0;
  }

  int ToPage(lws* wsi) {
    if (!to_page_.empty()) {
      const std::size_t count = std::min(to_page_.size(), kChunk);
      std::string frame(LWS_PRE, '\0');
      frame.append(to_page_, 0, count);
      auto* payload = reinterpret_cast<unsigned char*>(frame.data() + LWS_PRE);
      if (lws_write(wsi, payload, count, LWS_WRITE_BINARY) < static_cast<int>(count)) return -1;
      to_page_.erase(0, count);
      if (door_paused_ && door_ != nullptr && to_page_.size() < kHighWater / 2) {
        lws_rx_flow_control(door_, 1);
        door_paused_ = false;
      }
    }
    if (!to_page_.empty() || closing_) lws_callback_on_writable(wsi);
    if (to_page_.empty() && closing_) {
      lws_close_reason(wsi, LWS_CLOSE_STATUS_NORMAL, nullptr, 0);
      return -1;
    }
    return 0;
  }

  int FromDoor(void* in, std::size_t len) {
    if (gone_ || ws_ == nullptr) return 0;
    to_page_.append(static_cast<const char*>(in), len);
    lws_callback_on_writable(ws_);
    if (to_page_.size() >= kHighWater && door_ != nullptr) {
      lws_rx_flow_control(door_, 0);
      door_paused_ = true;
    }
    return 0;
  }

  int ToDoor(lws* wsi) {
    if (to_door_.empty()) return 0;
    std::string bytes(LWS_PRE, '\0');
    bytes += to_door_;
    auto* payload = reinterpret_cast<unsigned char*>(bytes.data() + LWS_PRE);
    if (lws_write(wsi, payload, to_door_.size(), LWS_WRITE_RAW) < 0) return -1;
    to_door_.clear();
    if (page_paused_ && ws_ != nullptr) {
      lws_rx_flow_control(ws_, 1);
      page_paused_ = false;
    }
    return 0;
  }

  // Passes what of the caller's bytes may pass to libwebsockets; a broken frame
  // is put in the place of a client's close with its status, which
  // libwebsockets answers with the same status before it closes.
  bool Watch(std::string_view bytes, std::string& out) {
    if (wire_stopped_ || watch_.Feed(bytes, out)) return !wire_stopped_;
    out += ClientCloseFrame(watch_.CloseStatus());
    const std::lock_guard<std::mutex> lock(fault_mutex_);
    fault_ = watch_.Why();
    wire_stopped_ = true;
    return false;
  }

  WebSettings settings_;
  // The watched connection (without TLS): the caller's socket, the pair's end
  // the relay writes to, the watch and what it found.
  int wire_fd_ = -1;
  int inner_fd_ = -1;
  WebFrameWatch watch_;
  bool wire_stopped_ = false;
  mutable std::mutex fault_mutex_;
  std::string fault_;
  std::thread relay_;
  lws_context* context_ = nullptr;
  lws* caller_ = nullptr;   // the connection, while it lasts
  lws* ws_ = nullptr;       // the same, once it is the game's WebSocket
  lws* door_ = nullptr;     // the door's socket
  lws* signals_ = nullptr;  // the signals' descriptor
  Utf8KeyDecoder decoder_;
  std::string keys_;     // the player's keys (CP437) not yet read
  std::string to_page_;  // UTF-8 for the page
  std::string to_door_;  // CP437 for the door
  std::size_t received_ = 0;
  std::size_t frame_bytes_ = 0;
  bool frame_complete_ = true;
  bool gone_ = false;      // the player's connection has ended
  bool too_much_ = false;  // ended for a frame over the limit
  bool page_sent_ = false;
  bool relaying_ = false;
  bool closing_ = false;  // the door has ended: close once its last words are out
  bool door_paused_ = false;
  bool page_paused_ = false;
  DoorRelayPolicy* policy_ = nullptr;  // while the relay runs
  std::string refusal_;
};

namespace {

int Callback(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len) {
  auto* impl = static_cast<WebCaller::Impl*>(lws_context_user(lws_get_context(wsi)));
  if (impl == nullptr) return lws_callback_http_dummy(wsi, reason, user, in, len);
  return impl->Handle(wsi, reason, in, len);
}

}  // namespace

WebCaller::WebCaller(int fd, WebSettings settings, const std::string& read_already)
    : impl_(std::make_unique<Impl>(fd, std::move(settings), read_already)) {}
WebCaller::~WebCaller() = default;
bool WebCaller::AwaitGame(int limit_ms, std::string& how) {
  return impl_->AwaitGame(limit_ms, how);
}
ChannelRead WebCaller::Read(std::string& data, int timeout_ms) {
  return impl_->Read(data, timeout_ms);
}
bool WebCaller::Write(std::string_view bytes) { return impl_->Write(bytes); }
std::string WebCaller::Fault() const { return impl_->Fault(); }
int WebCaller::RelayToDoor(int door_fd, pid_t door, int signal_fd) {
  return impl_->RelayToDoor(door_fd, door, signal_fd);
}

}  // namespace kerblo
