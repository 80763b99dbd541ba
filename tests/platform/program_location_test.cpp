// Where the running program lies, as the server and fireside find their files
// beside it.
#include "platform/program_location.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kerblo {
namespace {

namespace fs = std::filesystem;

TEST(ExecutableDirectory, IsTheDirectoryOfTheRunningProgram) {
  const fs::path self = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(ExecutableDirectory(), self.parent_path().string());
}

}  // namespace
}  // namespace kerblo
