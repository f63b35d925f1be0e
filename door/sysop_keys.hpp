#pragma once

#include <string_view>

#include "door/door.hpp"

namespace hk {

// Looks up one local key in the sysop key table and acts on it. Returns true when the
// pending input must finish (the cursor words, Esc in chat).
bool HandleSysopKey(Door& d, std::string_view localKey);

}  // namespace hk
