// Drawing the card table, piece by piece, in the order the caller's terminal
// receives it.
#include "table/table_display.h"

#include <array>
#include <optional>
#include <string>

#include "cards/card.h"
#include "cards/hand.h"
#include "cards/rules.h"
#include "door/status_line.h"
#include "door/watchdog.h"
#include "terminal/ansi.h"
#include "terminal/cp437.h"
#include "terminal/text_util.h"

namespace kerblo {
namespace {

// A card's colour, left as it is for a code of no colour.
void SetCardColor(DoorConsole& con, std::optional<PcColor> color) {
  if (color) con.DoorColor(*color);
}

// The card pictures, six rows of seven characters each.
using Picture = std::array<const char*, 6>;
// The index is the card's value, so the order matters. The glyphs are UTF-8 here, and DrawCardFace
// converts each row before sending it. The blanks are needed too: they paint over whatever the
// previous card left in the same seven columns.
constexpr Picture kNumberPictures[10] = {
    {" ▄▄▄▄▄ ", "▐█   █▌", "▐█   █▌", "▐█   █▌", " ▀▀▀▀▀ ", "       "},
    {"  ▄█   ", "   █   ", "   █   ", "   █   ", "  ▀▀▀  ", "       "},
    {" ▄▄▄▄▄ ", "     █▌", "   ▄█▀ ", " ▄█▀   ", " ▀▀▀▀▀ ", "       "},
    {" ▄▄▄▄▄ ", "     ██", "  ▀▀▀██", "     ██", " ▀▀▀▀▀ ", "       "},
    {"▄▄   ▄▄", "██   ██", " ▀▀▀▀██", "     ██", "     ▀ ", "       "},
    {"▄▄▄▄▄▄▄", "█      ", "▀▀▀▀▀█▄", "     ▄█", "▀▀▀▀▀▀ ", "       "},
    {" ▄▄▄▄▄ ", "█▀     ", "█▀▀▀▀█▄", "█▄   ▄█", " ▀▀▀▀▀ ", "       "},
    {"▄▄▄▄▄▄▄", "     ▄█", "    ▄█ ", "   ▄█  ", "   █   ", "       "},
    {" ▄▄▄▄▄ ", "▐█   █▌", " █▀▀▀█ ", "▐█   █▌", " ▀▀▀▀▀ ", "       "},
    {" ▄▄▄▄▄ ", "█▀   ▀█", "▀█▄▄▄▄█", "     ▄█", " ▀▀▀▀▀ ", "       "},
};
constexpr Picture kSkipPicture = {"▄█████▄", "██     ", "▀█████▄", "     ██", "▀█████▀", " Skip  "};
constexpr Picture kBackUpPicture = {"▐████▄ ", "▐█   █▌", "▐█▀▀▀█ ",
                                    "▐█   █▌", "▐████▀ ", "Back-Up"};
constexpr Picture kTakeTwoPicture = {"Take 2!", "■■■■■■■", "Take 2!",
                                     "Take 2!", "■■■■■■■", "Take 2!"};
constexpr Picture kWildPicture = {"       ", "■■■■■■■", " WILD  ", "KERBLO!", "■■■■■■■", "       "};
constexpr Picture kTakeFourPicture = {"Take 4!", "■■■■■■■", " WILD  ",
                                      "KERBLO!", "■■■■■■■", "Take 4!"};

// The picture of a card: by value for the four plain colours (and for the code
// 0, the "mystery" card), by the whole code for the wild colour; none otherwise.
const Picture* PictureOf(Card card) {
  // Wild codes are settled first and every path here returns, so they never reach the lookup by
  // value below.
  if (IsWild(card)) {
    if (card == kWildCard) return &kWildPicture;
    if (card == kTakeFourWild) return &kTakeFourPicture;
    return nullptr;
  }
  const Card color = ColorOf(card);
  const bool plain = color == kColorGani || color == kColorRen || color == kColorYoren ||
                     color == kColorBuque || card == kNoCard;
  if (!plain) return nullptr;
  const int value = ValueOf(card);
  if (value <= 9) return &kNumberPictures[value];
  if (value == kValueSkip) return &kSkipPicture;
  if (value == kValueBackUp) return &kBackUpPicture;
  if (value == kValueTakeTwo) return &kTakeTwoPicture;
  return nullptr;
}

// The glyph is converted once, before the loop, and the converted form is repeated. An n of 0 or
// less gives an empty string.
std::string Repeat(const char* utf8_glyph, int n) {
  const std::string glyph = Cp437FromUtf8(utf8_glyph);
  std::string s;
  for (int i = 0; i < n; ++i) s += glyph;
  return s;
}

// Writes a sequence only when ANSI is on: with it off the caller gets no escape byte.
void AnsiWrite(DoorConsole& con, const std::string& sequence) {
  if (con.AnsiEnabled()) con.DoorWrite(sequence);
}

// The level banner's background and title, by level.
struct Banner {
  int background;
  const char* title;
};
// Entry 0 is a filler so that levels 1 to 4 index the table directly. The backgrounds are PC
// colour numbers, which ansi::Background turns into ANSI digits, and the titles are padded to 20
// characters so that they end in the same column.
constexpr Banner kBanners[5] = {{0, ""},
                                {1, "      INSANE KERBLO:"},
                                {4, "CHAMPIONSHIP KERBLO:"},
                                {3, "INTERMEDIATE KERBLO:"},
                                {2, "      NOVICE KERBLO:"}};

// Call this only with ANSI on, as DrawTable does: the background and reset sequences are written
// without the check that AnsiWrite makes.
void DrawLevelBanner(Game& game) {
  DoorConsole& con = game.Console();
  const int level = LevelIndex(game.table.Level);
  CursorTo(con, 1, 24);
  con.DoorColor(PcColor::kWhite);
  if (level >= 1 && level <= 4) {
    con.DoorWrite(ansi::Background(kBanners[level].background));
    con.DoorWrite(kBanners[level].title);
  }
  con.DoorWrite(ansi::Reset());
}

void ShowCount(DoorConsole& con, std::uint8_t count) {
  con.DoorColor(PcColor::kLightCyan);
  con.DoorWrite(" has ");
  con.DoorColor(PcColor::kCyan);
  con.DoorWrite(NumberText(count));
  con.DoorColor(PcColor::kLightCyan);
  // The blanks after the full stop wipe the leftover character when a count falls from 10 to 9 and
  // the line gets shorter.
  con.DoorWrite(" card(s).   ");
  con.DoorNewLine();
}

// This changes the hand as well as the count: empty entries are removed from the stored string
// first, so that only real cards are counted. The result stays in CardCount, where WinningSeat
// looks for an empty hand.
std::uint8_t RefreshCount(Game& game, int seat) {
  std::string& hand = game.SeatAt(seat).Hand;
  DropEmptyEntries(hand);
  std::uint8_t& count = game.view.CardCount[static_cast<std::size_t>(seat)];
  count = static_cast<std::uint8_t>(HandEntryCount(hand));
  return count;
}

}  // namespace

std::optional<PcColor> CardColor(Card card) {
  switch (ColorOf(card)) {
    case kColorRen:
      return PcColor::kLightRed;
    case kColorBuque:
      return PcColor::kLightBlue;
    case kColorGani:
      return PcColor::kLightGreen;
    case kColorYoren:
      return PcColor::kYellow;
    case kColorWild:
      return PcColor::kWhite;
    default:
      return std::nullopt;
  }
}

std::optional<PcColor> EntryColor(std::string_view entry) {
  // This test must come first, because front() on an empty view is undefined.
  if (entry.empty()) return std::nullopt;
  switch (entry.front()) {
    case 'R':
      return PcColor::kLightRed;
    case 'B':
      return PcColor::kLightBlue;
    case 'Y':
      return PcColor::kYellow;
    case 'G':
      return PcColor::kLightGreen;
    case 'W':
      return PcColor::kWhite;
    default:
      return std::nullopt;
  }
}

int CardColorNumber(Card card) {
  const auto color = CardColor(card);
  return color ? ColorNumber(*color) : -1;
}

int EntryColorNumber(std::string_view entry) {
  const auto color = EntryColor(entry);
  return color ? ColorNumber(*color) : -1;
}

void CursorTo(DoorConsole& con, int column, int row) {
  AnsiWrite(con, ansi::CursorTo(column, row));
}
// Terminals commonly hold a single saved position, so save and restore pairs must not be nested.
// ShowHand restores its own position before DrawHandCard saves another.
void SaveCursor(DoorConsole& con) { AnsiWrite(con, ansi::SaveCursor()); }
void RestoreCursor(DoorConsole& con) { AnsiWrite(con, ansi::RestoreCursor()); }

void DrawTable(Game& game, bool full) {
  DoorConsole& con = game.Console();
  Table& table = game.table;
  const bool ansi = con.AnsiEnabled();
  // The clear has to come before the banner and the deck picture, or it would wipe them. A drawing
  // that is not full leaves both standing and rewrites only the text and the top card.
  if (full) con.DoorClearScreen();
  if (full && ansi) DrawLevelBanner(game);
  std::int32_t time_on = 0;
  std::int32_t time_left = 0;
  CheckTime(game.door, time_on, time_left);
  ShowStatusLine(game.door, time_on, time_left, LevelIndex(table.Level));
  // The deck picture paints the blank white card that ShowTopCard later draws on, so it must come
  // first.
  if (full) DrawDeckPicture(con);
  // With ANSI on, the new line after this puts the first count on row 2. With it off, no movement
  // is sent and the table simply follows the earlier output.
  CursorTo(con, 1, 1);
  con.DoorNewLine();
  ShowCardCounts(game);
  con.DoorNewLine();

  con.DoorWrite("Whose turn: ");
  if (table.CurrentSeat == 1) {
    con.DoorColor(PcColor::kWhite);
    con.DoorWriteLn("*** YOU ***          ");
  } else {
    con.DoorColor(PcColor::kCyan);
    // The blanks cover a longer name or the YOU text left by the previous drawing, as the line is
    // not erased first.
    con.DoorWriteLn(std::string(SeatName(table.CurrentSeat)) + std::string(14, ' '));
  }
  con.DoorColor(PcColor::kLightCyan);
  con.DoorWrite("Next turn : ");
  con.DoorColor(PcColor::kCyan);
  con.DoorWriteLn(std::string(SeatName(NextSeat(table))) + std::string(10, ' '));

  // The counts fill rows 2 to 5 and the turn lines rows 7 and 8, so the cursor goes from row 9 to
  // row 11 for the top card. The new line and the single step after it then put the hand on row
  // 14.
  AnsiWrite(con, ansi::CursorDownCount(2));
  ShowTopCard(game);
  con.DoorNewLine();
  AnsiWrite(con, ansi::CursorDownCount(1));
  ShowHand(game, game.SeatAt(1).Hand);
}

void ShowCardCounts(Game& game) {
  DoorConsole& con = game.Console();
  const bool ansi = con.AnsiEnabled();
  const int current = game.table.CurrentSeat;
  for (int s = 2; s <= 4; ++s) {
    const std::uint8_t count = RefreshCount(game, s);
    const std::string name(SeatName(s));
    con.DoorColor(PcColor::kCyan);
    if (s == current && ansi) {
      // The reset ends the red background right after the name; without it the red would run on
      // into the count. With ANSI off the current seat is not highlighted.
      con.DoorWrite(ansi::ColorOn(15, 4) + name + ansi::Reset());
    } else {
      con.DoorWrite(name);
    }
    ShowCount(con, count);
  }
  const std::uint8_t your_count = RefreshCount(game, 1);
  con.DoorColor(PcColor::kCyan);
  if (ansi && current == 1) con.DoorWrite(ansi::Background(4));
  if (current == 1) con.DoorColor(PcColor::kWhite);
  con.DoorWrite(game.door.info.CallerName);  // the caller's own name, not "You"
  AnsiWrite(con, ansi::Reset());
  ShowCount(con, your_count);
}

void ShowTopCard(Game& game) {
  DoorConsole& con = game.Console();
  const Card top = game.table.TopCard();
  con.DoorColor(PcColor::kLightCyan);
  con.DoorWrite("Top card is a ");
  SetCardColor(con, CardColor(top));
  con.DoorWriteLn(CardLongName(top) + ".            ");
  // The picture is drawn far to the right and higher up, so the position below the text line is
  // kept and restored for the lines that follow.
  SaveCursor(con);
  DrawTopCard(con, top);
  con.LocalWrite("\r\n");
  RestoreCursor(con);
}

void DrawTopCard(DoorConsole& con, Card card) {
  if (!con.AnsiEnabled()) return;
  SetCardColor(con, CardColor(card));
  // This grey background is the card's face and stays on for the short name and the whole picture.
  // Black is set again at the end so that later text does not stand on grey.
  con.DoorWrite(ansi::Background(7));
  CursorTo(con, 63, 3);
  con.DoorWrite(CardShortName(card) + " ");
  DrawCardFace(con, card);
  con.DoorWrite(ansi::Background(0));
}

void DrawCardFace(DoorConsole& con, Card card) {
  // A card without a picture draws nothing here, so the old picture stays. The seven columns from
  // 65 to 71 lie inside the face, which spans 63 to 73.
  if (const Picture* picture = PictureOf(card)) {
    for (int row = 0; row < 6; ++row) {
      CursorTo(con, 65, 4 + row);
      con.DoorWrite(Cp437FromUtf8((*picture)[static_cast<std::size_t>(row)]));
    }
  }
  // The code 0 has already drawn the digit 0, whose sixth row is blank; the word goes on that row,
  // 9.
  if (card == kNoCard) {
    CursorTo(con, 65, 9);
    con.DoorWrite("Mystery");
  }
}

void DrawDeckPicture(DoorConsole& con) {
  if (!con.AnsiEnabled()) return;
  auto at = [&con](int column, int row, const std::string& text) {
    CursorTo(con, column, row);
    con.DoorWrite(text);
  };
  con.DoorColor(PcColor::kWhite);
  at(52, 6, "KERBLO!");
  // Eleven columns from 50 fill the space between the side edges at 49 and 61. The bars take rows
  // 4, 5, 7 and 8, leaving row 6 to the word.
  const std::string bar = Repeat("█", 11);
  con.DoorColor(PcColor::kLightRed);
  at(50, 5, bar);
  con.DoorColor(PcColor::kLightBlue);
  at(50, 7, bar);
  con.DoorColor(PcColor::kYellow);
  at(50, 4, bar);
  con.DoorColor(PcColor::kLightGreen);
  at(50, 8, bar);

  con.DoorColor(PcColor::kLightGrey);
  const std::string top_edge = Repeat("▄", 11);
  const std::string bottom_edge = Repeat("▀", 11);
  at(50, 2, top_edge);
  for (int row = 3; row <= 9; ++row) {
    at(49, row, Cp437FromUtf8("▐"));
    at(61, row, Cp437FromUtf8("▌"));
  }
  at(50, 10, bottom_edge);
  at(63, 2, top_edge);
  const std::string face = Cp437FromUtf8("▌           ▐");
  for (int row = 3; row <= 9; ++row) {
    // Both colours are set again for each row because the reset at the end of the row clears them.
    con.DoorColor(PcColor::kBlack);
    con.DoorWrite(ansi::Background(7));
    at(62, row, face);
    con.DoorWrite(ansi::Reset());
  }
  at(63, 10, bottom_edge);
}

void ShowHand(Game& game, std::string_view hand) {
  DoorConsole& con = game.Console();
  const bool graphic = game.view.GraphicHand;
  if (!graphic) {
    con.DoorColor(PcColor::kLightCyan);
    con.DoorWrite("Your hand is: ");
  }
  SaveCursor(con);
  if (con.AnsiEnabled()) {
    // Erases the rest of this line and the nine lines below it.
    const std::string erase = ansi::EraseToEndOfLine();
    con.DoorWrite(erase);
    con.DoorNewLine();
    std::string below = erase;
    // Eight steps down after the new line make nine lines. From row 14, where DrawTable puts the
    // hand, that clears rows 15 to 23 and spares the banner on row 24.
    for (int i = 0; i < 8; ++i) below += ansi::CursorDown(1) + erase;
    con.DoorWrite(below);
  }
  RestoreCursor(con);

  int i = 0;
  int r = 1;
  int y = 16;
  std::size_t start = 0;
  // Each entry runs up to and including its comma: "R5,W," gives "R5," and then "W,". Text after
  // the last comma is not shown.
  for (std::size_t comma = hand.find(','); comma != std::string_view::npos;
       comma = hand.find(',', start)) {
    const std::string_view entry = hand.substr(start, comma - start + 1);
    start = comma + 1;
    SetCardColor(con, EntryColor(entry));
    if (graphic) {
      // Cards are 13 columns wide but only four apart, so each later card covers most of the one
      // before: the first three start at columns 1, 5 and 9.
      DrawHandCard(game, entry, 4 * i + r, y);
    } else {
      con.DoorWrite(std::string(entry) + " ");
    }
    // A row holds 17 cards, with i from 0 to 16; the last starts at column 65 and ends at 77. The
    // next row starts two lines higher, the height of a card, and one column further right.
    if (++i > 16) {
      i = 0;
      y -= 2;
      ++r;
    }
  }
  // Each pair of backspaces around a blank rubs out one character, so the last blank and the last
  // comma go: "R5, W, " becomes "R5, W".
  if (!graphic) con.DoorWrite("\b \b\b \b");
  con.DoorNewLine();
}

void DrawHandCard(Game& game, std::string_view entry, int column, int row) {
  DoorConsole& con = game.Console();
  if (!con.AnsiEnabled()) return;
  const bool white_face = game.view.WhiteCardFace;
  const std::string erase = ansi::EraseToEndOfLine();
  SaveCursor(con);
  con.DoorColor(PcColor::kLightGrey);
  CursorTo(con, column, row);
  if (white_face) {
    // Erasing to the end of the line removes old cards to the right. That is harmless to this hand
    // because its cards are drawn from left to right.
    con.DoorWrite(Cp437FromUtf8(" ▄▄▄▄▄▄▄▄▄▄▄") + erase);
  } else {
    SetCardColor(con, EntryColor(entry));
    con.DoorWrite(Cp437FromUtf8("▐▀▀▀▀▀▀▀▀▀▀▀▌") + erase);
  }
  CursorTo(con, column, row + 1);
  con.DoorWrite(Cp437FromUtf8("▐           ▌") + erase);
  if (white_face) {
    SetCardColor(con, EntryColor(entry));
    // The grey goes on after the edges are drawn, so only the name field gets it.
    con.DoorWrite(ansi::Background(7));
  }
  CursorTo(con, column + 1, row + 1);
  std::string_view name = entry;
  if (!name.empty() && name.back() == ',') name.remove_suffix(1);
  // Eleven characters fill the card between its edges, so a short name still paints the full width
  // and the edges stay whole.
  con.DoorWrite(PadText(name, 11));
  con.DoorWrite(ansi::Reset());
  RestoreCursor(con);
}

void ShowPrompt(Game& game) {
  DoorConsole& con = game.Console();
  std::int32_t time_on = 0;
  std::int32_t time_left = 0;
  CheckTime(game.door, time_on, time_left);
  // Row 18 is just below the lowest graphic cards, which take rows 16 and 17.
  CursorTo(con, 1, 18);
  con.DoorColor(PcColor::kCyan);
  con.DoorWrite("(");
  con.DoorColor(PcColor::kYellow);
  con.DoorWrite(MinutesText(time_left));
  con.DoorColor(PcColor::kCyan);
  con.DoorWrite(") What do you do? [?=Help] ");
}

}  // namespace kerblo
