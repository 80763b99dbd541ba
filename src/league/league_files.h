// Where the league keeps its files under the game directory, and the mailer's
// outbound: files queued for a node in its flow file under the node's busy
// flag, as every program sharing a BinkleyTerm-style outbound must.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "league/ftn_address.h"

namespace kerblo::league {

struct LeaguePaths {
  std::string Dir;  // the game directory

  std::string Folder() const { return Dir + "/league"; }
  std::string File(std::string_view name) const { return Folder() + "/" + std::string(name); }
  std::string Sent() const { return File("sent"); }
  std::string Bad() const { return File("bad"); }
  std::string Out() const { return File("out"); }
  std::string Lock() const { return File("lock"); }
  std::string Log() const { return File("league.log"); }
  std::string HubState() const { return File("hub.state"); }
  std::string BoardState() const { return File("board.state"); }
  std::string Members() const { return File("members"); }
  std::string Standings() const { return File("standings.klt"); }
};

// The whole of a regular file, or nullopt when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Makes the league's folders (league/, sent/, bad/, out/). False when one
// cannot be made.
bool MakeLeagueFolders(const LeaguePaths& paths);

// Appends a line to the league's log, after the time given.
void AppendLog(const LeaguePaths& paths, std::int64_t now, std::string_view line);

// Moves a file into the folder given (a number added to its name when one of
// that name is there already). False when it could not be moved.
bool MoveInto(const std::string& path, const std::string& folder);

// The longest a queueing waits for the mailer's busy flag of a node.
inline constexpr int kBusyWaitMs = 60000;

// Adds "^path" lines (send, then remove the file) for files to the node's flow
// file in outbound, under its .bsy flag, after taking out every line for which
// drop says true (and removing those lines' files). An error text, or empty.
std::string QueueForNode(const std::string& outbound, const FtnAddress& node,
                         const std::vector<std::string>& files,
                         const std::function<bool(std::string_view path)>& drop,
                         int busy_wait_ms = kBusyWaitMs);

// The "^path" and plain path lines of a flow file: the files it queues.
std::vector<std::string> QueuedFiles(const std::string& outbound, const FtnAddress& node);

}  // namespace kerblo::league
