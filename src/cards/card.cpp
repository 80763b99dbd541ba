// Card names and values.
#include "cards/card.h"

namespace kerblo {
namespace {

// The colour's letter and long-name word; empty for a nibble that is no colour.
struct ColorNames {
  // Both views point at string literals, so they stay valid after NamesOf returns.
  std::string_view letter;
  std::string_view word;
};

ColorNames NamesOf(Card card) {
  switch (ColorOf(card)) {
    case kColorGani:
      return {"G", "Gani"};
    case kColorRen:
      return {"R", "Ren"};
    case kColorYoren:
      return {"Y", "Yoren"};
    case kColorBuque:
      return {"B", "Buque"};
    case kColorWild:
      return {"W", "Wild Kerblo"};
    default:
      return {"", ""};
  }
}

}  // namespace

// The value picks the suffix: 0x25 gives "R5" and 0x1A gives "GS". Values 13 to 15 give "Unknown"
// without the colour's letter.
std::string CardShortName(Card card) {
  const ColorNames names = NamesOf(card);
  const int value = ValueOf(card);
  std::string name(names.letter);
  if (value <= 9) {
    // The plain wild is a bare "W", while 0x54 goes on to become "W4".
    if (names.letter == "W" && value == 0) return name;
    return name + static_cast<char>('0' + value);
  }
  switch (value) {
    case kValueSkip:
      return name + 'S';
    case kValueBackUp:
      return name + 'B';
    case kValueTakeTwo:
      return name + 'T';
    default:
      return "Unknown";
  }
}

std::string CardLongName(Card card) {
  // Tested before the colour lookup, since code 0 has no colour word and would otherwise come out
  // as " 0".
  if (card == kNoCard) return "Mistery";
  const ColorNames names = NamesOf(card);
  const int value = ValueOf(card);
  std::string word(names.word);
  if (value <= 9) {
    const char digit = static_cast<char>('0' + value);
    if (ColorOf(card) == kColorWild) {
      if (value == 0) return word;
      // Starting from a std::string makes + append the digit; on a bare literal it would move the
      // pointer.
      return std::string("Take ") + digit + " " + word;
    }
    return word + " " + digit;
  }
  switch (value) {
    case kValueSkip:
      return word + " Skip";
    case kValueBackUp:
      return word + " Back-Up";
    case kValueTakeTwo:
      return word + " Take 2";
    default:
      return "Unknown";
  }
}

Card ParseCardName(std::string_view text) {
  if (text.size() == 1) return text[0] == 'W' ? kWildCard : kNoCard;
  if (text.size() != 2) return kNoCard;
  // An unknown first letter leaves this 0, so "X5" gives 0x05, which IsValidCard rejects.
  Card color = 0;
  switch (text[0]) {
    case 'B':
      color = kColorBuque;
      break;
    case 'Y':
      color = kColorYoren;
      break;
    case 'G':
      color = kColorGani;
      break;
    case 'W':
      color = kColorWild;
      break;
    case 'R':
      color = kColorRen;
      break;
    default:
      break;
  }
  const char v = text[1];
  int value = 0;
  if (v >= '0' && v <= '9') {
    value = v - '0';
  } else if (v == 'S') {
    value = kValueSkip;
  } else if (v == 'B') {
    value = kValueBackUp;
  } else if (v == 'T') {
    value = kValueTakeTwo;
  } else {
    return kNoCard;
  }
  // The value is at most 12, so it stays within the low nibble: "GT" is 0x10 + 12 = 0x1C.
  return static_cast<Card>(color + value);
}

bool IsValidCard(Card card) {
  const Card color = ColorOf(card);
  const int value = ValueOf(card);
  if (color < kColorGani || color > kColorWild || value > kValueTakeTwo) return false;
  // Four colours with values 0 to 12 make 52 codes; 0x50 and 0x54 bring them to 54.
  return color != kColorWild || value == 0 || value == 4;
}

int CardPoints(std::string_view short_name) {
  if (short_name == "W") return 3;
  if (short_name == "W4") return 4;
  if (short_name.size() >= 2) {
    // Only the second character counts, since a first B is the colour: "B5" costs 1, "BS" 2.
    const char v = short_name[1];
    if (v == 'B' || v == 'S' || v == 'T') return 2;
  }
  return 1;
}

}  // namespace kerblo
