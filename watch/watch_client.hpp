#pragma once

#include <string>
#include <vector>

namespace hk {

// `splitjack watch [N]`, the sysop's side of the seat: without a node, lists the running
// nodes (node, caller, minutes left, what the door is doing); with one, attaches this
// terminal to node N until Ctrl-] detaches or the node ends. The directory is the one
// SPLITJACK_WATCH_DIR names, else the game directory's "watch" (run it from there).
// Returns the program's exit status.
int RunWatch(const std::vector<std::string>& args);

}  // namespace hk
