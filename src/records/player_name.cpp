// CapitalizeName: the name is cut before it is tidied, so a word may end short.
#include "records/player_name.h"

#include <algorithm>

namespace kerblo {
namespace {

char LowerLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string CapitalizeName(std::string_view text) {
  const std::string_view considered = text.substr(0, std::min(text.size(), kNameLength));
  std::string name;
  bool in_word = false;
  for (char c : considered) {
    if (c == ' ') {
      in_word = false;
      continue;
    }
    if (!in_word) {
      if (!name.empty()) name += ' ';
      name += UpperLetter(c);
      in_word = true;
    } else {
      name += LowerLetter(c);
    }
  }
  return name;
}

}  // namespace kerblo
