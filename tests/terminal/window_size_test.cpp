// The window a program that started the door passes on as text.
#include "terminal/window_size.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace kerblo {
namespace {

TEST(WindowSizeText, ColumnsByRowsAndNothingElse) {
  struct Case {
    std::string_view text;
    std::optional<WindowSize> size;
  };
  for (const Case& c :
       {Case{"80x25", WindowSize{80, 25}}, Case{"132x43", WindowSize{132, 43}},
        Case{"1x1", WindowSize{1, 1}}, Case{"9999x9999", WindowSize{9999, 9999}},
        Case{"", std::nullopt}, Case{"80", std::nullopt}, Case{"80x", std::nullopt},
        Case{"x25", std::nullopt}, Case{"0x25", std::nullopt}, Case{"80x0", std::nullopt},
        Case{"10000x25", std::nullopt}, Case{"80 x 25", std::nullopt}, Case{"-80x25", std::nullopt},
        Case{"80x25x1", std::nullopt}, Case{"80X25", std::nullopt}}) {
    EXPECT_EQ(ParseWindowSize(c.text), c.size) << c.text;
  }
}

}  // namespace
}  // namespace kerblo
