/*
 * Drives the main menu, and then the whole program from its start-up, with keys queued beforehand,
 * and judges the outcome by the text sent, the console rows and the files left behind. The fixture
 * readies a door with the instruction file in its directory. Tests add whatever player file they
 * need before the run, since the menu reads it while running.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "game/player_file.hpp"
#include "game/split_jack.hpp"
#include "game_support.hpp"

namespace sj {
namespace {

using hk::test::ExpectProgramEnd;
using test::Count;

struct MenuTest : ::testing::Test {
  hk::test::TestDoor t;
  GameState g;
  void SetUp() override {
    test::ReadyDoor(t);
    t.dir.Write("sjinstru.dat", test::DataFile("sjinstru.dat"));
  }
  // The keys are all queued before the menu starts, so they must end in a choice that leaves, such
  // as 4 or a refused 1.
  int Run(const std::string& keys) {
    t.line.Deliver(keys);
    return ExpectProgramEnd(t.door, [&] { return DoorEndAfter(RunMainMenu(t.door, g)); });
  }
};

TEST_F(MenuTest, OtherKeysWaitAgainAndFilesRedrawTheMenu) {
  // 5, 0, a letter and Enter are ignored; 2 shows both instruction pages; 3 finds no
  // scoreboard yet; 4 leaves through the door's exit.
  Run("50x\r2\r\r34");
  const std::string sent = t.line.Sent();
  // Drawn at the start, after the instructions and after the missing scoreboard: a redraw for an
  // ignored key would raise the count.
  EXPECT_EQ(Count(sent, "Quit before playing"), 3);
  EXPECT_EQ(Count(sent, "SPLIT JACK - HOW TO PLAY"), 1);
  EXPECT_EQ(Count(sent, "SPLIT JACK - THE DEAL PROMPT"), 1);
  EXPECT_EQ(Count(sent, "File not found!"), 1);
  EXPECT_NE(sent.find("Thank you for using"), std::string::npos);
  EXPECT_FALSE(t.dir.Has("sjscor.dat"));
  EXPECT_FALSE(t.dir.Has("SJSCOR.DAT"));
}

TEST_F(MenuTest, PlayingTwiceADayIsRefusedAfterTheChoice) {
  // The refusal needs both the caller's own name and the fake clock's day in the record.
  t.dir.Write("sjscor.dat", PlayerRecordText(t.s().CallerName, 900, "06-15-2026"));
  EXPECT_EQ(Run("1"), 0);
  EXPECT_NE(t.line.Sent().find("Sorry! You may only use this door once a day!"), std::string::npos);
  EXPECT_EQ(t.line.Sent().find("Thank you for using"), std::string::npos);
  // The refusal stands alone on a cleared screen.
  for (int row = 1; row <= 23; ++row) {
    if (row != 10) {
      EXPECT_EQ(t.console.RowText(row), std::string(80, ' ')) << row;
    }
  }
}

}  // namespace
}  // namespace sj

namespace sj {
namespace {

TEST(RunSplitJackTest, StartsUpFromTheDropFileShowsTheMenuAndQuits) {
  hk::test::TestDoor t;
  t.dir.Write("DOOR.SYS",
              hk::test::ReadFile(std::string(FIXTURES_DIR) + "/dropfiles/synchronet/DOOR.SYS"));
  t.dir.Write("SPLIT.CFG", "DOOR.SYS\r\nThe Test Board\r\nSam\r\nSysop\r\n");
  t.door.options = hk::ParseCommandLine("SPLIT.CFG");
  // Emptied so that caller details cannot be left over from the fixture.
  t.s() = hk::DropFileRecord{};
  t.line.ComClose();
  t.line.Deliver("\x1B[1;1R", 0.2);  // the terminal answers the ANSI probe
  t.line.Deliver("4", 3);
  hk::test::ExpectProgramEnd(t.door, [&] { return DoorEndAfter(RunSplitJack(t.door)); });
  EXPECT_EQ(t.door.identity.ProgramTitle, "Split Jack");
  EXPECT_EQ(t.door.identity.ProgramStem, "sj201u");
  EXPECT_EQ(t.door.identity.ProgramVersion, " 2.01");
  EXPECT_FALSE(t.door.identity.AuthorCreditText.empty());
  const std::string sent = t.line.Sent();
  EXPECT_NE(sent.find("\x1B[6n"), std::string::npos);
  EXPECT_NE(sent.find("Quit before playing"), std::string::npos);
  EXPECT_NE(sent.find("Thank you for using"), std::string::npos);
  EXPECT_FALSE(t.dir.Has("SJSCOR.DAT"));
}

}  // namespace
}  // namespace sj
