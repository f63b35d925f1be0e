#pragma once

#include <optional>
#include <string_view>

#include "door/door.hpp"
#include "door/input.hpp"

namespace hk {

// Looks up one local key in the sysop key table and acts on it for the input that read
// it. Returns the text that input ends with (the cursor words, Esc in chat); none when it
// goes on.
std::optional<std::string_view> HandleSysopKey(Door& d, std::string_view localKey,
                                               PendingInput& input);

}  // namespace hk
