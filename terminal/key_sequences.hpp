#pragma once

#include <cstdint>
#include <string_view>

#include "terminal/key_decoder.hpp"

namespace hk {

// One sequence a terminal sends for a key of the PC keyboard, and the key's scan code.
struct KeySequence {
  std::string_view bytes;
  uint8_t scan;
};

// Every sequence the sysop's key decoder knows, as xterm, tmux and the Linux console send
// them: the one list of them. The decoder looks keys up here; the tests and tools/torture
// (through the test program tests/tools/key_table.cpp) go through it. Written
// in the decoder's plain form: ESC [ n ~ and ESC [ letter without modifier parameters
// (a Shift or Alt parameter is ignored, so ESC [ 19;2 ~ is F8 too), and Alt with a letter
// in lower case (the upper case is the same key).
inline constexpr KeySequence kKeySequences[] = {
    {"\x1B[A", key::kUp},
    {"\x1B[B", key::kDown},
    {"\x1B[C", key::kRight},
    {"\x1B[D", key::kLeft},
    {"\x1B[H", key::kHome},
    {"\x1B[F", key::kEnd},
    {"\x1B[P", key::kF1},
    {"\x1B[Q", key::kF2},
    {"\x1B[R", key::kF3},
    {"\x1B[S", key::kF4},
    // The Ctrl parameter (5) is kept where the PC has a Ctrl key of its own.
    {"\x1B[1;5C", key::kCtrlRight},
    {"\x1B[1;5D", key::kCtrlLeft},
    {"\x1B[1~", key::kHome},
    {"\x1B[2~", key::kIns},
    {"\x1B[3~", key::kDel},
    {"\x1B[4~", key::kEnd},
    {"\x1B[5~", key::kPgUp},
    {"\x1B[6~", key::kPgDn},
    {"\x1B[7~", key::kHome},
    {"\x1B[8~", key::kEnd},
    {"\x1B[11~", key::kF1},
    {"\x1B[12~", key::kF2},
    {"\x1B[13~", key::kF3},
    {"\x1B[14~", key::kF4},
    {"\x1B[15~", key::kF5},
    {"\x1B[17~", key::kF6},
    {"\x1B[18~", key::kF7},
    {"\x1B[19~", key::kF8},
    {"\x1B[20~", key::kF9},
    {"\x1B[21~", key::kF10},
    {"\x1BOP", key::kF1},
    {"\x1BOQ", key::kF2},
    {"\x1BOR", key::kF3},
    {"\x1BOS", key::kF4},
    {"\x1BOA", key::kUp},
    {"\x1BOB", key::kDown},
    {"\x1BOC", key::kRight},
    {"\x1BOD", key::kLeft},
    {"\x1BOH", key::kHome},
    {"\x1BOF", key::kEnd},
    // The Linux console's F1-F5.
    {"\x1B[[A", key::kF1},
    {"\x1B[[B", key::kF2},
    {"\x1B[[C", key::kF3},
    {"\x1B[[D", key::kF4},
    {"\x1B[[E", key::kF5},
    // Alt with a letter: ESC and the letter (octal ESC: a hex escape would take the
    // letters a-f in), and the scan code of the letter's key.
    {"\033a", 0x1E},
    {"\033b", 0x30},
    {"\033c", 0x2E},
    {"\033d", 0x20},
    {"\033e", 0x12},
    {"\033f", 0x21},
    {"\033g", 0x22},
    {"\033h", 0x23},
    {"\033i", 0x17},
    {"\033j", 0x24},
    {"\033k", 0x25},
    {"\033l", 0x26},
    {"\033m", 0x32},
    {"\033n", 0x31},
    {"\033o", 0x18},
    {"\033p", 0x19},
    {"\033q", 0x10},
    {"\033r", 0x13},
    {"\033s", 0x1F},
    {"\033t", 0x14},
    {"\033u", 0x16},
    {"\033v", 0x2F},
    {"\033w", 0x11},
    {"\033x", 0x2D},
    {"\033y", 0x15},
    {"\033z", 0x2C},
};

// The scan code of a sequence in the table, or 0 for one that is not there.
constexpr uint8_t SequenceScan(std::string_view bytes) {
  for (const KeySequence& k : kKeySequences)
    if (k.bytes == bytes) return k.scan;
  return 0;
}

}  // namespace hk
