// The doors of a multi-node board in one game directory, for the tests that
// run several callers at once: one door a node, each on its own pty, with the
// caller's line a second pty and a scripted player at its end.
#pragma once

#include <memory>
#include <string>

#include "support/dialogue.h"
#include "support/game_directory.h"
#include "support/pty_session.h"
#include "support/scripted_player.h"

namespace kerblo::testing {

// The caller of node (counted from 0): "Node1 Caller", "Node2 Caller", ...
std::string NodeCaller(int node);

// One caller's visit on one node.
struct NodeVisit {
  CallerLine line;
  std::unique_ptr<PtySession> door;
  std::unique_ptr<Dialogue> talk;
  std::unique_ptr<ScriptedPlayer> player;
};

// Starts the door of node (counted from 0) in dir with a DOOR.SYS of its own
// (DOOR1.SYS, DOOR2.SYS, ...) naming NodeCaller(node), its line on port 1.
std::unique_ptr<PtySession> StartNodeDoor(const GameDirectory& dir, int node,
                                          const CallerLine& line);

}  // namespace kerblo::testing
