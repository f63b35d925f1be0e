#include "game/player_file.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>

#include "door/clock_helpers.hpp"
#include "door/error_log.hpp"
#include "game/player_name.hpp"
#include "platform/files.hpp"
#include "platform/program_end.hpp"
#include "screen/display.hpp"
#include "terminal/text.hpp"

namespace sj {

namespace {

// The name the player file is read under at the start of a game.
constexpr std::string_view kPlayerFileStart = "sjscor.dat";
// The name it is appended to at the end of a game.
constexpr std::string_view kPlayerFileEnd = "SJSCOR.DAT";
// How long the once-a-day refusal stays on the screen unless a key ends it.
constexpr int16_t kRefusalHoldSeconds = 3;
// How much of a cut record the error log's note reads.
constexpr size_t kNoteBytes = 65536;
// The lock file of the player file's appends.
constexpr std::string_view kPlayerFileLock = "SJSCOR.LCK";

// The index of the player file `file` (none: a missing file), read from its start, with
// `more` read after it as though it were the file's end.
PlayerIndex BuildIndex(const hk::FileReader* file, std::string_view more = {}) {
  PlayerIndexBuilder builder;
  if (file != nullptr) file->ReadPieces([&](std::string_view piece) { builder.Feed(piece); });
  builder.Feed(more);
  return builder.Finish();
}

// True when the file's size and last bytes are those `index` was made of.
bool TailMatches(const PlayerIndex& index, const hk::FileReader& file) {
  const PlayerFileMark& mark = index.Mark();
  if (file.Size() != static_cast<int64_t>(mark.size)) return false;
  return file.ReadAt(mark.size - mark.tail.size(), mark.tail.size()) == mark.tail;
}

// The saved index and when its file was written.
struct Saved {
  PlayerIndex index;
  int64_t writtenNs = 0;
};

// The saved index when it is intact and a door user's; nothing when it is missing,
// unreadable, damaged, or could have been written by another user. An index file holds at
// most a few bytes more per player than the player file has per record, so one far larger
// than that is damaged and not read.
std::optional<Saved> SavedIndex(hk::Door& d, uint64_t playerBytes) {
  try {
    const hk::FileReader file = d.fs.OpenReader(kPlayerIndexFile);
    if (!file.WrittenByDoorUsersOnly()) {
      d.fs.Note("index:" + d.fs.Resolve(kPlayerIndexFile),
                "the index " + hk::WithoutControlBytes(d.fs.Resolve(kPlayerIndexFile)) +
                    " is not used: users other than the door's could have written it");
      return std::nullopt;
    }
    const uint64_t size = static_cast<uint64_t>(file.Size());
    if (size > 5 * playerBytes + 65536) return std::nullopt;
    std::optional<PlayerIndex> index = ReadIndexFileBytes(file.ReadAt(0, size));
    if (!index) return std::nullopt;
    return Saved{std::move(*index), file.Stamp().mtimeNs};
  } catch (const hk::RuntimeError&) {
    return std::nullopt;
  }
}

// True when the player file, whose stamp is `now`, is the one `saved` was made of. The
// stamp alone says so when the file's times lie before the index's own write: any change
// after the stamp was taken moves them past it. Where they fall in the same tick as that
// write (after a game's append they usually do), a change in that tick may leave them as
// they were, and the file's size and last bytes must match too: `tailMatches` reads them,
// asked only then.
bool Matches(const Saved& saved, const hk::FileStamp& now,
             const std::function<bool(const PlayerIndex&)>& tailMatches) {
  if (saved.index.Mark().stamp != now) return false;
  if (now.mtimeNs < saved.writtenNs && now.ctimeNs < saved.writtenNs) return true;
  return tailMatches(saved.index);
}

// The player file open for reading; nothing when it does not exist.
std::optional<hk::FileReader> OpenPlayerFile(hk::Door& d, std::string_view name) {
  if (!d.fs.Exists(name)) return std::nullopt;
  return d.fs.OpenReader(name);
}

// The saved index when it matches the player file as it is now.
std::optional<PlayerIndex> MatchingSavedIndex(hk::Door& d) {
  const std::optional<hk::FileStamp> now = d.fs.Stamp(kPlayerFileStart);
  std::optional<Saved> saved = SavedIndex(d, now ? now->size : 0);
  if (!saved) return std::nullopt;
  if (!now) {
    if (saved->index.Mark().size != 0) return std::nullopt;
  } else if (!Matches(*saved, *now, [&](const PlayerIndex& index) {
               const std::optional<hk::FileReader> file = OpenPlayerFile(d, kPlayerFileStart);
               return file && file->Stamp() == *now && TailMatches(index, *file);
             })) {
    return std::nullopt;
  }
  return std::move(saved->index);
}

// Saves the index. It is derived from the player file and checked against it whenever it
// is read, so it is written without a flush to the disk, and a failure to write it (a
// full disk, a directory that refuses it) costs only its rebuilding at the next game.
void SaveIndex(hk::Door& d, const PlayerIndex& index) {
  try {
    // A rewrite keeps a file's owner: one that another user could write goes first, so
    // that the new index is the door's.
    bool foreign = false;
    try {
      foreign = !d.fs.OpenReader(kPlayerIndexFile).WrittenByDoorUsersOnly();
    } catch (const hk::RuntimeError&) {
    }
    if (foreign) d.fs.Remove(kPlayerIndexFile);
    d.fs.WriteAtomic(kPlayerIndexFile, IndexFileBytes(index), false);
  } catch (const hk::RuntimeError&) {
  }
}

// The index made of the player file `file` with the file's stamp, when the file did not
// grow while it was read (else with none, so that it is made again when next wanted).
PlayerIndex StampedIndex(const hk::FileReader& file, std::string_view more = {}) {
  PlayerIndex index = BuildIndex(&file, more);
  const hk::FileStamp stamp = file.Stamp();
  if (more.empty() && stamp.size == index.Mark().size) index.SetFileStamp(stamp);
  return index;
}

// The index of the player file under the game's lock: the saved one when another node
// made it meanwhile, else one made now and saved.
PlayerIndex IndexUnderLock(hk::Door& d) {
  if (std::optional<PlayerIndex> saved = MatchingSavedIndex(d)) return std::move(*saved);
  const std::optional<hk::FileReader> file = OpenPlayerFile(d, kPlayerFileStart);
  if (!file) return BuildIndex(nullptr);
  PlayerIndex index = StampedIndex(*file);
  SaveIndex(d, index);
  return index;
}

}  // namespace

std::string GameLockName(const hk::Door& d) {
  return hk::Trim(d.identity.ProgramStem) + ".LCK";
}

std::string_view PlayerFileLockName() {
  return kPlayerFileLock;
}

PlayerIndex CurrentPlayerIndex(hk::Door& d) {
  // The usual start: the index as the last game left it, without waiting for the lock.
  if (std::optional<PlayerIndex> saved = MatchingSavedIndex(d)) return std::move(*saved);
  // No player file: nothing to make, and no other node's lock to wait for.
  if (!d.fs.Exists(kPlayerFileStart)) return BuildIndex(nullptr);
  hk::FileLock lock(d.fs, GameLockName(d));
  return IndexUnderLock(d);
}

PlayerIndex SettledPlayerIndex(hk::Door& d, PlayerIndex appended) {
  // Still the file as the append left it: the same stamp (the append took it after its write).
  const std::optional<hk::FileStamp> now = d.fs.Stamp(kPlayerFileEnd);
  if (!now || *now != appended.Mark().stamp || appended.Mark().stamp == hk::FileStamp{})
    return IndexUnderLock(d);
  SaveIndex(d, appended);
  return appended;
}

bool LoadDailyRecord(hk::Door& d, GameState& g) {
  const PlayerIndex index = CurrentPlayerIndex(d);
  g.RecordCount = static_cast<int32_t>(std::min<uint64_t>(index.RecordCount(), INT32_MAX));
  if (const PlayerEntry* caller = index.Find(PlayerName(d.drop))) {
    g.CallerTotal = caller->total;
    g.LastPlayDate = caller->date;
  }
  if (hk::DateOfTodayText(d) == g.LastPlayDate) {
    RefuseSecondGame(d);
    return false;
  }
  FindBestScore(index, g);
  return true;
}

void RefuseSecondGame(hk::Door& d) {
  hk::PrintAt(d, "Sorry! You may only use this door once a day!",
              {.fg = hk::kLightRed, .bell = true, .row = 10, .column = 20, .centre = true});
  // The BBS draws its own screen the moment the door ends: hold the refusal long enough
  // to be read.
  hk::HoldForKey(d, kRefusalHoldSeconds);
}

void FindBestScore(const PlayerIndex& index, GameState& g) {
  g.BestTotal = index.BestTotal();
  g.BestName = index.BestName();
}

PlayerIndex AppendDailyRecord(hk::Door& d, GameState& g) {
  const std::string record =
      PlayerRecordText(PlayerName(d.drop), g.CallerTotal, hk::DateOfTodayText(d));
  PlayerIndex index;
  // The player file's own lock file, never the player file, which others may read: the
  // record is appended even while another node holds the game's lock.
  const hk::FileLock lock(d.fs, PlayerFileLockName());
  const hk::FileStamp written = d.fs.RewriteTail(kPlayerFileEnd, [&](const hk::FileReader& file) {
    // Under the append's lock: the saved index is used when the file is as it says, else
    // the index is made again of the file.
    std::optional<Saved> saved = SavedIndex(d, static_cast<uint64_t>(file.Size()));
    const bool fits = saved && Matches(*saved, file.Stamp(),
                                       [&](const PlayerIndex& i) { return TailMatches(i, file); });
    index = fits ? std::move(saved->index) : BuildIndex(&file);
    const RecordsEnd end = index.AppendPoint();
    const uint64_t size = static_cast<uint64_t>(file.Size());
    // A record cut short at the end of the file (a crash, a full disk) would run into
    // this one and put every later record out of step: it is dropped first, after a note
    // of it in the error log.
    if (end.keep < size) {
      hk::AppendLogNote(
          d, CutRecordNote(kPlayerFileEnd, file.ReadAt(end.keep, kNoteBytes), size - end.keep));
    }
    const std::string text = end.lineEnd + record;
    if (end.lineEnd.empty()) {
      const uint64_t before = std::min<uint64_t>(end.keep, kMarkTailBytes);
      index.Append(file.ReadAt(end.keep - before, before), text);
    } else {
      // The line end completes the file's last line, which may then read otherwise (a
      // CR at its end goes): the index is made again of the file as it will be.
      index = BuildIndex(&file, text);
    }
    return hk::FileTail{end.keep, text};
  });
  index.SetFileStamp(written);
  return index;
}

}  // namespace sj
