#pragma once

#include "door/check.hpp"

namespace sj {

// The game's part of `splitjack check`: its identity, the files a game writes (the player
// file and its index, the scoreboard, the top-ten list and the bulletins it names, the
// locks and the callers' claims) and what the menu would find for the caller (the
// once-a-day rule, a claim held on another node), all read without writing or locking.
hk::CheckProgram SplitJackCheck();

}  // namespace sj
