// The index file beside the player file: a start uses it while the player file keeps the
// stamp the index was made of (and, where the file's times fall in the tick of the index's
// own write, its size and last bytes), and makes it again (and saves it) otherwise; an
// index that users other than the door's could have written is never used; the end of a
// game checks it again under the append's lock; a board where it cannot be written plays
// on without it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

#include "game/player_file.hpp"
#include "game_support.hpp"

namespace sj {
namespace {

// The index of a whole player file's text.
PlayerIndex IndexOf(std::string_view text) {
  PlayerIndexBuilder builder;
  builder.Feed(text);
  return builder.Finish();
}

// `index` without the player file's stamp, to compare with one made of text alone.
PlayerIndex Unstamped(PlayerIndex index) {
  index.SetFileStamp({});
  return index;
}

// Sets a file's time of change to `ns` (its status change time becomes now).
void SetMtime(const std::string& path, int64_t ns) {
  const struct timespec times[2] = {{0, UTIME_OMIT},
                                    {static_cast<time_t>(ns / 1'000'000'000), ns % 1'000'000'000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct SavedIndex : ::testing::Test {
  hk::test::TestDoor t;
  const std::string ann = PlayerRecordText("Ann Lee", 900, "06-14-2026");
  const std::string bob = PlayerRecordText("Bob Ray", 500, "06-13-2026");
  void SetUp() override { test::ReadyDoor(t); }
  std::string IndexPath() const { return t.dir.Path() + "/" + std::string(kPlayerIndexFile); }
  // The saved index, without its stamp.
  PlayerIndex Saved() const {
    const std::optional<PlayerIndex> saved =
        ReadIndexFileBytes(t.dir.Read(std::string(kPlayerIndexFile)));
    EXPECT_TRUE(saved.has_value());
    return saved ? Unstamped(*saved) : PlayerIndex();
  }
  hk::FileStamp PlayerStamp() const { return *t.door.fs.Stamp("sjscor.dat"); }
};

TEST_F(SavedIndex, IsUsedWhileTheFileKeepsItsStampAndAnEditInPlaceIsSeen) {
  t.dir.Write("sjscor.dat", ann + bob);
  EXPECT_EQ(Unstamped(CurrentPlayerIndex(t.door)), IndexOf(ann + bob));
  EXPECT_EQ(Saved(), IndexOf(ann + bob));
  EXPECT_EQ(ReadIndexFileBytes(t.dir.Read(std::string(kPlayerIndexFile)))->Mark().stamp,
            PlayerStamp());

  // Edits in place that keep the size and the last bytes: a total corrected (9000 to
  // 0100), a record of today set back to another day. Each is seen by the next start.
  std::string filler;
  for (int i = 0; i < 12; ++i) filler += bob;
  const struct {
    const char* what;
    std::string before, after;
  } edits[] = {
      {"a total corrected", PlayerRecordText("Ann Lee", 9000, "06-14-2026"),
       "Ann Lee\r\n 0100 \r\n06-14-2026\r\n"},
      {"today's record set back", PlayerRecordText("Ann Lee", 900, "06-15-2026"),
       PlayerRecordText("Ann Lee", 900, "06-14-2026")},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.what);
    ASSERT_EQ(e.before.size(), e.after.size());
    t.dir.Write("sjscor.dat", e.before + filler);
    CurrentPlayerIndex(t.door);
    t.dir.Write("sjscor.dat", e.after + filler);
    // The sysop's edit comes after the game, in a later tick of the file system's clock
    // than the index's write (a test is quicker than one).
    SetMtime(t.dir.Path() + "/sjscor.dat", PlayerStamp().ctimeNs + 1'000'000'000);
    const PlayerIndex now = CurrentPlayerIndex(t.door);
    EXPECT_EQ(Unstamped(now), IndexOf(e.after + filler));
    EXPECT_EQ(now.Find("Ann Lee")->date, "06-14-2026");
  }

  // The same size with other last bytes, another size, no player file: made again.
  const std::string otherTail = ann + PlayerRecordText("Bob Rax", 500, "06-13-2026");
  for (const std::string& text : {otherTail, ann, ann + bob + bob}) {
    t.dir.Write("sjscor.dat", text);
    EXPECT_EQ(Unstamped(CurrentPlayerIndex(t.door)), IndexOf(text));
    EXPECT_EQ(Saved(), IndexOf(text));
  }
  std::filesystem::remove(t.dir.Path() + "/sjscor.dat");
  EXPECT_EQ(CurrentPlayerIndex(t.door), IndexOf(""));
}

TEST_F(SavedIndex, TheStampAloneVouchesForAFileChangedBeforeTheIndexsTick) {
  // The saved index is of other text of the same size, with other last bytes: used, it
  // shows that the start did not read the player file; made again, that it did.
  // Long enough that the first record lies before the last bytes an index keeps.
  std::string filler;
  for (int i = 0; i < 12; ++i) filler += bob;
  const std::string text = ann + filler;
  const std::string other = PlayerRecordText("Ann Lex", 900, "06-14-2026") +
                            filler.substr(bob.size()) +
                            PlayerRecordText("Bob Rax", 500, "06-13-2026");
  const std::string edited = PlayerRecordText("Ann Lex", 900, "06-14-2026") + filler;
  ASSERT_EQ(other.size(), text.size());
  const auto shift = [](hk::FileStamp s, uint64_t hk::FileStamp::*field) {
    s.*field += 1;
    return s;
  };
  const struct {
    const char* what;
    std::string saved;                                  // the text the index was made of
    std::function<hk::FileStamp(hk::FileStamp)> stamp;  // the stamp it keeps
    bool sameTick;                                      // written in the file's tick
    bool used;
  } cases[] = {
      {"the file's stamp, written after its times: not read", other,
       [](hk::FileStamp s) { return s; }, false, true},
      {"written in the file's tick: its last bytes are read and differ", other,
       [](hk::FileStamp s) { return s; }, true, false},
      {"written in the file's tick, the same size and last bytes", edited,
       [](hk::FileStamp s) { return s; }, true, true},
      {"another inode", text, [&](hk::FileStamp s) { return shift(s, &hk::FileStamp::inode); },
       false, false},
      {"another device", text, [&](hk::FileStamp s) { return shift(s, &hk::FileStamp::device); },
       false, false},
      {"another size", text, [&](hk::FileStamp s) { return shift(s, &hk::FileStamp::size); }, false,
       false},
      {"another time of change", text,
       [](hk::FileStamp s) {
         s.mtimeNs -= 1;
         return s;
       },
       false, false},
      {"another time of status change", text,
       [](hk::FileStamp s) {
         s.ctimeNs += 1;
         return s;
       },
       false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    t.dir.Write("sjscor.dat", text);
    const hk::FileStamp stamp = PlayerStamp();
    PlayerIndex saved = IndexOf(c.saved);
    saved.SetFileStamp(c.stamp(stamp));
    t.dir.Write(std::string(kPlayerIndexFile), IndexFileBytes(saved));
    SetMtime(IndexPath(), c.sameTick ? stamp.ctimeNs : stamp.ctimeNs + 2'000'000'000);
    EXPECT_EQ(Unstamped(CurrentPlayerIndex(t.door)), IndexOf(c.used ? c.saved : text));
  }
}

TEST_F(SavedIndex, ADamagedOrForeignIndexIsMadeAgain) {
  t.dir.Write("sjscor.dat", ann + bob);
  CurrentPlayerIndex(t.door);
  const std::string good = t.dir.Read(std::string(kPlayerIndexFile));
  for (const std::string& bad :
       {std::string(), good.substr(0, good.size() / 2), std::string("junk\r\n"), good + "x"}) {
    t.dir.Write(std::string(kPlayerIndexFile), bad);
    EXPECT_EQ(Unstamped(CurrentPlayerIndex(t.door)), IndexOf(ann + bob));
    EXPECT_EQ(Saved(), IndexOf(ann + bob));
  }

  // An intact index of the player file as it is, with its stamp, but one that another
  // user could have written (a forged one: a total of 99999) is never used.
  struct stat dirStat {};
  ASSERT_EQ(::stat(t.dir.Path().c_str(), &dirStat), 0);
  const struct {
    const char* what;
    mode_t mode;
    uid_t owner;  // -1: the door's user
    gid_t group;  // -1: as created
  } cases[] = {
      {"writable by every user", 0646, static_cast<uid_t>(-1), static_cast<gid_t>(-1)},
      {"writable by a group not the directory's", 0664, static_cast<uid_t>(-1), dirStat.st_gid + 1},
      {"owned by another user", 0644, 65534, 65534},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only root can give a file away or to a group it is not in.
    if ((c.owner != static_cast<uid_t>(-1) || c.group != static_cast<gid_t>(-1)) &&
        ::geteuid() != 0)
      continue;
    const hk::FileStamp stamp = PlayerStamp();
    PlayerIndex index = IndexOf("Ann Lee\r\n 99999 \r\n06-14-2026\r\n");
    index.SetFileStamp(stamp);
    std::filesystem::remove(IndexPath());
    t.dir.Write(std::string(kPlayerIndexFile), IndexFileBytes(index));
    SetMtime(IndexPath(), stamp.ctimeNs + 2'000'000'000);
    ASSERT_EQ(::chown(IndexPath().c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(IndexPath().c_str(), c.mode), 0);
    EXPECT_EQ(Unstamped(CurrentPlayerIndex(t.door)), IndexOf(ann + bob));
  }
}

TEST_F(SavedIndex, AGameAfterAGameUsesTheIndexTheFirstLeft) {
  std::string filler;
  for (int i = 0; i < 12; ++i) filler += bob;
  t.dir.Write("sjscor.dat", ann + filler);
  t.s().CallerName = "Cy Doe";
  GameState g;
  ASSERT_TRUE(LoadDailyRecord(t.door, g));
  g.CallerTotal = 1000;
  SettledPlayerIndex(t.door, AppendDailyRecord(t.door, g));
  const std::string after = ann + filler + PlayerRecordText("Cy Doe", 1000, "06-15-2026");
  const std::optional<PlayerIndex> saved =
      ReadIndexFileBytes(t.dir.Read(std::string(kPlayerIndexFile)));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->Mark().stamp, PlayerStamp());
  EXPECT_EQ(Unstamped(*saved), IndexOf(after));

  // The next start takes it as it is, whether its write fell in the append's tick or
  // later: a total changed in it (Ann's, far before the last bytes) is what the start finds.
  struct stat st {};
  ASSERT_EQ(::stat(IndexPath().c_str(), &st), 0);
  PlayerIndex marked = IndexOf(PlayerRecordText("Ann Lee", 901, "06-14-2026") + filler +
                               PlayerRecordText("Cy Doe", 1000, "06-15-2026"));
  marked.SetFileStamp(saved->Mark().stamp);
  t.dir.Write(std::string(kPlayerIndexFile), IndexFileBytes(marked));
  SetMtime(IndexPath(), int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec);
  EXPECT_EQ(CurrentPlayerIndex(t.door).Find("Ann Lee")->total, 901);
}

TEST_F(SavedIndex, TheEndChecksItAgainUnderTheAppendsLock) {
  t.dir.Write("sjscor.dat", ann);
  CurrentPlayerIndex(t.door);
  // Another node (or program) appends between this game's start and its end.
  t.dir.Write("sjscor.dat", ann + bob);
  t.s().CallerName = "Cy Doe";
  GameState g;
  g.CallerTotal = 1000;
  const std::string after = ann + bob + PlayerRecordText("Cy Doe", 1000, "06-15-2026");
  PlayerIndex appended = AppendDailyRecord(t.door, g);
  EXPECT_EQ(Unstamped(appended), IndexOf(after));
  EXPECT_EQ(appended.Mark().stamp, PlayerStamp());
  EXPECT_EQ(t.dir.Read("sjscor.dat"), after);
  EXPECT_EQ(Unstamped(SettledPlayerIndex(t.door, std::move(appended))), IndexOf(after));
  EXPECT_EQ(Saved(), IndexOf(after));
}

TEST_F(SavedIndex, AnAppendOfAnotherNodeBeforeTheGamesLockIsCounted) {
  t.dir.Write("sjscor.dat", ann);
  GameState g;
  g.CallerTotal = 1000;
  t.s().CallerName = "Cy Doe";
  PlayerIndex appended = AppendDailyRecord(t.door, g);
  // The other node's record lands while this one waits for the game's lock; a stale
  // index of it may even have been saved.
  const std::string after = ann + PlayerRecordText("Cy Doe", 1000, "06-15-2026") + bob;
  t.dir.Write("sjscor.dat", after);
  t.dir.Write(std::string(kPlayerIndexFile), IndexFileBytes(IndexOf(ann)));
  EXPECT_EQ(Unstamped(SettledPlayerIndex(t.door, std::move(appended))), IndexOf(after));
  EXPECT_EQ(Saved(), IndexOf(after));
}

TEST_F(SavedIndex, ABoardThatCannotHoldItPlaysOnWithoutIt) {
  t.dir.Write("sjscor.dat", ann);
  std::filesystem::create_directory(IndexPath());
  t.s().CallerName = "Ann Lee";
  GameState g;
  EXPECT_TRUE(LoadDailyRecord(t.door, g));
  EXPECT_EQ(g.CallerTotal, 900);
  g.CallerTotal = 1900;
  EXPECT_EQ(Unstamped(AppendDailyRecord(t.door, g)),
            IndexOf(ann + PlayerRecordText("Ann Lee", 1900, "06-15-2026")));
  EXPECT_TRUE(std::filesystem::is_directory(IndexPath()));
}

}  // namespace
}  // namespace sj
