// The UTF-8 input decoder (Utf8Decoder) on arbitrary caller bytes, and the UTF-8 output
// encoder (Utf8Encoder) on arbitrary door bytes.
//
// Input: one control byte (seeds the chunk sizes), then the bytes. The decoder's output
// must not depend on how the bytes are cut into reads, must be what a plain decoder
// written differently gives (whole sequences read first, then judged by their value),
// must keep every ASCII byte in order, and is never longer than its input. The encoder's
// output must not depend on the cuts either and must be valid UTF-8; for bytes with no
// controls, decoding it gives the bytes back.

#include <optional>
#include <string>

#include "fuzz/fuzz_door.hpp"
#include "terminal/utf8.hpp"

namespace {

// The code points of `utf8` by the plain rule, -1 for each ill-formed piece; ASCII as is.
std::string PlainDecode(std::string_view utf8, int* illFormed) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    const uint8_t lead = static_cast<uint8_t>(utf8[i++]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      continue;
    }
    int need = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (need < 0 || lead > 0xF7) {
      ++*illFormed;
      continue;
    }
    char32_t cp = lead & (0x3Fu >> need);
    int got = 0;
    while (got < need && i < utf8.size() && (static_cast<uint8_t>(utf8[i]) & 0xC0) == 0x80) {
      cp = (cp << 6) | (static_cast<uint8_t>(utf8[i++]) & 0x3Fu);
      ++got;
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (got < need || cp < kMin[need] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      ++*illFormed;
      continue;
    }
    if (const std::optional<uint8_t> b = hk::UnicodeToCp437(cp)) out += static_cast<char>(*b);
  }
  return out;
}

std::string Ascii(std::string_view bytes) {
  std::string out;
  for (char c : bytes)
    if (static_cast<uint8_t>(c) < 0x7F) out += c;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hk::fuzz::Input in(data, size);
  const uint8_t seed = in.Byte();
  const std::string_view bytes = in.Rest();

  hk::Utf8Decoder whole;
  std::string decoded;
  whole.Decode(bytes, decoded);
  hk::Utf8Decoder chunked;
  std::string decodedInChunks;
  hk::fuzz::InChunks(bytes, seed,
                     [&](std::string_view chunk) { chunked.Decode(chunk, decodedInChunks); });
  if (decodedInChunks != decoded) hk::fuzz::Finding("decoding depends on the reads");
  int illFormed = 0;
  if (decoded != PlainDecode(bytes, &illFormed)) hk::fuzz::Finding("decoder differs from the rule");
  if (Ascii(decoded) != Ascii(bytes)) hk::fuzz::Finding("decoder lost or made an ASCII byte");
  if (decoded.size() > bytes.size()) hk::fuzz::Finding("decoder output longer than its input");

  hk::Utf8Encoder encoder;
  std::string encoded;
  encoder.Encode(bytes, encoded);
  hk::Utf8Encoder chunkedEncoder;
  std::string encodedInChunks;
  hk::fuzz::InChunks(
      bytes, seed, [&](std::string_view chunk) { chunkedEncoder.Encode(chunk, encodedInChunks); });
  if (encodedInChunks != encoded) hk::fuzz::Finding("encoding depends on the chunks");
  illFormed = 0;
  PlainDecode(encoded, &illFormed);
  if (illFormed != 0) hk::fuzz::Finding("encoder output is not UTF-8");
  bool controls = false;
  for (char c : bytes) controls = controls || static_cast<uint8_t>(c) < 0x20;
  if (!controls) {
    std::string back;
    hk::Utf8Decoder d;
    d.Decode(encoded, back);
    if (back != bytes) hk::fuzz::Finding("decode(encode(bytes)) is not the bytes");
  }
  return 0;
}
