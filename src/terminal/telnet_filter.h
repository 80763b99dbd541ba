// The telnet protocol between a raw telnet connection and the serial driver's
// rules, spoken through libtelnet's calls: the client's commands and
// negotiation come out of the input and are answered, and the door's own bytes
// are made safe for the connection. Pure: bytes in, bytes out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "terminal/telnet_calls.h"
#include "terminal/window_size.h"

namespace kerblo {

class TelnetFilter {
 public:
  // At most this many bytes of answers wait to be taken (here and, on a line,
  // owed to the client); answers beyond them are dropped. A client that floods
  // the door with negotiation and reads none of the answers is mostly held back
  // by the connection instead: once it is full, the door's own text waits for
  // room with the line held, the receiver reads nothing of the client until
  // that text goes or is given up (the send's stall limit), and the client's
  // bytes back up in the connection. Whatever the client sends is read once it
  // reads again; nothing grows without bound.
  static constexpr std::size_t kMaxReplyBytes = 4096;

  // The most of a terminal type that is kept.
  static constexpr std::size_t kMaxTerminalType = 40;

  struct Options {
    // The opening offers also ask for the client's window size (IAC DO NAWS),
    // and its reports are kept; without it the option is refused.
    bool ask_window_size = false;
    // The opening offers also ask for the client's terminal type (IAC DO
    // TTYPE, after the window size when both are asked); once the client
    // agrees it is asked to send it (IAC SB TTYPE SEND IAC SE), and what it
    // sends is kept. Without it the option is refused and reports ignored.
    bool ask_terminal_type = false;
  };

  // How far the question of the window size has got.
  enum class WindowAnswer {
    kNotAsked,  // the door did not ask
    kAwaited,   // asked; no report yet (libtelnet answers a refusal itself,
                // without a word: a client that refuses stays awaited)
    kReported,  // the client reported its window
  };

  // Starts the door's side of the connection on libtelnet's calls, which must
  // outlive the filter: the answers to take first offer the door's echo and
  // character-at-a-time mode (IAC WILL ECHO, IAC WILL SGA), then ask for the
  // window size and the terminal type when the options say so.
  explicit TelnetFilter(const TelnetCalls& calls);
  TelnetFilter(const TelnetCalls& calls, Options options);
  ~TelnetFilter();
  TelnetFilter(const TelnetFilter&) = delete;
  TelnetFilter& operator=(const TelnetFilter&) = delete;

  // Takes bytes as they came from the client, in any pieces. The caller's data
  // (never more bytes than came in) collects for TakeData, the bytes owed to the
  // client for TakeReplies. Commands, negotiation and whole subnegotiations are
  // taken out; IAC IAC is the byte 255; CR NUL and CR LF are one CR.
  void Receive(std::span<const std::uint8_t> raw);
  std::string TakeData();
  std::string TakeReplies();

  // The door's bytes as they go on the connection: every 255 doubled.
  std::string Encode(std::string_view bytes);

  WindowAnswer WindowState() const { return window_answer_; }
  // The client's last window report; zero in both while there is none.
  WindowSize Window() const { return window_; }

  // The terminal type the client last reported when it was asked: its
  // printable bytes (space to tilde), at most kMaxTerminalType of them; ""
  // while there is none.
  const std::string& TerminalType() const { return terminal_type_; }

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void Handle(const telnet_event_t& event);
  void AddData(std::string_view bytes);
  void AddReply(std::string_view bytes);
  void TakeWindowReport(std::string_view report);
  void TakeTerminalType(const char* name);

  const TelnetCalls& calls_;
  // What libtelnet agrees to and refuses, by the options; it reads the table
  // for as long as the filter lives. Room for four options and the end.
  std::array<telnet_telopt_t, 5> option_table_{};
  bool ask_terminal_type_ = false;
  telnet_t* telnet_ = nullptr;
  std::string data_;
  std::string replies_;
  std::string* encoded_ = nullptr;  // where sent bytes go while Encode runs
  bool after_cr_ = false;           // the last data byte was a CR
  // Data libtelnet gives out of a subnegotiation too long for its buffer, up
  // to the next command, is the rest of that subnegotiation: thrown away.
  bool in_overlong_subnegotiation_ = false;
  // The client began compressing what it sends, which the door never offered:
  // nothing it sends from then on is read.
  bool input_abandoned_ = false;
  WindowAnswer window_answer_ = WindowAnswer::kNotAsked;
  WindowSize window_;
  std::string terminal_type_;
};

}  // namespace kerblo
