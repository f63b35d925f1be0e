#pragma once

#include <string>

#include "door/door.hpp"
#include "platform/files.hpp"

namespace sj {

// The file of the callers' claims in the game directory: "<stem>.CLM" (sj201u.CLM).
std::string CallerClaimFile(const hk::ProgramIdentity& program);

// The caller's claim on a game: taken, without waiting, before the once-a-day check and
// held for the rest of the door run, so that the same caller on another node meanwhile
// finds it held and is refused as a second game of the day would be. It is keyed by the
// name the player file records (names that differ in case are different callers) and
// goes with the door run however that ends; nothing of it stays behind. A claim that
// cannot be taken for any other reason refuses nobody: the reason goes to the error log
// and the caller plays unclaimed.
class CallerClaim {
 public:
  explicit CallerClaim(hk::Door& d);
  // True when another door run holds this caller's claim: the caller is in a game there.
  bool Refused() const { return claim_.Result() == hk::KeyClaim::Outcome::kHeldElsewhere; }

 private:
  hk::KeyClaim claim_;
};

}  // namespace sj
