// Record files for the benchmarks: KERBLO.DAT of many players, written through
// the record layout.
#pragma once

#include <cstdint>
#include <string>

namespace kerblo::bench {

enum class RecordOrder {
  kRandom,     // experience and results spread at random, as on a board
  kAscending,  // every record ranks ahead of all before it under every order
};

// Writes count players ("Player number <i> of the board") to path.
void WriteBenchRecordFile(const std::string& path, std::uint32_t count, RecordOrder order);

}  // namespace kerblo::bench
