#pragma once

#include <cstdint>
#include <string>

#include "screen/output.hpp"

namespace hk {

// The text of a run-time error number ("File not found"; "Undefined error" for others).
std::string RuntimeErrorText(int16_t errorNumber);
// The local error screen: "ERROR!" in large letters and the error's text, with a bell.
void ShowRuntimeError(Output& out, int16_t errorNumber);

}  // namespace hk
