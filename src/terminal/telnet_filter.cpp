// TelnetFilter on libtelnet: its option table says what the door offers, its
// events become the caller's data and the answers owed to the client.
#include "terminal/telnet_filter.h"

#include <cassert>
#include <cstddef>
#include <utility>

namespace kerblo {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kNul = '\0';

// The door echoes and sends character at a time; it accepts the client's
// character-at-a-time mode too, and its window size and terminal type when it
// asks for them. libtelnet refuses every other option.
constexpr telnet_telopt_t kEcho = {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT};
constexpr telnet_telopt_t kSuppressGoAhead = {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO};
constexpr telnet_telopt_t kWindowSize = {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO};
constexpr telnet_telopt_t kTerminalType = {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO};
constexpr telnet_telopt_t kTableEnd = {-1, 0, 0};

// A window-size report: columns and rows, each 16 bits, high byte first.
constexpr std::size_t kWindowReportSize = 4;

// What libtelnet warns with when a subnegotiation outgrows its buffer; the
// bytes after that come out as data until the client's next command.
constexpr std::string_view kSubnegotiationFull = "subnegotiation buffer";

// The visible answer to "are you there".
constexpr std::string_view kHereAnswer = "\r\n[Yes]\r\n";

}  // namespace

TelnetFilter::TelnetFilter(const TelnetCalls& calls) : TelnetFilter(calls, Options{}) {}

TelnetFilter::TelnetFilter(const TelnetCalls& calls, Options options)
    : calls_(calls), ask_terminal_type_(options.ask_terminal_type) {
  std::size_t options_in = 0;
  option_table_[options_in++] = kEcho;
  option_table_[options_in++] = kSuppressGoAhead;
  if (options.ask_window_size) option_table_[options_in++] = kWindowSize;
  if (options.ask_terminal_type) option_table_[options_in++] = kTerminalType;
  option_table_[options_in] = kTableEnd;
  telnet_ = calls_.init(option_table_.data(), &TelnetFilter::OnEvent, 0, this);
  assert(telnet_ != nullptr && "libtelnet could not allocate its state");
  calls_.negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  calls_.negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  if (options.ask_window_size) {
    window_answer_ = WindowAnswer::kAwaited;
    calls_.negotiate(telnet_, TELNET_DO, TELNET_TELOPT_NAWS);
  }
  if (options.ask_terminal_type) calls_.negotiate(telnet_, TELNET_DO, TELNET_TELOPT_TTYPE);
}

TelnetFilter::~TelnetFilter() { calls_.free(telnet_); }

void TelnetFilter::Receive(std::span<const std::uint8_t> raw) {
  if (input_abandoned_ || raw.empty()) return;
  calls_.recv(telnet_, reinterpret_cast<const char*>(raw.data()), raw.size());
}

std::string TelnetFilter::TakeData() { return std::exchange(data_, {}); }

std::string TelnetFilter::TakeReplies() { return std::exchange(replies_, {}); }

std::string TelnetFilter::Encode(std::string_view bytes) {
  std::string encoded;
  encoded.reserve(bytes.size());
  encoded_ = &encoded;
  calls_.send(telnet_, bytes.data(), bytes.size());
  encoded_ = nullptr;
  return encoded;
}

void TelnetFilter::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<TelnetFilter*>(self)->Handle(*event);
}

void TelnetFilter::Handle(const telnet_event_t& event) {
  if (event.type == TELNET_EV_SEND && encoded_ != nullptr) {
    encoded_->append(event.data.buffer, event.data.size);
    return;
  }
  // What libtelnet makes of input after it began inflating is not the
  // client's to say: no data, no answers.
  if (input_abandoned_) return;
  switch (event.type) {
    case TELNET_EV_DATA:
      if (!in_overlong_subnegotiation_) {
        AddData(std::string_view(event.data.buffer, event.data.size));
      }
      return;
    case TELNET_EV_SEND:
      // An answer while receiving: the client sent a command (a refused
      // option is answered without an event of its own).
      AddReply(std::string_view(event.data.buffer, event.data.size));
      break;
    case TELNET_EV_IAC:
      if (event.iac.cmd == TELNET_AYT) AddReply(kHereAnswer);
      break;
    case TELNET_EV_WILL:
      // libtelnet tells of the client's agreement only when it changes the
      // option's state, so the type is asked for once per agreement, the
      // request in its place among the answers.
      if (ask_terminal_type_ && event.neg.telopt == TELNET_TELOPT_TTYPE) {
        calls_.ttype_send(telnet_);
      }
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (event.sub.telopt == TELNET_TELOPT_NAWS) {
        TakeWindowReport(std::string_view(event.sub.buffer, event.sub.size));
      }
      break;
    case TELNET_EV_TTYPE:
      if (ask_terminal_type_ && event.ttype.cmd == TELNET_TTYPE_IS) {
        TakeTerminalType(event.ttype.name);
      }
      break;
    case TELNET_EV_COMPRESS:
      if (event.compress.state != 0) input_abandoned_ = true;
      break;
    case TELNET_EV_WARNING:
    case TELNET_EV_ERROR:
      if (event.error.msg != nullptr &&
          std::string_view(event.error.msg).find(kSubnegotiationFull) != std::string_view::npos) {
        in_overlong_subnegotiation_ = true;
      }
      // A warning is no command of the client's: the state stays as it is.
      return;
    default:
      break;  // negotiation is answered by libtelnet itself
  }
  // Any command of the client's ends an overlong subnegotiation, as IAC SE or
  // any other command after IAC would have ended it inside the buffer.
  in_overlong_subnegotiation_ = false;
}

void TelnetFilter::AddData(std::string_view bytes) {
  for (const char c : bytes) {
    if (after_cr_ && (c == kLf || c == kNul)) {
      after_cr_ = false;
      continue;
    }
    after_cr_ = c == kCr;
    data_ += c;
  }
}

void TelnetFilter::TakeWindowReport(std::string_view report) {
  if (window_answer_ == WindowAnswer::kNotAsked || report.size() != kWindowReportSize) return;
  const auto field = [&report](std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(report[at]) << 8 |
                                      static_cast<std::uint8_t>(report[at + 1]));
  };
  window_ = {field(0), field(2)};
  window_answer_ = WindowAnswer::kReported;
}

void TelnetFilter::TakeTerminalType(const char* name) {
  // libtelnet hands the report over up to its first NUL.
  terminal_type_.clear();
  for (const char* c = name; c != nullptr && *c != kNul; ++c) {
    if (*c < ' ' || *c > '~') continue;
    if (terminal_type_.size() == kMaxTerminalType) break;
    terminal_type_ += *c;
  }
}

void TelnetFilter::AddReply(std::string_view bytes) {
  // Answers are kept whole or not at all, so what goes out stays telnet.
  if (replies_.size() + bytes.size() > kMaxReplyBytes) return;
  replies_.append(bytes);
}

}  // namespace kerblo
