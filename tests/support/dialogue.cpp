// The question-and-answer helper of the program tests.
#include "support/dialogue.h"

#include <string>

#include "support/door_texts.h"
#include "support/scripted_player.h"

namespace kerblo::testing {

::testing::AssertionResult Dialogue::WaitFor(std::string_view question,
                                             std::chrono::milliseconds timeout) {
  // The lambda looks at the whole output again on each check. It passes only while question is the
  // very end, so a question followed by more text no longer counts.
  const bool asked = program_.WaitUntil(
      [&] {
        const std::string& out = program_.Output();
        // Output before mark_ is left out, so a prompt that comes twice, such as [Pause], cannot
        // be matched by its earlier showing.
        return out.size() > mark_ &&
               PlainTail(out.substr(mark_), question.size() + 40).ends_with(question);
      },
      timeout);
  if (asked) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "the program did not stop at \"" << question << "\" within " << timeout.count()
         << " ms; its last words were \"" << PlainTail(SinceLastAnswer())
         << "\"; the screen holds:\n"
         << program_.Screen().Text();
}

::testing::AssertionResult Dialogue::Answer(std::string_view question, std::string_view keys,
                                            std::chrono::milliseconds timeout) {
  // A failed wait returns before Mark, so nothing is typed and the output stays unconsumed for
  // SinceLastAnswer.
  if (auto asked = WaitFor(question, timeout); !asked) return asked;
  // Marked before typing: a quick reply to the keys could otherwise fall before the mark, and the
  // next wait would miss it.
  Mark();
  if (!program_.Type(keys)) return ::testing::AssertionFailure() << "the keys were not taken";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ToTheTable(PtyEndpoint& caller, Dialogue& talk, bool menu_shown) {
  constexpr int kNovice = 4;
  if (menu_shown) {
    caller.Type("p");
  } else if (auto r = talk.Answer(kMainMenuPrompt, "p"); !r) {
    return r;
  }
  // The level is sent as the digit 4; the first step that fails ends the walk with its own
  // message.
  if (auto r = talk.Answer("Your choice? ", std::to_string(kNovice)); !r) return r;
  if (auto r = talk.Answer("(Yes/No)", "n"); !r) return r;
  if (auto r = talk.Answer("[Pause]", " "); !r) return r;
  return talk.WaitFor("What do you do? [?=Help] ");
}

}  // namespace kerblo::testing
