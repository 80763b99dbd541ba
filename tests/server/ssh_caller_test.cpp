// The player an SSH user name asks for.
#include "server/ssh_caller.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace kerblo {
namespace {

TEST(SshAccountName, TheUserNameTidiedAsANameOrNoneForANewPlayer) {
  struct Case {
    std::string_view user;
    std::string name;
  };
  for (const Case& c : {Case{"ada lovelace", "Ada Lovelace"},
                        Case{"  GRACE   hopper ", "Grace Hopper"}, Case{"rita", "Rita"},
                        // "new" asks for the name dialogue, in any letter case.
                        Case{"new", ""}, Case{"NEW", ""},
                        // Another board's player comes by rlogin, never by SSH.
                        Case{"rita@KB", ""}, Case{"", ""}, Case{"   ", ""}}) {
    EXPECT_EQ(SshAccountName(c.user), c.name) << c.user;
  }
}

}  // namespace
}  // namespace kerblo
