// Names that a careless or malicious set-up leaves where the door expects a data
// file: a FIFO no one writes, a link to a device without end, a directory, a
// bound socket, and a huge sparse file without a single line end.
#pragma once

#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace kerblo::testing {

enum class HostileKind { kFifo, kEndlessDevice, kDirectory, kSocket, kSparseGiB };

struct HostileFile {
  HostileKind kind;
  const char* what;
};

// Every kind, for tables of cases.
const std::vector<HostileFile>& HostileFiles();
// The kinds that are no regular file (all but the sparse file).
bool IsSpecial(HostileKind kind);

// Makes name in dir of the given kind; false (with the reason reported as a
// test failure) when it could not be made.
bool MakeHostileFile(const ScratchDir& dir, const std::string& name, HostileKind kind);

}  // namespace kerblo::testing
