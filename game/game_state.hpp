#pragma once

namespace sj {

// Placeholder; the game's state lives here.

}  // namespace sj
