// The question-and-answer helper of the program tests.
#include "support/dialogue.h"

#include "support/scripted_player.h"

namespace kerblo::testing {

::testing::AssertionResult Dialogue::WaitFor(std::string_view question,
                                             std::chrono::milliseconds timeout) {
  // Only output past mark_ is looked at, so a question that has been answered cannot match again.
  // The size check comes first, so even an empty question needs some new output.
  const bool asked = program_.WaitUntil(
      [&] {
        const std::string& out = program_.Output();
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
  if (auto asked = WaitFor(question, timeout); !asked) return asked;
  // The mark is set before the keys go out, so whatever they bring about lies after it. Marking
  // afterwards could skip the next question of a program that answers quickly.
  Mark();
  if (!program_.Type(keys)) return ::testing::AssertionFailure() << "the keys were not taken";
  return ::testing::AssertionSuccess();
}

}  // namespace kerblo::testing
