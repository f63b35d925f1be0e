#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/door.hpp"
#include "screen/colours.hpp"

namespace hk {

// How GetInput reads, filled with designated initialisers:
// GetInput(d, {.maxLen = 1, .fg = kLightGreen}).
struct InputStyle {
  int16_t maxLen = 0;   // the input ends by itself at this many characters; 0: no limit
  int32_t timeOut = 0;  // seconds (either sign) without a key before "-1"; 0: none
  int16_t fg = kBlack;  // the echo's colours
  int16_t bg = kBlack;
  bool noLineEnd = false;  // Enter, the length or a cursor word ends it without a line end
};

// What the sysop keys may do to the input that read them: a chat runs its own inputs
// inside the outer one.
struct PendingInput {
  // The input ends without a line end (a prompt's). The first input inside it that ends
  // with Enter, its length or a cursor word gives it up (a chat's first line).
  bool lineEndWithheld = false;
  // A chat ran inside the input: what the input had collected is gone.
  bool textDropped = false;
};

// The one input routine: waits for a key or reads a line from the caller and the local
// keyboard, with echo, while it keeps the status line, the carrier, the time limits and
// the sysop keys served. Returns the text ("-1" after a time-out).
std::string GetInput(Door& d, const InputStyle& style);
// An input that shares a withheld line end with others (a chat's lines share the one of
// the input the chat runs in): `style.noLineEnd` is not read.
std::string GetInput(Door& d, const InputStyle& style, PendingInput& outer);
// The 16-bit key code of a key string.
int16_t KeyCode(std::string_view key);

}  // namespace hk
