// The index file beside the player file: a start uses it while it matches the player
// file's size and last bytes, and makes it again (and saves it) otherwise; the end of a
// game checks it again under the append's lock; a board where it cannot be written plays
// on without it.
#include <gtest/gtest.h>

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

struct SavedIndex : ::testing::Test {
  hk::test::TestDoor t;
  const std::string ann = PlayerRecordText("Ann Lee", 900, "06-14-2026");
  const std::string bob = PlayerRecordText("Bob Ray", 500, "06-13-2026");
  void SetUp() override { test::ReadyDoor(t); }
  std::string Saved() const { return t.dir.Read(std::string(kPlayerIndexFile)); }
};

TEST_F(SavedIndex, IsUsedWhileTheFileKeepsItsSizeAndLastBytes) {
  t.dir.Write("sjscor.dat", ann + bob);
  EXPECT_EQ(CurrentPlayerIndex(t.door), IndexOf(ann + bob));
  EXPECT_EQ(Saved(), IndexFileBytes(IndexOf(ann + bob)));

  // A change before the last bytes that keeps the size is not looked for: the start
  // reads the index alone.
  std::string filler;
  for (int i = 0; i < 12; ++i) filler += bob;
  t.dir.Write("sjscor.dat", ann + filler);
  CurrentPlayerIndex(t.door);
  t.dir.Write("sjscor.dat", PlayerRecordText("Ann Lex", 900, "06-14-2026") + filler);
  EXPECT_NE(CurrentPlayerIndex(t.door).Find("Ann Lee"), nullptr);

  // The same size with other last bytes, another size, no player file: made again.
  const std::string otherTail = ann + PlayerRecordText("Bob Rax", 500, "06-13-2026");
  for (const std::string& text : {otherTail, ann, ann + bob + bob}) {
    t.dir.Write("sjscor.dat", text);
    EXPECT_EQ(CurrentPlayerIndex(t.door), IndexOf(text));
    EXPECT_EQ(Saved(), IndexFileBytes(IndexOf(text)));
  }
  std::filesystem::remove(t.dir.Path() + "/sjscor.dat");
  EXPECT_EQ(CurrentPlayerIndex(t.door), IndexOf(""));
}

TEST_F(SavedIndex, ADamagedOrForeignIndexIsMadeAgain) {
  t.dir.Write("sjscor.dat", ann + bob);
  const std::string good = IndexFileBytes(IndexOf(ann + bob));
  for (const std::string& bad :
       {std::string(), good.substr(0, good.size() / 2), std::string("junk\r\n"), good + "x"}) {
    t.dir.Write(std::string(kPlayerIndexFile), bad);
    EXPECT_EQ(CurrentPlayerIndex(t.door), IndexOf(ann + bob));
    EXPECT_EQ(Saved(), good);
  }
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
  EXPECT_EQ(appended, IndexOf(after));
  EXPECT_EQ(t.dir.Read("sjscor.dat"), after);
  EXPECT_EQ(SettledPlayerIndex(t.door, std::move(appended)), IndexOf(after));
  EXPECT_EQ(Saved(), IndexFileBytes(IndexOf(after)));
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
  EXPECT_EQ(SettledPlayerIndex(t.door, std::move(appended)), IndexOf(after));
  EXPECT_EQ(Saved(), IndexFileBytes(IndexOf(after)));
}

TEST_F(SavedIndex, ABoardThatCannotHoldItPlaysOnWithoutIt) {
  t.dir.Write("sjscor.dat", ann);
  std::filesystem::create_directory(t.dir.Path() + "/" + std::string(kPlayerIndexFile));
  t.s().CallerName = "Ann Lee";
  GameState g;
  EXPECT_TRUE(LoadDailyRecord(t.door, g));
  EXPECT_EQ(g.CallerTotal, 900);
  g.CallerTotal = 1900;
  EXPECT_EQ(AppendDailyRecord(t.door, g),
            IndexOf(ann + PlayerRecordText("Ann Lee", 1900, "06-15-2026")));
  EXPECT_TRUE(std::filesystem::is_directory(t.dir.Path() + "/" + std::string(kPlayerIndexFile)));
}

}  // namespace
}  // namespace sj
