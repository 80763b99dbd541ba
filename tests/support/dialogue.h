// Answers a program's questions one after another, as a person at its screen
// would: waits until the program has stopped at a question, then types.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "support/pty_session.h"

namespace kerblo::testing {

class Dialogue {
 public:
  explicit Dialogue(PtyEndpoint& program) : program_(program) {}

  // Waits until the program, having written something since the last answer,
  // has stopped with question as its last words (escape sequences left out);
  // then types keys.
  ::testing::AssertionResult Answer(std::string_view question, std::string_view keys,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The same wait, without typing.
  ::testing::AssertionResult WaitFor(std::string_view question,
                                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The program's output since the last answer.
  std::string SinceLastAnswer() const { return program_.Output().substr(mark_); }
  // From now on only what comes later counts as new.
  void Mark() { mark_ = program_.Output().size(); }

 private:
  PtyEndpoint& program_;
  std::size_t mark_ = 0;
};

// A caller at the main menu starts a Novice game with text cards and waits at
// the first question of the table; with menu_shown the menu has been waited for.
::testing::AssertionResult ToTheTable(PtyEndpoint& caller, Dialogue& talk, bool menu_shown = false);

}  // namespace kerblo::testing
