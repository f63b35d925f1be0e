/*
 * Draws the card table at fixed screen positions from a read-only game state. BuildTables must
 * have filled the blank rows and pack patterns first. A deal starts with DrawCardSlots, since card
 * text is printed over its blank areas.
 */
#include "game/board.hpp"

#include "screen/display.hpp"

namespace sj {

namespace {

constexpr int16_t kPackColumn = 17;
constexpr int16_t kFirstFaceColumn = 37;
constexpr int16_t kSecondFaceColumn = 57;

// Plain text at a place: no blink, bell, line end or centring.
void Put(hk::Door& d, std::string_view text, int16_t fg, int16_t bg, int16_t row, int16_t col) {
  hk::PrintAt(d, text, {.fg = fg, .bg = bg, .row = row, .column = col});
}

}  // namespace

void DrawCardSlots(hk::Door& d, const GameState& g) {
  for (int16_t row = 7; row <= 11; ++row) Put(d, g.BlankFaceRow, 7, 0, row, kFirstFaceColumn);
  for (int16_t row = 7; row <= 11; ++row) Put(d, g.BlankFaceRow, 7, 0, row, kSecondFaceColumn);
  for (int16_t row = 7; row <= 11; ++row) {
    Put(d, row % 2 == 1 ? g.PackPatternA : g.PackPatternB, 9, 0, row, kPackColumn);
  }
}

void DrawCardFace(hk::Door& d, std::string_view card, int16_t column) {
  const bool red = !card.empty() && (card[0] == '\x03' || card[0] == '\x04');
  const int16_t fg = red ? 4 : 0;
  Put(d, card, fg, 7, 7, column);
  // A ten takes three characters, so starting 4 columns in ends it on the seven-column area's
  // right edge.
  Put(d, card, fg, 7, 11, static_cast<int16_t>(column + 4));
}

void TurnThirdCard(hk::Door& d, const GameState& g) {
  for (int16_t row = 7; row <= 11; ++row) Put(d, g.BlankFaceRow, 7, 0, row, kPackColumn);
  // CardPointer counts from 1 and Deck from 0: pointer 1 makes this Deck[2], the third card.
  DrawCardFace(d, g.Deck[g.CardPointer + 1], kPackColumn);
}

void ClearMessageArea(hk::Door& d, const GameState& g) {
  for (int16_t row = 21; row <= 23; ++row) Put(d, g.MessageBlank, 12, 0, row, 1);
}

int16_t BbsNameColumn(std::string_view bbsName) {
  // Half the length, rounded to the nearest whole number with halves to the even one.
  const int len = static_cast<int>(bbsName.size());
  int half = len / 2;
  // Length 7 gives 3, raised to 4, so column 36; length 5 keeps 2, column 38.
  if (len % 2 == 1 && half % 2 == 1) ++half;
  const int col = 40 - half;
  return static_cast<int16_t>(col < 1 ? 1 : col);
}

}  // namespace sj
