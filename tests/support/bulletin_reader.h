// Reads a bulletin the game wrote (KERBLO.BBS, or KERBLO.ANS with its sequences
// taken out) back into its tables, checking the frame around them, and builds
// the rows a player is expected to have in them.
#pragma once

#include <string>
#include <vector>

#include "records/player_record.h"

namespace kerblo::testing {

struct BulletinTable {
  std::string label;              // "Experience", "Insane", ... as in the table's bar
  std::vector<std::string> rows;  // the players' rows, best first
};

struct Bulletin {
  std::vector<BulletinTable> tables;
  // What was wrong with the layout; empty when the heading, the five tables in
  // their order, each closed by two empty lines, the closing rule and the credit
  // line are all there and nothing follows.
  std::string fault;
};

// text is the plain form: KERBLO.BBS as it is, KERBLO.ANS without its sequences.
Bulletin ReadBulletin(const std::string& text);

// A player's rows in the five tables, experience first, then levels 1 to 4.
std::vector<std::string> BulletinRows(const PlayerRecord& player);

}  // namespace kerblo::testing
