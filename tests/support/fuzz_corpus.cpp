/*
 * Loads the saved inputs of one fuzz target into memory by listing its folder, reading each file
 * whole and sorting the pairs.
 */
#include "support/fuzz_corpus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kerblo::testing {

std::vector<std::pair<std::string, std::string>> ReadFuzzCorpus(const std::string& target) {
  std::vector<std::pair<std::string, std::string>> inputs;
  const std::filesystem::path folder =
      std::filesystem::path(KERBLO_SOURCE_DIR) / "fuzz/corpus" / target;
  // A folder that cannot be opened yields an empty result through this error code, not an
  // exception.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    inputs.emplace_back(entry.path().filename().string(),
                        std::string(std::istreambuf_iterator<char>(in), {}));
  }
  // Directory order is unspecified, so sorting by name keeps replays repeatable.
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

}  // namespace kerblo::testing
