// Scratch directories for tests that touch real files.
#include "support/scratch_dir.h"

#include <stdlib.h>

#include <iterator>
#include <stdexcept>

namespace kerblo::testing {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kerblo-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the path is kept only after the call. A throw
  // here means the destructor never runs, so there is nothing to remove.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The overload with an error code reports a failed removal without throwing, which a destructor
  // must not do.
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::Put(std::string_view name, std::string_view bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ScratchDir::Get(std::string_view name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kerblo::testing
