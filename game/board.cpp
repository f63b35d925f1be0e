/*
 * Paints the card table at fixed screen positions, taking row patterns and cards from GameState,
 * which BuildTables and NewDeck must have filled first. Blank areas go down before card text,
 * since a later blank row would erase it.
 */
#include "game/board.hpp"

#include "screen/display.hpp"

namespace sj {

namespace {

constexpr int16_t kPackColumn = 17;
constexpr int16_t kFirstFaceColumn = 37;
constexpr int16_t kSecondFaceColumn = 57;

}  // namespace

void DrawCardSlots(hk::Door& d, const GameState& g) {
  for (int16_t row = 7; row <= 11; ++row)
    hk::PrintAt(d, g.BlankFaceRow, {.fg = hk::kLightGrey, .row = row, .column = kFirstFaceColumn});
  for (int16_t row = 7; row <= 11; ++row)
    hk::PrintAt(d, g.BlankFaceRow, {.fg = hk::kLightGrey, .row = row, .column = kSecondFaceColumn});
  for (int16_t row = 7; row <= 11; ++row) {
    // Alternating the two patterns by row gives a checkerboard: A on 7, 9 and 11, B between.
    hk::PrintAt(d, row % 2 == 1 ? g.PackPatternA : g.PackPatternB,
                {.fg = hk::kLightBlue, .row = row, .column = kPackColumn});
  }
}

void DrawCardFace(hk::Door& d, std::string_view card, int16_t column) {
  const bool red = !card.empty() && (card[0] == '\x03' || card[0] == '\x04');
  const int16_t fg = red ? hk::kRed : hk::kBlack;
  hk::PrintAt(d, card, {.fg = fg, .bg = hk::kLightGrey, .row = 7, .column = column});
  // Offset 4 lets a three-character card such as a ten end on the area's seventh column.
  hk::PrintAt(
      d, card,
      {.fg = fg, .bg = hk::kLightGrey, .row = 11, .column = static_cast<int16_t>(column + 4)});
}

void TurnThirdCard(hk::Door& d, const GameState& g) {
  for (int16_t row = 7; row <= 11; ++row)
    hk::PrintAt(d, g.BlankFaceRow, {.fg = hk::kLightGrey, .row = row, .column = kPackColumn});
  // CardPointer counts from 1 but Deck from 0: pointer 1 reads Deck[2], the third card. It must
  // not exceed 50.
  DrawCardFace(d, g.Deck[g.CardPointer + 1], kPackColumn);
}

void ClearMessageArea(hk::Door& d, const GameState& g) {
  for (int16_t row = 21; row <= 23; ++row)
    hk::PrintAt(d, g.MessageBlank, {.fg = hk::kLightRed, .row = row, .column = 1});
}

int16_t BbsNameColumn(std::string_view bbsName) {
  // Half the length, rounded to the nearest whole number with halves to the even one.
  const int len = static_cast<int>(bbsName.size());
  int half = len / 2;
  // Length 5 keeps 2, length 7 goes from 3 to 4.
  if (len % 2 == 1 && half % 2 == 1) ++half;
  const int col = 40 - half;
  // From 79 characters on, col drops below 1.
  return static_cast<int16_t>(col < 1 ? 1 : col);
}

}  // namespace sj
