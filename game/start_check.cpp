/*
 * Gives the door kit's check the game's own part: the files a game writes, and notes on whether
 * the caller could play now. SplitJackCheck hands out two functions by address, and each looks at
 * the files through the file system it is given. GameFiles follows the top-ten list to the
 * bulletins it names, while CallerNotes searches the player file and then probes the claim file. A
 * run-time error in reading these files becomes a fallback name or a note.
 */
#include "game/start_check.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "game/caller_claim.hpp"
#include "game/player_file.hpp"
#include "game/player_name.hpp"
#include "game/records.hpp"
#include "game/split_jack.hpp"
#include "game/top_ten.hpp"
#include "platform/clock.hpp"
#include "platform/program_end.hpp"
#include "terminal/local_time.hpp"
#include "terminal/text.hpp"

namespace sj {

namespace {

using Use = hk::WrittenFile::Use;

// Trimmed just as ListPath in top_ten.cpp does it, so both arrive at the same list file.
std::string Stem() {
  return hk::Trim(SplitJackIdentity().ProgramStem);
}

std::vector<hk::WrittenFile> GameFiles(const hk::FileSystem& fs) {
  std::vector<hk::WrittenFile> files = {
      {"sjscor.dat", "the player file", Use::kData},
      {std::string(kPlayerIndexFile), "the player file's index", Use::kData},
      {"sjtopscs.dat", "the scoreboard", Use::kData},
      {Stem() + ".BUL", "the top-ten list", Use::kData},
  };
  // The bulletins are the ones the list names (the list as the door makes it when there
  // is none names the program's own).
  std::string bulletin = Stem() + ".BLT";
  try {
    const std::vector<std::string> lines = fs.ReadTrustedLines(Stem() + ".BUL");
    // A damaged list keeps the default name, because LoadTopTen would rebuild it with that same
    // first line. The test also guarantees that lines[0] exists.
    if (TopTenDamage(lines).empty()) bulletin = lines[0];
  } catch (const hk::RuntimeError&) {
  }
  files.push_back({bulletin, "the plain bulletin", Use::kData});
  // Derived by the function WriteBulletin uses: "SJ.BLT" gives "SJG.BLT", and "ABCDEFGH.BLT" gives
  // "ABCDEFGG.BLT".
  files.push_back({AnsiBulletinPath(bulletin), "the ANSI bulletin", Use::kData});
  files.push_back({Stem() + ".LCK", "the lock of the game's files", Use::kLock});
  files.push_back(
      {std::string(PlayerFileLockName()), "the lock of the player file's appends", Use::kLock});
  files.push_back({CallerClaimFile(SplitJackIdentity()), "the callers' claims", Use::kClaim});
  return files;
}

std::vector<std::string> CallerNotes(const hk::FileSystem& fs, const hk::DropFileRecord& s) {
  std::vector<std::string> notes;
  const std::string name = PlayerName(s);
  const std::string today = hk::DateText(hk::RealClock().Now());
  std::string lastDate;
  try {
    if (fs.Exists("sjscor.dat")) {
      const hk::FileReader file = fs.OpenReader("sjscor.dat");
      // Names must match exactly, and the last matching record wins. The date is copied into a
      // string of its own.
      PlayerRecordReader reader([&](std::string_view n, int32_t, std::string_view date) {
        if (n == name) lastDate = date;
      });
      file.ReadPieces([&](std::string_view piece) { reader.Feed(piece); });
      reader.Finish();
    }
    // Dates are compared as text, so only one spelled exactly like today's counts as played today.
    // No player file and no matching record both leave lastDate empty.
    notes.push_back(lastDate.empty()    ? "once a day: " + name + " has not played before"
                    : lastDate == today ? "once a day: " + name + " played today (" + today +
                                              "): a game chosen at the menu would be refused"
                                        : "once a day: " + name + " last played on " + lastDate +
                                              ": may play today");
  } catch (const hk::RuntimeError& e) {
    notes.push_back("once a day: the player file cannot be read (error " +
                    std::to_string(e.number) + ")");
  }
  // The claim: asked of the claim file's byte for the caller without taking it.
  std::string claim = "claim: no claim file yet";
  try {
    const std::string path = fs.Resolve(CallerClaimFile(SplitJackIdentity()));
    // Without O_CREAT a missing claim file stays missing and the first text stands. O_NOFOLLOW
    // refuses a symbolic link as the last path component, and O_NONBLOCK keeps a FIFO from
    // blocking the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      // Zeroed because open-file-description lock calls require l_pid to be 0.
      struct flock probe {};
      // A write lock conflicts with read and write locks alike, so either kind of holder shows up.
      probe.l_type = F_WRLCK;
      probe.l_whence = SEEK_SET;
      probe.l_start = hk::ClaimOffset(name);
      probe.l_len = 1;
      // The call overwrites l_type: F_UNLCK means the lock could have been placed, anything else
      // describes a conflicting lock.
      if (::fcntl(fd, F_OFD_GETLK, &probe) != 0)
        claim = "claim: cannot be asked";
      else if (probe.l_type == F_UNLCK)
        claim = "claim: " + name + " is in no game on another node now";
      else
        claim = "claim: " + name +
                " is in a game on another node now: the menu's game would be refused";
      ::close(fd);
    }
  } catch (const hk::RuntimeError&) {
    claim = "claim: the claim file is refused";
  }
  notes.push_back(claim);
  return notes;
}

}  // namespace

hk::CheckProgram SplitJackCheck() {
  return {.identity = SplitJackIdentity(), .files = &GameFiles, .callerNotes = &CallerNotes};
}

}  // namespace sj
