// Hand texts: the short names of a seat's cards, each followed by a comma
// ("R5,GS,W,"). An entry is the text up to a comma; these helpers walk them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kerblo {

// A hand text never grows past this; a draw into a hand this long adds nothing.
inline constexpr std::size_t kHandDrawLimit = 250;

// Each entry without its comma, in the order received. Text after the last comma
// is no entry.
std::vector<std::string_view> HandEntries(std::string_view hand);

// The number of entries: the number of commas.
std::size_t HandEntryCount(std::string_view hand);

// The first entry (without its comma) for which pred holds, or nothing.
template <typename Pred>
std::optional<std::string_view> FirstHandEntry(std::string_view hand, Pred pred) {
  std::size_t start = 0;
  for (std::size_t comma = hand.find(','); comma != std::string_view::npos;
       comma = hand.find(',', start)) {
    const std::string_view entry = hand.substr(start, comma - start);
    if (pred(entry)) return entry;
    start = comma + 1;
  }
  return std::nullopt;
}

// Removes entries that are a comma alone.
void DropEmptyEntries(std::string& hand);

// True when every entry names a card of the deck and nothing follows the last
// comma.
bool IsWellFormedHand(std::string_view hand);

}  // namespace kerblo
