// One connection's life in its own process, from its first byte to the end of
// its door: who the caller is (the rlogin handshake, or the name dialogue on
// telnet), the visit's DOOR32.SYS, then the door itself.
#pragma once

#include <string>

#include "platform/server_sockets.h"
#include "server/server_options.h"
#include "server/web_caller.h"

namespace kerblo {

struct VisitPlan {
  ListenerKind kind = ListenerKind::kTelnet;
  int fd = -1;         // the connection
  int status_fd = -1;  // where the visit tells the server how it goes
  int node = 0;
  PeerAddress peer;      // whom the connection came from
  std::string node_dir;  // the node's own directory, for its DOOR32.SYS
  std::string kerblo;    // the door's program
  const ServerOptions* options = nullptr;
  const WebTlsPair* web_tls = nullptr;  // the web listener's pair when it speaks TLS
};

// What the visit writes on its status descriptor: "N" and the name when the door
// starts, or "E" and why it ended before, and "L" lines for the log; "A" and
// the caller's address when a trusted proxy forwarded the connection, which
// the server answers with one byte: kAddressAdmitted, or anything else when
// that caller is over its limits; each report ended by a line feed.
inline constexpr char kStatusCaller = 'N';
inline constexpr char kStatusEnded = 'E';
// "L" and a line for the server's log (what an SSH caller asked for and was refused).
inline constexpr char kStatusNote = 'L';
inline constexpr char kStatusAddress = 'A';
inline constexpr char kAddressAdmitted = 'Y';

// Runs the visit in this process; returns the exit code to end with (the door's,
// for a web or SSH caller, whose door it relays to; an rlogin or telnet
// caller's process becomes the door).
int RunVisit(const VisitPlan& plan);

}  // namespace kerblo
