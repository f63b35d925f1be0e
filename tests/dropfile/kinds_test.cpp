// The kinds table: what the start-up, the door's read and write steps, the error report
// and the fuzz targets take from it.
#include "dropfile/kinds.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "dropfile/drop_test.hpp"

namespace hk::test {
namespace {

namespace fs = std::filesystem;

// The fuzz names of the directories fuzz/<folder>/drop_*.
std::set<std::string> DropFuzzDirectories(const char* folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(fs::path(SPLITJACK_SOURCE_DIR) / "fuzz" / folder)) {
    const std::string name = e.path().filename().string();
    if (e.is_directory() && name.rfind("drop_", 0) == 0) names.insert(name.substr(5));
  }
  return names;
}

// The fuzz build makes one target per seed corpus fuzz/corpus/drop_<name>/: every kind
// has one with a seed in it, and every such corpus (and regression folder) is a kind's.
TEST(DropFileKinds, EveryKindHasItsFuzzTarget) {
  std::set<std::string> kinds;
  for (const DropFileKindEntry& k : DropFileKinds()) {
    SCOPED_TRACE(k.listedName);
    EXPECT_TRUE(kinds.insert(std::string(k.fuzzName)).second) << "fuzz name used twice";
    const fs::path corpus =
        fs::path(SPLITJACK_SOURCE_DIR) / "fuzz" / "corpus" / ("drop_" + std::string(k.fuzzName));
    ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
    EXPECT_FALSE(fs::is_empty(corpus)) << corpus;
  }
  EXPECT_EQ(DropFuzzDirectories("corpus"), kinds);
  for (const std::string& name : DropFuzzDirectories("regressions"))
    EXPECT_TRUE(kinds.count(name)) << "regression cases of no kind: " << name;
}

// Each entry is whole: one number, its own file name recognised as its kind, a reader for
// the text kinds, and a companion that is a kind of the table with the steps it needs.
TEST(DropFileKinds, EntriesAreWhole) {
  std::set<int16_t> numbers;
  for (const DropFileKindEntry& k : DropFileKinds()) {
    SCOPED_TRACE(k.listedName);
    EXPECT_NE(k.kind, kLocalRun);
    EXPECT_TRUE(numbers.insert(k.kind).second) << "kind number used twice";
    EXPECT_EQ(FindDropFileKind(k.kind), &k);
    EXPECT_EQ(DropFileKindForPath(k.sampleFile), k.kind);
    EXPECT_EQ(DropFileKindForPath("/bbs/node1/" + std::string(k.sampleFile)), k.kind);
    const bool text = k.storage == DropStorage::kTextLines;
    EXPECT_EQ(k.read != nullptr, text);
    if (!text) {
      EXPECT_EQ(k.write, nullptr);
    }
    if (k.companion.kind == kLocalRun) continue;
    ASSERT_NE(k.companion.path, nullptr);
    const DropFileKindEntry* c = FindDropFileKind(k.companion.kind);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, &k);
    EXPECT_EQ(DropFileKindForPath(k.companion.path("/bbs/node1/" + std::string(k.sampleFile))),
              c->kind);
    if (text) {
      EXPECT_NE(c->read, nullptr);
      if (k.companion.writtenBack) {
        EXPECT_NE(c->write, nullptr);
      }
    }
  }
  EXPECT_EQ(FindDropFileKind(kLocalRun), nullptr);
}

// Error lines name one place each: no two readers share a line, no writer's line is a
// reader's, and a kind written back has a writer's line.
TEST(DropFileKinds, ErrorLinesNameOnePlace) {
  std::set<int16_t> readLines;
  std::set<int16_t> writeLines;
  for (const DropFileKindEntry& k : DropFileKinds()) {
    SCOPED_TRACE(k.listedName);
    EXPECT_GT(k.lines.read, 0);
    EXPECT_TRUE(readLines.insert(k.lines.read).second);
    const bool writes = k.write != nullptr || k.storage != DropStorage::kTextLines;
    EXPECT_EQ(k.lines.write != 0, writes);
    if (writes) {
      EXPECT_TRUE(writeLines.insert(k.lines.write).second);
    }
    EXPECT_EQ(k.lines.boardDat != 0, k.storage != DropStorage::kTextLines);
    if (k.errorsShownLocally) {
      EXPECT_TRUE(DropFileErrorShownLocally(k.lines.read));
    }
    EXPECT_FALSE(DropFileErrorShownLocally(k.lines.write));
    EXPECT_FALSE(DropFileErrorShownLocally(k.lines.boardDat));
  }
  for (int16_t l : writeLines) EXPECT_FALSE(readLines.count(l)) << l;
}

TEST(DropFileKinds, TheStartUpsListOfNames) {
  EXPECT_EQ(DropFileKindList(),
            "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,\r\n"
            "DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT, GTUSER.BBS, TRIBBS.SYS or\r\n"
            "DOOR32.SYS");
}

}  // namespace
}  // namespace hk::test
