#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hk {

// Translates the door's CP437 output for a caller whose terminal takes UTF-8. Every byte
// that the PC draws as a character becomes the UTF-8 of its glyph (frames, shades, the card
// suits 0x03-0x06, the house at 0x7F); NUL, BEL, BS, TAB, LF, FF, CR, ESC and the bytes of
// escape sequences go unchanged, so the terminal sees the same controls and sequences.
//
// Sequences are tracked as a terminal's parser reads them, across chunks: ESC, then either
// CSI ("[", parameters 0x30-0x3F, intermediates 0x20-0x2F, a final 0x40-0x7E) or
// intermediates 0x20-0x2F and a final 0x30-0x7E. Inside a sequence every byte below 0x80
// goes unchanged: terminals run the controls there without ending the sequence (CAN and
// SUB cancel it), and ignore DEL. Bytes 0x80-0xFF belong to no sequence: they end it and
// are translated, so no raw 8-bit byte ever reaches a UTF-8 terminal. A sequence that has
// not ended after kMaxSequenceBytes bytes counts as ended.
class Utf8Encoder {
 public:
  static constexpr int kMaxSequenceBytes = 64;  // bytes after the ESC

  // Appends the UTF-8 form of `cp437` to `out`.
  void Encode(std::string_view cp437, std::string& out);
  // True while the bytes so far end inside an escape sequence.
  bool InSequence() const { return state_ != State::kText; }

 private:
  enum class State : uint8_t { kText, kEscape, kEscIntermediate, kCsi };
  void Step(uint8_t byte, std::string& out);
  State state_ = State::kText;
  uint8_t length_ = 0;  // bytes of the current sequence after its ESC
};

// Turns a UTF-8 caller's typed bytes into the CP437 bytes a CP437 caller would have sent.
// Bytes below 0x80 pass unchanged (controls, and the ESC sequences of cursor and function
// keys). A sequence split across chunks is joined. A character with no CP437 form, and the
// glyphs that CP437 draws for its control bytes, give nothing. Ill-formed input (stray
// continuation bytes, overlong forms, surrogates, code points past U+10FFFF, C0, C1 and
// F5-FF) gives nothing; a sequence cut short by any byte that cannot continue it is
// dropped and that byte is read afresh, so the decoder always resynchronises at once and
// never holds back an ASCII byte.
class Utf8Decoder {
 public:
  // Appends the CP437 form of `utf8` to `out`.
  void Decode(std::string_view utf8, std::string& out);
  // True while the bytes so far end inside a multi-byte sequence.
  bool Pending() const { return need_ != 0; }

 private:
  void Step(uint8_t byte, std::string& out);
  char32_t codePoint_ = 0;
  uint8_t need_ = 0;                  // continuation bytes still to come
  uint8_t low_ = 0x80, high_ = 0xBF;  // the range of the next continuation byte
};

// The CP437 byte a caller means by typing `codePoint`: ASCII as itself, the glyphs of
// 0x7F-0xFF as their bytes; nothing for any other code point. The glyphs that CP437 draws
// for its control bytes 0x01-0x1F (faces, the suits, arrows) give nothing: as bytes they
// would act as keys (the note U+266A is 0x0D, Enter; the arrow U+2190 is 0x1B, ESC), and a
// CP437 caller's terminal cannot type them as characters either.
std::optional<uint8_t> UnicodeToCp437(char32_t codePoint);

}  // namespace hk
