#pragma once

#include <cstdint>
#include <string_view>

#include "door/door.hpp"
#include "game/game_state.hpp"

namespace sj {

// The two blank face-card areas and the face-down pack.
void DrawCardSlots(hk::Door& d, const GameState& g);
// A card's text in the top-left and bottom-right corners of the area at column `column`.
void DrawCardFace(hk::Door& d, std::string_view card, int16_t column);
// Turns the third card of the deal face up where the pack lay.
void TurnThirdCard(hk::Door& d, const GameState& g);
// Blanks the message area, rows 21-23.
void ClearMessageArea(hk::Door& d, const GameState& g);
// The column at which the BBS name stands centred on row 4.
int16_t BbsNameColumn(std::string_view bbsName);

}  // namespace sj
