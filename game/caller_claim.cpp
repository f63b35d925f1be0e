/*
 * Ties a caller's claim to a file named after the program stem, keyed by PlayerName.
 */
#include "game/caller_claim.hpp"

#include "game/player_name.hpp"
#include "platform/text.hpp"

namespace sj {

std::string CallerClaimFile(const hk::DoorState& s) {
  return hk::Trim(s.ProgramStem) + ".CLM";
}

CallerClaim::CallerClaim(hk::Door& d)
    : claim_(d.fs, CallerClaimFile(d.state), PlayerName(d.state)) {}

}  // namespace sj
