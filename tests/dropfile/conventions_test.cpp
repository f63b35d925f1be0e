#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "dropfile/drop_test.hpp"

namespace hk::test {
namespace {

// Case does not matter, and a name that matches no kind gives kLocalRun. DORINFO3.DEF fills the
// last 12 characters exactly, while in /DORINFO/X.DEF those are ORINFO/X.DEF, without the D.
TEST(DropFileKinds, PathTailSelectsTheKind) {
  struct Case {
    const char* path;
    int16_t kind;
  };
  const Case cases[] = {
      {"/SBBS/NODE1/DOOR32.SYS", kDoor32Sys},
      {"C:\\PCB\\PCBOARD.SYS", kPcboardSys},
      {"D:\\PCB\\USERS.SYS", kUsersSys},
      {"/SBBS/NODE1/DOOR.SYS", kDoorSys},
      {"/bbs/door.sys", kDoorSys},
      {"CALLINFO.BBS", kCallinfoBbs},
      {"/SBBS/NODE1/CHAIN.TXT", kChainTxt},
      {"D:\\BBS\\DORINFO3.DEF", kDorinfoDef},
      {"DORINFO1.DEF", kDorinfoDef},
      {"DORINFOA.DEF", kDorinfoDef},
      {"/DORINFO/X.DEF", kLocalRun},  // "DORINFO" must be within the last 12
      {"SFDOORS.DAT", kSfdoorsDat},
      {"D:\\BBS\\USERINFO.DAT", kUserinfoDat},
      {"GTUSER.BBS", kGtuserBbs},
      {"TRIBBS.SYS", kTribbsSys},
      {"/SBBS/NODE1/DOOR.TXT", kLocalRun},
      {"", kLocalRun},
  };
  for (const Case& c : cases) EXPECT_EQ(DropFileKindForPath(c.path), c.kind) << c.path;
}

// Whatever bytes a drop file holds, a reader takes them or raises a run-time error (the
// PCBOARD.SYS formats may also end the program silently); it never runs wild, and what it
// took can be written back. The text kinds are every reader of the kinds table.
TEST(DropFileReaders, TakeAnyBytes) {
  struct Reader {
    std::string name;
    int16_t kind;
    std::function<void(std::string_view, DropFileRecord&)> read;
  };
  std::vector<Reader> readers;
  for (const DropFileKindEntry& k : DropFileKinds()) {
    if (k.read == nullptr) continue;
    readers.push_back({std::string(k.sampleFile), k.kind,
                       [&k](std::string_view b, DropFileRecord& s) { k.read(b, s, kEvening); }});
  }
  const Reader records[] = {
      {"PCBOARD.SYS", kPcboardSys,
       [](std::string_view b, DropFileRecord& s) {
         ReadPcbSysRecord(b, s, kPcboardSys);
         ReadPcboardDat(std::string(200, '\n'), s, 119);
         ReadUserRecord(b, s, kPcboardSys);
       }},
      {"USERS.SYS", kUsersSys,
       [](std::string_view b, DropFileRecord& s) {
         ReadPcbSysRecord(b, s, kUsersSys);
         ReadUsersSysRecord(b, s);
       }},
  };
  readers.insert(readers.end(), std::begin(records), std::end(records));
  uint32_t seed = 12345;
  const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (const Reader& r : readers) {
    for (int round = 0; round < 20; ++round) {
      std::string bytes(next() % 3000, ' ');
      // Mostly digits, blanks and line ends, so that the fields get filled.
      const char alphabet[] = "0123456789 \r\n,-:/ABCYZ\x00\xFF";
      for (char& c : bytes) c = alphabet[next() % (sizeof alphabet - 1)];
      DropFileRecord s = Caller();
      s.DropFilePath = r.name;
      try {
        r.read(bytes, s);
        EXPECT_EQ(s.DropFileKind, r.kind);
        for (const DropFileKindEntry& k : DropFileKinds()) {
          if (k.write != nullptr) (void)k.write(s);
        }
        EXPECT_EQ(WritePcbSysRecord(s, bytes, kPcboardSys, false).size(),
                  std::max(bytes.size(), kPcbSysSize));
        EXPECT_EQ(WriteUsersSysRecord(s, bytes, {.now = kEvening}).size(),
                  std::max(bytes.size(), kUsersSysSize));
      } catch (const RuntimeError& e) {
        EXPECT_NE(e.number, 0) << r.name;
      } catch (const ProgramEnd& end) {
        EXPECT_EQ(end.code, 0) << r.name;
        EXPECT_LE(r.kind, kUsersSys) << r.name;
      }
    }
  }
}

TEST(DropLines, CountTrimRequireAndTail) {
  std::vector<std::string> tail;
  EXPECT_EQ(drop::DropLines(" a \r\nb\n c\x1A\r\nd", 2, true, false, &tail),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(tail, (std::vector<std::string>{" c"}));  // the tail as read, up to Ctrl-Z
  // Without the require flag, missing lines are filled with empty ones; with it, as below, they
  // raise error 62.
  EXPECT_EQ(drop::DropLines(" a ", 3, false, false), (std::vector<std::string>{" a ", "", ""}));
  EXPECT_EQ(RuntimeErrorOf([] { drop::DropLines("a\r\nb\r\n", 3, true, true); }), 62);
}

}  // namespace
}  // namespace hk::test
