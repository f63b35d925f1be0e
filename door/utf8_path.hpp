#pragma once

#include "door/door.hpp"

namespace hk {

// Decides the caller's terminal's character set (term.encoding), right after the ANSI
// probe. An encoding's command-line word (CP437, UTF8) decides alone. Otherwise, when the terminal
// answered the ANSI probe, the path probe measures the whole path to the caller's screen:
// one character that is two bytes in UTF-8, and where the cursor went. Exactly one column
// means UTF-8; two (a CP437 terminal, or a BBS between that converts from CP437 itself),
// anything else and no complete reply within the ANSI probe's wait mean CP437. The probe's
// cells are blanked and the cursor put back. A terminal that did not answer the ANSI
// probe, and a local run, get no probe: CP437.
void DetectUtf8Path(Door& d, bool ansiAnswered);

}  // namespace hk
