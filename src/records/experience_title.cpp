// Experience bands and their titles; the bands meet without gaps.
#include "records/experience_title.h"

#include <array>

namespace kerblo {
namespace {

struct TitleBand {
  std::uint16_t from;
  std::string_view title;
};

// Each band runs from its own lower bound up to the next band's, exclusive.
constexpr std::array<TitleBand, 17> kBands = {{
    {0, "Burnt Garlic Chicken (Below Novice)"},
    {10, "Kerblo Novice"},
    {20, "Kerblo Wanna-Be"},
    {40, "Kerblo Player"},
    {55, "Kerblo Player II"},
    {70, "Kerblo Expert"},
    {100, "Advanced Kerbloist"},
    {150, "Pro Kerblo I"},
    {250, "Pro Kerblo II"},
    {350, "Pro Kerblo III"},
    {450, "Pro Kerblo IV"},
    {550, "Super Pro-Kerblo"},
    {1000, "Mr. Kerblo"},
    {2000, "Dr. Kerblo"},
    {3000, "Kerblo Addict"},
    {5000, "Kerblo Champion"},
    {10000, "Kerblo Deity"},
}};

}  // namespace

std::string_view ExperienceTitle(std::uint16_t experience) {
  std::string_view title = kBands.front().title;
  for (const TitleBand& band : kBands) {
    if (experience < band.from) break;
    title = band.title;
  }
  return title;
}

}  // namespace kerblo
