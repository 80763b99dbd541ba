// The quoted remarks of the computer players, in colour and as plain lines.
#include "table/remarks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/game_rig.h"
#include "terminal/ansi.h"

namespace kerblo {
namespace {

using testing::GameRig;

// SayQuote adds the quotation marks and the comma before the closing one, while the attribution
// must bring its own full stop. Only the quoted words are in the darker colour 3.
TEST(SayQuote, QuoteInTwoColoursThenTheAttribution) {
  GameRig rig(/*ansi=*/true);
  SayQuote(rig.console, "Are you sure", "asks Aunt Bertha.");
  EXPECT_EQ(rig.TakeSent(), ansi::Color(11) + "\"" + ansi::Color(3) + "Are you sure" +
                                ansi::Color(11) + ",\" asks Aunt Bertha.\n\r");
}

TEST(SayDrawTaunt, ATauntDrawnBeforeItsSpeakerWithTwoBlanks) {
  for (const std::uint64_t seed : {1u, 2u, 3u, 40u, 500u}) {
    // A second generator with the same seed foretells what the rig will draw. The taunt must be
    // drawn first and the speaker second; swapping the two draws in either place would break the
    // match.
    GameRig rig;
    rig.random.Seed(seed);
    Random probe(seed);
    const int taunt = probe.RandomBelow(8);
    // Adding 2 to a draw of 0 to 2 gives seats 2 to 4, so the caller's seat 1 never speaks.
    const int speaker = 2 + probe.RandomBelow(3);
    SayDrawTaunt(rig.game);
    EXPECT_EQ(rig.TakeLines(),
              std::vector<std::string>{"\"" + std::string(DrawTaunts[taunt]) + ",\"  says " +
                                       std::string(SeatNames[speaker]) + "."});
  }
}

TEST(SayPlayRefusal, EachRefusalItsWordsAndVerb) {
  const struct {
    PlayRefusal refusal;
    const char* text;
    const char* verb;
  } cases[] = {
      {PlayRefusal::kMadeUpCard, "Making up cards are we?", "asks"},
      {PlayRefusal::kNotPlayable, "That isn't a playable card!", "yells"},
      {PlayRefusal::kNotInHand, "You don't have that card!", "screems"},
  };
  for (const auto& c : cases) {
    GameRig rig;
    rig.random.Seed(9);
    Random probe(9);
    // A refusal has fixed words, so the speaker is the only draw to foretell here.
    const std::string speaker(SeatNames[2 + probe.RandomBelow(3)]);
    SayPlayRefusal(rig.game, c.refusal);
    EXPECT_EQ(rig.TakeLines(), std::vector<std::string>{"\"" + std::string(c.text) + ",\" " +
                                                        c.verb + " " + speaker + "."});
  }
}

// The speakers come at random, not in a fixed order. With equal chances, 60 remarks would miss one
// of the three about 3 × (2/3)^60 of the time, far less than once in a billion runs.
TEST(SayPlayRefusal, EveryComputerSeatSpeaksInTurn) {
  GameRig rig;
  std::vector<std::string> speakers;
  for (int i = 0; i < 60; ++i) {
    SayPlayRefusal(rig.game, PlayRefusal::kNotPlayable);
    const std::string line = rig.TakeLines().at(0);
    // Skips the six characters of "yells " and keeps the name with its full stop, as in the list
    // below.
    speakers.push_back(line.substr(line.find("yells ") + 6));
  }
  for (const char* name : {"Aunt Bertha.", "Fast Eddie.", "Silent Sam."}) {
    EXPECT_NE(std::find(speakers.begin(), speakers.end(), name), speakers.end()) << name;
  }
}

}  // namespace
}  // namespace kerblo
