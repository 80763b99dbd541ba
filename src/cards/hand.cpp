// Walking the entries of a hand text.
#include "cards/hand.h"

#include <algorithm>
#include <utility>

#include "cards/card.h"

namespace kerblo {

std::vector<std::string_view> HandEntries(std::string_view hand) {
  std::vector<std::string_view> entries;
  FirstHandEntry(hand, [&](std::string_view entry) {
    entries.push_back(entry);
    return false;
  });
  return entries;
}

std::size_t HandEntryCount(std::string_view hand) {
  return static_cast<std::size_t>(std::count(hand.begin(), hand.end(), ','));
}

void DropEmptyEntries(std::string& hand) {
  std::string kept;
  kept.reserve(hand.size());
  FirstHandEntry(hand, [&](std::string_view entry) {
    if (!entry.empty()) {
      kept.append(entry);
      kept.push_back(',');
    }
    return false;
  });
  // Whatever follows the last comma stays, so nothing but empty entries is lost.
  const std::size_t last_comma = hand.rfind(',');
  kept.append(last_comma == std::string::npos ? hand : hand.substr(last_comma + 1));
  hand = std::move(kept);
}

bool IsWellFormedHand(std::string_view hand) {
  if (!hand.empty() && hand.back() != ',') return false;
  // An entry is a card's own short name: W0 reads as the Wild card but is not
  // its name.
  return !FirstHandEntry(hand, [](std::string_view entry) {
    if (entry.size() == 1) return entry != "W";
    return entry.size() != 2 || !IsValidCard(ParseCardName(entry)) || entry == "W0";
  });
}

}  // namespace kerblo
