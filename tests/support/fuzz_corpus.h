// The saved corpora of the fuzz targets, read back so that a normal test run
// replays every input through the same checks the fuzzer makes.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kerblo::testing {

// Every regular file of fuzz/corpus/<target>, as (file name, bytes), in name order.
std::vector<std::pair<std::string, std::string>> ReadFuzzCorpus(const std::string& target);

}  // namespace kerblo::testing
