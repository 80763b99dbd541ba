// The game server's settings: its command line and the key = value file of a
// service, which use the same names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/outcome.h"
#include "server/caller_limits.h"

namespace kerblo {

enum class ListenerKind { kTelnet, kRlogin, kWeb, kSsh };

// Where a listener listens: host as an address (no brackets) and its port.
struct ListenerAddress {
  ListenerKind kind = ListenerKind::kTelnet;
  std::string host;
  int port = 0;
  bool operator==(const ListenerAddress&) const = default;
};

enum class RloginNameField { kServer, kClient };
enum class TerminalOverride { kNone, kCp437, kUtf8 };

struct ServerOptions {
  std::string dir = ".";  // the game directory
  std::string kerblo;     // the door; empty: beside the server, else on PATH
  std::string config;     // the settings file, if any
  std::vector<ListenerAddress> listeners;
  int nodes = 32;
  int minutes = 60;
  int per_address = 4;
  int per_second = 10;                     // new connections a second from one address
  std::vector<AddressRange> rlogin_allow;  // empty: loopback only
  RloginNameField rlogin_name = RloginNameField::kServer;
  std::string rlogin_tag;  // the tag of rlogin names sent without one; empty: refused
  TerminalOverride terminal = TerminalOverride::kNone;
  // Origins besides the page's own that may open a game over the web
  // listener ("https://games.example.org"), as the browser sends them.
  std::vector<std::string> web_origins;
  std::string web_root;  // the page's files; empty: found beside the program
  // Proxies in front of the web listener whose X-Forwarded-For names the caller.
  std::vector<AddressRange> web_trusted_proxies;
  // The limits of the name and password questions: a minute without a key
  // typed into an answer, two minutes in all. Only tests shorten them (the
  // settings test-question-idle-ms and test-questions-ms).
  int question_idle_ms = 60000;
  int questions_ms = 120000;
  bool ipv6_only = false;  // IPv6 listeners take no IPv4 callers
  // The web listener's certificate chain and private key (PEM files): both
  // given, it speaks HTTPS and wss:// itself.
  std::string web_tls_cert;
  std::string web_tls_key;
  // The SSH listeners' Ed25519 host key; empty: ssh_host_ed25519_key in the
  // game directory, made at the first start.
  std::string ssh_host_key;
  bool help = false;
  bool version = false;
};

// Reading settings gives an Outcome: on failure kExitServerSettings, and its
// Why names the setting at fault.

// Parses "ADDR:PORT" ("127.0.0.1:2323", "[::1]:2323").
std::optional<ListenerAddress> ParseListenerAddress(std::string_view text, ListenerKind kind);

// Sets one setting by its long name (without "--"); listeners and address
// ranges add to what is there.
Outcome ApplySetting(ServerOptions& options, std::string_view name, std::string_view value);

// Reads the text of a settings file: one "key = value" a line, blank lines and
// lines starting with # ignored.
Outcome ApplyConfigText(ServerOptions& options, std::string_view text);

// The command line (without the program's name). A --config file is read by the
// caller with ApplyConfigText before the command line is applied again on top;
// the command line's listeners and allowed ranges then replace the file's.
Outcome ParseServerCommandLine(const std::vector<std::string>& args, ServerOptions& options);

// Settings from the file at options.config (if any) under those of args:
// read_file gives a file's text, or nullopt when it cannot be read.
Outcome LoadServerOptions(const std::vector<std::string>& args,
                          std::optional<std::string> (*read_file)(const std::string& path),
                          ServerOptions& options);

// The --help text.
std::string ServerUsage();

}  // namespace kerblo
