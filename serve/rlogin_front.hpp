#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "serve/front.hpp"

namespace hk::serve {

// How a board's caller is named in the player file.
enum class CallerForm {
  nameAtTag,     // "Name@TAG"
  tagInBrackets  // "[TAG]Name"
};

// One board that may send its callers over RLogin.
struct Board {
  std::string tag;                     // short, letters and digits: the caller's mark
  std::string name;                    // the board's name, shown when the caller leaves
  std::vector<std::string> addresses;  // the numeric addresses it connects from
  std::string secret;                  // a memory-hard hash, or (secretIsHash false) the secret
  bool secretIsHash = true;
  // The secret in the handshake's client-user field and the caller's name in its
  // server-user field (what door servers expect), or the reverse.
  bool secretInClientUser = true;
  // Text the board glues before every caller's name (empty for none); taken off the name.
  std::string namePrefix;
};

struct RLoginSettings {
  std::string doorCode;  // a terminal field of "xtrn=CODE" must name this code
  CallerForm form = CallerForm::nameAtTag;
};

// Hard bounds on the handshake's fields (bytes, without their terminating zero byte).
inline constexpr size_t kMaxUserField = 128;
inline constexpr size_t kMaxTerminalField = 64;
// The longest name a caller may carry (after the board's prefix is taken off).
inline constexpr size_t kMaxCallerName = 30;

// The RLogin handshake of a connection from `peerAddress`, for the boards listed for that
// address (one or more; the first whose secret matches is the caller's). The client
// sends a zero byte and three zero-terminated fields (client-user, server-user,
// terminal/speed); the front answers the one zero byte once the caller is admitted.
// It never asks for the client's window size, so a client sends none: the door takes
// the caller's terminal as 80 x 25. Bytes after the handshake are not the door's and are
// dropped (the door empties its input when it starts anyway).
std::unique_ptr<Front> MakeRLoginFront(std::vector<Board> boards, const RLoginSettings& settings,
                                       std::string peerAddress);

// The caller's name as recorded: `name` with the board's tag in `form`.
std::string CallerRecordName(std::string_view name, std::string_view tag, CallerForm form);

}  // namespace hk::serve
