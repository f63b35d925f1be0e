/*
 * Claims the caller's name while constructing, so Refused can be asked straight afterwards.
 */
#include "game/caller_claim.hpp"

#include "door/error_log.hpp"
#include "game/player_file.hpp"
#include "game/player_name.hpp"
#include "terminal/text.hpp"

namespace sj {

std::string CallerClaimFile(const hk::ProgramIdentity& program) {
  return hk::Trim(program.ProgramStem) + ".CLM";
}

CallerClaim::CallerClaim(hk::Door& d)
    : claim_(d.fs, CallerClaimFile(d.identity), PlayerName(d.drop), GameLockName(d)) {
  // A claim held elsewhere is not logged; it shows only through Refused.
  if (claim_.Result() == hk::KeyClaim::Outcome::kUnavailable)
    hk::AppendFileNote(d, "the caller's claim was not taken: " + claim_.Reason());
}

}  // namespace sj
