// The help text the game ships: a DOS text file the pager can show whole.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kerblo {
namespace {

// Checks the form and the content of the help file in the source tree. The bytes are read in
// binary mode so that the CR of each line end survives for the first test to see. A file that
// cannot be opened comes back as an empty string, which that test refuses before it looks at any
// line.
std::string ReadShippedHelp() {
  std::ifstream in(std::string(KERBLO_SOURCE_DIR) + "/data/how2play.doc", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(HelpText, IsCrLfLinesOfAtMost79ColumnsFillingTwoPages) {
  const std::string text = ReadShippedHelp();
  ASSERT_FALSE(text.empty());
  // The loop below stops at the last LF, so a tail without a line end would escape its checks.
  ASSERT_TRUE(text.ends_with("\r\n"));
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t lf = text.find('\n'); lf != std::string::npos; lf = text.find('\n', start)) {
    // Makes lf - 1 a valid index within this line. For "ab\r\n" at start 0, lf is 3, the line is
    // the 2 characters before the CR, and start moves to 4.
    ASSERT_GT(lf, start) << "line " << lines.size() + 1;
    ASSERT_EQ(text[lf - 1], '\r') << "line " << lines.size() + 1;
    lines.push_back(text.substr(start, lf - 1 - start));
    start = lf + 1;
  }
  EXPECT_GE(lines.size(), 2u * 23u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_LE(lines[i].size(), 79u) << "line " << i + 1;
    for (const char c : lines[i]) {
      // Plain char may be signed; without the cast, PC characters above 127 would count as control
      // bytes.
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_TRUE(byte >= 32 && byte != 127) << "line " << i + 1 << ": control byte " << int{byte};
    }
  }
}

TEST(HelpText, ExplainsEveryCommandAndBothCardLooks) {
  const std::string text = ReadShippedHelp();
  for (const char* topic : {"Stack", "Match", "POUNCE", "Variant 1", "Variant 2", "Skip", "Back-Up",
                            "Take 2", "Take 4 Wild", "Insane", "Championship", "Intermediate",
                            "Novice", "SCORING", "Redraw", "ANSI", "<space>"}) {
    EXPECT_NE(text.find(topic), std::string::npos) << topic;
  }
}

}  // namespace
}  // namespace kerblo
