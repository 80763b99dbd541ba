// Starting a node's door for the multi-node tests.
#include "support/node_visit.h"

#include <cstdint>

#include "doorfile/door_file.h"
#include "support/kerblo_run.h"

namespace kerblo::testing {

std::string NodeCaller(int node) { return "Node" + std::to_string(node + 1) + " Caller"; }

std::unique_ptr<PtySession> StartNodeDoor(const GameDirectory& dir, int node,
                                          const CallerLine& line) {
  // Nodes share one directory, so each gets a file name of its own: node 0 writes DOOR1.SYS with
  // node number 1. It must be written before the door starts.
  const std::string door_file = "DOOR" + std::to_string(node + 1) + ".SYS";
  DoorInfo info = BbsCallerDoorInfo(NodeCaller(node), 1);
  info.NodeNumber = static_cast<std::uint16_t>(node + 1);
  dir.Put(door_file, FormatDoorFile(info));
  PtySession::Options options;
  options.program = dir.Kerblo();
  options.args = {door_file, "1"};
  options.env = {line.EnvFor(1)};
  options.working_directory = dir.Path().string();
  std::string error;
  auto door = PtySession::Start(options, &error);
  // A failed start is recorded but does not end the test, so the caller still gets the null
  // pointer and must check it.
  EXPECT_NE(door, nullptr) << error;
  return door;
}

}  // namespace kerblo::testing
