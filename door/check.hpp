#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dropfile/door_state.hpp"
#include "platform/files.hpp"

namespace hk {

// A file of the game directory that a door run writes or locks, as the program names it.
struct WrittenFile {
  enum class Use { kData, kLock, kClaim };
  std::string name;  // a DOS name in the game directory (or beside it, as a bulletin's)
  std::string what;  // what it is, for the report ("the player file")
  Use use = Use::kData;
};

// What the program tells the check of its own part: the files it writes beside the door's
// and what it says of the caller before the menu (the once-a-day rule, the claim), read
// without writing, locking or logging anything.
struct CheckProgram {
  ProgramIdentity identity;
  std::function<std::vector<WrittenFile>(const FileSystem& fs)> files;
  std::function<std::vector<std::string>(const FileSystem& fs, const DropFileRecord& s)>
      callerNotes;
};

// `splitjack check CONFIG [words]`: a dry run of the start-up. Reads the configuration file
// and the drop file as the start-up does and prints on standard output what the door found
// and would do, with warnings for set-ups that go wrong; writes, removes, locks and logs
// nothing, and never reads from or writes to the caller's line. Returns 0 when the start-up
// would reach the menu, 1 when it would end before, 2 for words it does not take.
int RunCheck(const std::vector<std::string>& words, const CheckProgram& program);

}  // namespace hk
