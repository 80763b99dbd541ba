// The card table on the caller's screen: card counts, whose turn it is, the top
// card in words and as a picture, the caller's hand as text or graphic cards,
// the level banner and the prompt. With ANSI off it is plain lines that scroll.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "table/game.h"

namespace kerblo {

// The PC colour a card is shown in: R light red, B light blue, G light green,
// Y yellow, W white; none (no colour change) for a code of no colour. By the
// colour nibble of a card ...
std::optional<PcColor> CardColor(Card card);
// ... or by the first letter of a hand entry.
std::optional<PcColor> EntryColor(std::string_view entry);
// The same as PC colour numbers, -1 for none.
int CardColorNumber(Card card);
int EntryColorNumber(std::string_view entry);

// Cursor movement, sent only with ANSI on.
void CursorTo(DoorConsole& con, int column, int row);
void SaveCursor(DoorConsole& con);
void RestoreCursor(DoorConsole& con);

// The whole table (cleared first and with the banner, deck picture and status
// line when full), or written over the old one in place.
void DrawTable(Game& game, bool full);

// Refreshes every seat's CardCount and shows the four counts; the seat whose
// turn it is stands in white on red.
void ShowCardCounts(Game& game);
void ShowTopCard(Game& game);
// The top card's picture on the white card of the deck picture (ANSI only).
void DrawTopCard(DoorConsole& con, Card card);
// The seven-by-six picture of a card at column 65, rows 4 to 9.
void DrawCardFace(DoorConsole& con, Card card);
// The draw pile's back and the white card beside it, columns 49 to 74 (ANSI only).
void DrawDeckPicture(DoorConsole& con);
void ShowHand(Game& game, std::string_view hand);
// One graphic card of the hand (entry with its comma) at column, row (ANSI only).
void DrawHandCard(Game& game, std::string_view entry, int column, int row);
// "(45.5) What do you do? [?=Help] " on row 18, with the minutes left.
void ShowPrompt(Game& game);

}  // namespace kerblo
