// The web caller's libwebsockets context: one per visit process, serving the
// one connection it adopts, and later the door's socket and the signals beside
// it, each under a protocol of its own.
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

#include "platform/descriptors.h"
#include "platform/exit_codes.h"
#include "platform/filtered_relay.h"
#include "platform/server_sockets.h"
#include "platform/small_files.h"
#include "platform/system_clock.h"
#include "server/web_frame_watch.h"
#include "server/web_request.h"

namespace kerblo {
namespace {

int PlayerCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len);
int DoorCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len);
int SignalsCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len);

// The player's connection first (the default for HTTP and for a WebSocket
// that names no protocol), then the two descriptors the relay adopts.
const std::array<lws_protocols, 4> kProtocols = {{
    {"kerblo", PlayerCallback, sizeof(WebSession), 4096, 0, nullptr, 0},
    {"kerblo-door", DoorCallback, sizeof(DoorSession), 4096, 0, nullptr, 0},
    {"kerblo-signals", SignalsCallback, 0, 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
}};

Outcome Failed(std::string why) { return Outcome(kExitServerFailed, std::move(why)); }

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

Outcome LoadWebTlsPair(const std::string& cert_file, const std::string& key_file,
                       WebTlsPair& pair) {
  constexpr std::size_t kMaxPem = std::size_t{1} << 20;
  const std::optional<std::string> cert = ReadSmallFile(cert_file, kMaxPem, false);
  if (!cert) return Failed("cannot read the certificate " + cert_file);
  const std::optional<std::string> key = ReadSmallFile(key_file, kMaxPem, false);
  if (!key) return Failed("cannot read the private key " + key_file);
  const std::unique_ptr<BIO, BioFree> cert_bio(
      BIO_new_mem_buf(cert->data(), static_cast<int>(cert->size())));
  const std::unique_ptr<X509, X509Free> first(
      PEM_read_bio_X509(cert_bio.get(), nullptr, nullptr, nullptr));
  if (!first) return Failed(cert_file + " holds no PEM certificate");
  const std::unique_ptr<BIO, BioFree> key_bio(
      BIO_new_mem_buf(key->data(), static_cast<int>(key->size())));
  const std::unique_ptr<EVP_PKEY, KeyFree> private_key(
      PEM_read_bio_PrivateKey(key_bio.get(), nullptr, nullptr, nullptr));
  if (!private_key) return Failed(key_file + " holds no PEM private key (without a passphrase)");
  if (X509_check_private_key(first.get(), private_key.get()) != 1) {
    return Failed(key_file + " is not the key of the certificate in " + cert_file);
  }
  pair.cert = *cert;
  pair.key = *key;
  return {};
}

namespace {

// The context for one connection, speaking TLS with tls when given; nullptr
// when it cannot be made.
lws_context* MakeContext(const WebTlsPair* tls, void* user) {
  lws_set_log_level(LLL_ERR, nullptr);
  lws_context_creation_info info{};
  info.port = CONTEXT_PORT_NO_LISTEN_SERVER;
  info.protocols = kProtocols.data();
  info.gid = -1;  // the process's own user and group
  info.uid = -1;
  info.user = user;
  info.keepalive_timeout = 5;
  info.timeout_secs = 10;
  // Room for a request head up to the limit the visit checked it against.
  info.max_http_header_data = static_cast<unsigned short>(kMaxRequestHead);
  info.options = LWS_SERVER_OPTION_DISABLE_IPV6;
  if (tls != nullptr) {
    // The pair from memory: the files may have changed since the server read them.
    info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
    info.server_ssl_cert_mem = tls->cert.data();
    info.server_ssl_cert_mem_len = static_cast<unsigned int>(tls->cert.size());
    info.server_ssl_private_key_mem = tls->key.data();
    info.server_ssl_private_key_mem_len = static_cast<unsigned int>(tls->key.size());
    info.ssl_options_set = SSL_OP_NO_SSLv2 | SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1 | SSL_OP_NO_TLSv1_1;
    // The page and its WebSocket are served as HTTP/1.1, over TLS as without it.
    info.alpn = "http/1.1";
  }
  return lws_create_context(&info);
}

}  // namespace

class WebCaller::Impl {
 public:
  Impl(int fd, const WebSettings& settings, const std::string& read_already)
      : gate_(settings.page_file, settings.origins),
        context_(MakeContext(settings.tls, this)),
        channel_(context_) {
    if (context_ == nullptr) {
      CloseDescriptor(fd);
      channel_.CallerGone();
      return;
    }
    if (settings.tls != nullptr) {
      if (lws_adopt_socket_readbuf(context_, fd, read_already.data(), read_already.size()) ==
          nullptr) {
        channel_.CallerGone();
      }
      return;
    }
    // Without TLS the caller's frames are watched on their way in: libwebsockets
    // serves one end of a socket pair, and a thread relays the connection to the
    // other end through the watch.
    const auto pair = MakeSocketPair();
    if (!pair) {
      CloseDescriptor(fd);
      channel_.CallerGone();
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
    if (lws_adopt_socket_readbuf(context_, pair->first, passed.data(), passed.size()) == nullptr) {
      channel_.CallerGone();
    }
  }

  ~Impl() {
    if (context_ != nullptr) lws_context_destroy(context_);
    // The pair's end is closed now: the relay passes on what libwebsockets
    // wrote last and ends.
    if (relay_.joinable()) relay_.join();
    CloseDescriptor(wire_fd_);
    CloseDescriptor(inner_fd_);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  std::string Fault() const {
    const std::lock_guard<std::mutex> lock(fault_mutex_);
    return fault_;
  }

  Outcome AwaitGame(int limit_ms) {
    const std::int64_t deadline = MonotonicMilliseconds() + limit_ms;
    while (!channel_.Gone() && !channel_.Open()) {
      if (MonotonicMilliseconds() >= deadline) {
        return Outcome(kVisitEndedEarly,
                       "no game asked for within " + std::to_string(limit_ms / 1000) + " s");
      }
      channel_.ServiceUntil(deadline);
    }
    if (channel_.Open()) return {};
    return Outcome(kVisitEndedEarly,
                   gate_.Verdict().empty() ? "web connection closed" : gate_.Verdict());
  }

  WebGate& Gate() { return gate_; }
  WebSocketChannel& Channel() { return channel_; }

 private:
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

  // The watched connection (without TLS): the caller's socket, the pair's end
  // the relay writes to, the watch and what it found.
  int wire_fd_ = -1;
  int inner_fd_ = -1;
  WebFrameWatch watch_;
  bool wire_stopped_ = false;
  mutable std::mutex fault_mutex_;
  std::string fault_;
  std::thread relay_;
  // Made in this order: the context's callbacks find the gate and the channel.
  WebGate gate_;
  lws_context* context_ = nullptr;
  WebSocketChannel channel_;
};

namespace {

WebCaller::Impl& ImplOf(lws* wsi) {
  return *static_cast<WebCaller::Impl*>(lws_context_user(lws_get_context(wsi)));
}

int PlayerCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len) {
  auto* impl = static_cast<WebCaller::Impl*>(lws_context_user(lws_get_context(wsi)));
  if (impl == nullptr) return lws_callback_http_dummy(wsi, reason, user, in, len);
  WebSocketChannel& channel = impl->Channel();
  switch (reason) {
    case LWS_CALLBACK_HTTP:
      return impl->Gate().ServeRequest(wsi, static_cast<const char*>(in));
    case LWS_CALLBACK_HTTP_FILE_COMPLETION:
      return impl->Gate().PageSent();
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
      return impl->Gate().LetIn(wsi) ? 0 : 1;
    case LWS_CALLBACK_ESTABLISHED:
      channel.Opened(wsi);
      return 0;
    case LWS_CALLBACK_RECEIVE:
      return channel.FromPage(wsi, *static_cast<WebSession*>(user), in, len);
    case LWS_CALLBACK_SERVER_WRITEABLE:
      return channel.ToPage(wsi, *static_cast<WebSession*>(user));
    case LWS_CALLBACK_CLOSED:
    case LWS_CALLBACK_WSI_DESTROY:
      // The player's one connection, as a WebSocket or before it became one.
      channel.CallerGone();
      return 0;
    default:
      return lws_callback_http_dummy(wsi, reason, user, in, len);
  }
}

int DoorCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len) {
  WebSocketChannel& channel = ImplOf(wsi).Channel();
  switch (reason) {
    case LWS_CALLBACK_RAW_RX:
      return channel.FromDoor(*static_cast<DoorSession*>(user), in, len);
    case LWS_CALLBACK_RAW_WRITEABLE:
      return channel.ToDoor(wsi);
    case LWS_CALLBACK_WSI_DESTROY:
      channel.DoorGone();
      return 0;
    default:
      return lws_callback_http_dummy(wsi, reason, user, in, len);
  }
}

int SignalsCallback(lws* wsi, lws_callback_reasons reason, void* user, void* in, std::size_t len) {
  WebSocketChannel& channel = ImplOf(wsi).Channel();
  switch (reason) {
    case LWS_CALLBACK_RAW_RX_FILE:
      channel.SignalsCame(wsi);
      return 0;
    case LWS_CALLBACK_WSI_DESTROY:
      channel.SignalsGone();
      return 0;
    default:
      return lws_callback_http_dummy(wsi, reason, user, in, len);
  }
}

}  // namespace

WebCaller::WebCaller(int fd, const WebSettings& settings, const std::string& read_already)
    : impl_(std::make_unique<Impl>(fd, settings, read_already)) {}
WebCaller::~WebCaller() = default;
Outcome WebCaller::AwaitGame(int limit_ms) { return impl_->AwaitGame(limit_ms); }
WebSocketChannel& WebCaller::Channel() { return impl_->Channel(); }
std::string WebCaller::Fault() const { return impl_->Fault(); }

}  // namespace kerblo
