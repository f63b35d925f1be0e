// The sysop's seat's framing (watch::MessageReader) and what a watcher makes of a node's
// messages (DecodeFrame, RenderFrame, ListingField) on arbitrary bytes.
//
// Input: one control byte (the payload bound: the door's, or a small one so the bound is
// met often; bit 7 also names the watcher's bound), one byte for the size of the pieces
// the bytes arrive in, then the stream. Checked: the messages do not depend on how the
// stream is cut; no payload is over the bound; the messages written again are the start
// of the stream; a frame that decodes is encoded back to the same bytes, and what the
// watcher draws of it holds no control byte but ESC, each ESC opening a CSI sequence;
// a listing field holds no control byte at all (no C0, DEL or C1 character).

#include <string>
#include <vector>

#include "fuzz/fuzz_door.hpp"
#include "platform/console_view.hpp"
#include "terminal/watch_protocol.hpp"

namespace {

struct Read {
  std::vector<hk::watch::Message> messages;
  bool broken = false;
};

Read Collect(std::string_view bytes, size_t bound, size_t piece) {
  hk::watch::MessageReader reader(bound);
  Read r;
  for (size_t at = 0; at < bytes.size() && !r.broken; at += piece) {
    if (!reader.Feed(bytes.substr(at, piece))) r.broken = true;
    while (auto m = reader.Next()) r.messages.push_back(*m);
    if (reader.Broken()) r.broken = true;
  }
  return r;
}

// What a watcher's terminal gets: only its own moves, colours and glyphs.
void CheckDrawn(const std::string& out) {
  for (size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<uint8_t>(out[i]);
    if (b == 0x1B) {
      if (i + 1 >= out.size() || out[i + 1] != '[') hk::fuzz::Finding("an ESC that opens no CSI");
      continue;
    }
    if (b < 0x20 || b == 0x7F) hk::fuzz::Finding("a control byte drawn on the watcher's terminal");
    if (b == 0xC2 && i + 1 < out.size() && static_cast<uint8_t>(out[i + 1]) < 0xA0)
      hk::fuzz::Finding("a C1 control drawn on the watcher's terminal");
  }
}

void CheckField(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x20 || b == 0x7F) hk::fuzz::Finding("a control byte in a listing field");
    if (b == 0xC2 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) < 0xA0)
      hk::fuzz::Finding("a C1 control in a listing field");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hk::fuzz::Input in(data, size);
  const uint8_t mode = in.Byte();
  const size_t bound = (mode & 0x80) != 0   ? hk::watch::kMaxToWatcher
                       : (mode & 0x40) != 0 ? hk::watch::kMaxToDoor
                                            : mode & 0x3F;
  const size_t piece = 1 + in.Byte();
  const std::string_view bytes = in.Rest();

  const Read whole = Collect(bytes, bound, bytes.size() + 1);
  const Read cut = Collect(bytes, bound, piece);
  if (whole.broken != cut.broken) hk::fuzz::Finding("the framing breaks by how it is cut");
  if (whole.messages.size() != cut.messages.size())
    hk::fuzz::Finding("the messages depend on how the stream is cut");
  std::string again;
  for (size_t i = 0; i < whole.messages.size(); ++i) {
    const hk::watch::Message& m = whole.messages[i];
    if (m.type != cut.messages[i].type || m.payload != cut.messages[i].payload)
      hk::fuzz::Finding("a message differs by how the stream is cut");
    if (m.payload.size() > bound) hk::fuzz::Finding("a payload over the bound");
    hk::watch::AppendMessage(again, m.type, m.payload);
    CheckField(hk::watch::ListingField(m.payload, 64));
  }
  if (bytes.substr(0, again.size()) != again)
    hk::fuzz::Finding("the messages are not the stream's start");

  // Every payload as a frame: decoded or refused, never drawn raw.
  std::optional<hk::ScreenImage> drawn;
  for (const hk::watch::Message& m : whole.messages) {
    const auto image = hk::watch::DecodeFrame(m.payload);
    if (!image) continue;
    if (hk::watch::EncodeFrame(*image) != m.payload)
      hk::fuzz::Finding("a frame encodes back differently");
    CheckDrawn(hk::RenderFrame(drawn, *image));
    CheckDrawn(hk::RenderFrame(std::nullopt, *image));
    drawn = image;
  }
  // Bytes that fit a frame's length are tried as one even without a header.
  if (bytes.size() >= hk::watch::kFrameBytes) {
    if (const auto image = hk::watch::DecodeFrame(bytes.substr(0, hk::watch::kFrameBytes)))
      CheckDrawn(hk::RenderFrame(std::nullopt, *image));
  }
  return 0;
}
