// The game server's main line: its listeners, the node pool and the limits,
// a process for each connection, the log, and the signals that stop it or
// make it read its settings again.
#pragma once

#include <string>

#include "server/server_options.h"

namespace kerblo {

// How the server reads its settings file again on SIGHUP.
using SettingsReader = OptionsResult (*)(ServerOptions& options);

// Serves until SIGTERM or SIGINT; the exit code (platform/exit_codes.h) is
// kExitOk after a stop, kExitServerFailed when it could not start. Log lines go
// to standard error.
// runtime_directory is where the nodes' door files go (the service's
// RUNTIME_DIRECTORY, its first entry); empty: a private temporary directory,
// removed at the end.
int RunGameServer(ServerOptions options, SettingsReader reload, std::string runtime_directory);

// The busy line for a server of nodes nodes, its line end included.
std::string BusyLine(int nodes);
// What a web caller who finds every node busy gets: an HTTP 503 answer with the busy line.
std::string BusyWebAnswer(int nodes);

}  // namespace kerblo
