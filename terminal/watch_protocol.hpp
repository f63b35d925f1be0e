#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/console.hpp"

namespace hk {

// The sysop's seat: what a door and `splitjack watch` say to each other on the node's
// Unix-domain socket (a stream socket).
//
// Every message, both ways, is one type byte, the payload's length as four bytes (most
// significant first) and the payload. A payload longer than the receiver's bound ends the
// connection.
//
// The watcher opens with one of:
//   'Q'  status query (no payload): the door answers one 'I' and closes.
//   'A'  attach (no payload): the door answers 'K', then a whole 'F' frame, then diffs.
// After attaching the watcher sends:
//   'K'  a key string of the door's input routine (one character, or NUL + scan code),
//        already decoded from the watcher's terminal; the door takes it as a local key.
//   'R'  redraw (no payload): the next frame is a whole one (after a resize or a shell).
//   'E'  the shell the door asked for has ended (no payload).
//   Closing the socket detaches.
// The door sends:
//   'I'  status, one line: node, caller, minutes left and what the door is doing
//        (starting, menu, playing, chat, shell), separated by tabs; CP437 text.
//   'K'  "1" when this watcher's keys are taken, "0" while another watcher has the keys.
//   'F'  frame: the local screen now as cells (EncodeFrame), sent when it has changed and
//        after 'A' or 'R'. The watcher draws it itself, through its own frame diff, so no
//        byte of a node ever reaches the watcher's terminal as it was sent.
//   'B'  the local bell rang (no payload).
//   'S'  the sysop pressed F5 here: run the shell in this terminal, then send 'E'.
//   'X'  the node has ended; the payload says how: "quit", "carrier lost", "time" or
//        "error". The door closes after it.
//   'N'  refused: one line saying why; the door closes after it.
namespace watch {

inline constexpr char kQuery = 'Q', kAttach = 'A', kKey = 'K', kRedraw = 'R', kShellEnded = 'E';
inline constexpr char kStatus = 'I', kKeysTaken = 'K', kFrame = 'F', kBell = 'B', kRunShell = 'S',
                      kEnded = 'X', kRefused = 'N';

inline constexpr size_t kHeaderBytes = 5;
// What the door accepts from a watcher: keys and short commands.
inline constexpr size_t kMaxToDoor = 64;
// What a watcher accepts from the door: a whole frame fits (2000 cells of at most 3 bytes
// of UTF-8 and a 15-byte colour change each, and the moves).
inline constexpr size_t kMaxToWatcher = 64 * 1024;

// A frame's payload: the 80 x 25 cells row by row (character, attribute), then the
// cursor's row, column and whether it shows (0 or 1).
inline constexpr size_t kFrameBytes = 2 * ScreenImage::kRows * ScreenImage::kCols + 3;
std::string EncodeFrame(const ScreenImage& image);
// The screen of a frame's payload; nullopt for any payload EncodeFrame does not make (a
// wrong length, a cursor off the screen, a visibility other than 0 or 1).
std::optional<ScreenImage> DecodeFrame(std::string_view payload);

// A field of a node's status line as the watcher prints it: CP437 text as UTF-8 through
// the CP437 table, its control bytes (0-31, 127) left out, at most `maxChars` characters.
std::string ListingField(std::string_view cp437, size_t maxChars);

// Appends one message to `out`.
void AppendMessage(std::string& out, char type, std::string_view payload = {});

struct Message {
  char type = 0;
  std::string payload;
};

// Collects the bytes of a connection and cuts them into messages. Bounded: a payload
// over `maxPayload` breaks the framing, and the caller takes the messages out after each
// Feed, so no more than one message and one read are ever held.
class MessageReader {
 public:
  explicit MessageReader(size_t maxPayload) : max_(maxPayload) {}
  // Takes received bytes; false once the framing is broken (the connection is dropped).
  bool Feed(std::string_view bytes);
  // The next complete message, if any.
  std::optional<Message> Next();
  bool Broken() const { return broken_; }

 private:
  size_t max_;
  std::string buffer_;
  bool broken_ = false;
};

}  // namespace watch
}  // namespace hk
