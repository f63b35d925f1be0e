#pragma once

#include <string>

#include "dropfile/door_state.hpp"
#include "platform/text.hpp"

namespace sj {

// The caller's name as the game records it and shows it to other callers: the drop
// file's name with each control byte (0-31, 127) as "?", so that an ESC or BEL of a BBS
// that does not filter names reaches neither another caller's screen nor a shared file.
// The once-a-day match and every file take this same form, so the caller's own record
// keeps matching the caller.
inline std::string PlayerName(const hk::DoorState& s) {
  return hk::WithoutControlBytes(s.CallerName);
}

}  // namespace sj
