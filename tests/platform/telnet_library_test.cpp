// libtelnet loaded by the program itself: its calls found once and working, and
// a library that is missing, or is not libtelnet, refused with the reason.
#include "platform/telnet_library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "terminal/telnet_filter.h"

namespace kerblo {
namespace {

TEST(TelnetLibrary, LoadedOnceAndSpeaksTelnet) {
  std::string error;
  const TelnetCalls* calls = LoadTelnetLibrary(error);
  ASSERT_NE(calls, nullptr) << error;
  std::string again_error;
  EXPECT_EQ(LoadTelnetLibrary(again_error), calls);
  // A filter on the loaded calls opens with the door's offers and doubles 255.
  TelnetFilter filter(*calls);
  EXPECT_EQ(filter.TakeReplies(), "\xff\xfb\x01\xff\xfb\x03");
  EXPECT_EQ(filter.Encode("a\xff"), "a\xff\xff");
  // One that asks for the terminal type sends the request once the client agrees.
  TelnetFilter asking(*calls, TelnetFilter::Options{.ask_terminal_type = true});
  EXPECT_EQ(asking.TakeReplies(), "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x18");
  const std::string agreed = "\xff\xfb\x18";
  asking.Receive(std::span(reinterpret_cast<const std::uint8_t*>(agreed.data()), agreed.size()));
  EXPECT_EQ(asking.TakeReplies(), "\xff\xfa\x18\x01\xff\xf0");
}

TEST(TelnetLibrary, AMissingOrWrongLibraryIsRefusedWithTheReason) {
  const struct {
    const char* file;
    const char* says;
  } cases[] = {
      {"libkerblo-no-such-telnet.so.9",
       "libkerblo-no-such-telnet.so.9 could not be loaded: libkerblo-no-such-telnet.so.9: cannot "
       "open shared object file"},
      {"libc.so.6", "libc.so.6 could not be loaded: telnet_init is missing: "},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(LoadTelnetCallsFrom(c.file, error).has_value()) << c.file;
    EXPECT_TRUE(error.starts_with(c.says)) << error;
  }
}

}  // namespace
}  // namespace kerblo
