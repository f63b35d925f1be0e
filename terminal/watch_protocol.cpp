/*
 * Turns messages and screen frames into bytes for the watch socket and back again. Received bytes
 * pile up in the reader's buffer through Feed, and Next cuts whole messages off its front. Once a
 * length exceeds the bound the reader stays broken, since nothing marks where a later message
 * starts.
 */
#include "terminal/watch_protocol.hpp"

#include "terminal/cp437.hpp"

namespace hk {

namespace watch {

void AppendMessage(std::string& out, char type, std::string_view payload) {
  const auto n = static_cast<uint32_t>(payload.size());
  out += type;
  // A 4003-byte payload, the size of a frame, has its length sent as 00 00 0F A3.
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((n >> shift) & 0xFF);
  out += payload;
}

bool MessageReader::Feed(std::string_view bytes) {
  if (broken_) return false;
  buffer_.append(bytes);
  if (buffer_.size() >= kHeaderBytes) {
    uint32_t n = 0;
    // Without the unsigned cast, a length byte of 0x80 or more could sign-extend and spoil the
    // sum.
    for (size_t i = 1; i < kHeaderBytes; ++i) n = (n << 8) | static_cast<uint8_t>(buffer_[i]);
    if (n > max_) broken_ = true;
  }
  return !broken_;
}

std::optional<Message> MessageReader::Next() {
  if (broken_ || buffer_.size() < kHeaderBytes) return std::nullopt;
  uint32_t n = 0;
  for (size_t i = 1; i < kHeaderBytes; ++i) n = (n << 8) | static_cast<uint8_t>(buffer_[i]);
  if (n > max_) {
    broken_ = true;
    return std::nullopt;
  }
  if (buffer_.size() < kHeaderBytes + n) return std::nullopt;
  Message m{buffer_[0], buffer_.substr(kHeaderBytes, n)};
  buffer_.erase(0, kHeaderBytes + n);
  // The next header may already be here: check its bound at once.
  Feed({});
  // This message is still delivered when the header behind it broke the framing; the following
  // call returns nullopt.
  return m;
}

std::string EncodeFrame(const ScreenImage& image) {
  std::string out;
  out.reserve(kFrameBytes);
  for (const Cell& c : image.cells) {
    out += static_cast<char>(c.ch);
    out += static_cast<char>(c.attr);
  }
  out += static_cast<char>(image.cursorRow);
  out += static_cast<char>(image.cursorCol);
  out += static_cast<char>(image.cursorVisible ? 1 : 0);
  return out;
}

std::optional<ScreenImage> DecodeFrame(std::string_view payload) {
  // The exact length check keeps every index below within the payload.
  if (payload.size() != kFrameBytes) return std::nullopt;
  ScreenImage image;
  for (size_t i = 0; i < image.cells.size(); ++i)
    image.cells[i] = {static_cast<uint8_t>(payload[2 * i]),
                      static_cast<uint8_t>(payload[2 * i + 1])};
  const size_t at = 2 * image.cells.size();
  const int row = static_cast<uint8_t>(payload[at]);
  const int col = static_cast<uint8_t>(payload[at + 1]);
  const int visible = static_cast<uint8_t>(payload[at + 2]);
  if (row < 1 || row > ScreenImage::kRows || col < 1 || col > ScreenImage::kCols || visible > 1)
    return std::nullopt;
  image.cursorRow = row;
  image.cursorCol = col;
  image.cursorVisible = visible == 1;
  return image;
}

std::string ListingField(std::string_view cp437, size_t maxChars) {
  std::string kept;
  for (char c : cp437) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 32 || b == 127) continue;
    // Tested after the control-byte skip, so dropped bytes use up no room: "A\tBC" with maxChars 2
    // gives "AB".
    if (kept.size() == maxChars) break;
    kept += c;
  }
  return Cp437ToUtf8(kept);
}

}  // namespace watch

}  // namespace hk
