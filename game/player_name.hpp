#pragma once

#include <string>
#include <string_view>

#include "dropfile/door_state.hpp"
#include "terminal/text.hpp"

namespace sj {

// A player's name as other callers see it: each control byte (0-31, 127) as "?", so that
// an ESC or BEL of a BBS that does not filter names reaches neither another caller's
// screen nor a shared file. Names read back from the player file or the top-ten list take
// this form wherever they are shown or written for others: records and places written
// before the door recorded names so may still hold the bytes themselves.
inline std::string ShownName(std::string_view name) {
  return hk::WithoutControlBytes(name);
}

// The caller's name as the game records it: the drop file's name in its shown form. The
// once-a-day match and every file take this same form, so the caller's own record keeps
// matching the caller.
inline std::string PlayerName(const hk::DropFileRecord& s) {
  return ShownName(s.CallerName);
}

}  // namespace sj
