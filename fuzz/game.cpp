// The whole game as a caller plays it: the door's start-up from a DOOR.SYS, the menu,
// the instructions, the scoreboard, deals, bets and amounts, the game's end with its
// player record, scoreboard and top-ten list, all driven by arbitrary caller bytes.
//
// Input: one control byte (bit 0: the player file starts with three records of other
// callers, one of them today's; bit 1: the caller's bytes arrive in two halves, the
// second ten seconds later; bit 2: the caller has played today already), then the
// caller's bytes. The carrier drops a minute after
// the last of them, so every run ends: through the game's own end, the once-a-day
// refusal, an exit, a lost carrier or the error report. A crash, a sanitizer report or a
// hang (libFuzzer's -timeout) is a finding.

#include <iterator>
#include <string>
#include <string_view>

#include "door/clock_helpers.hpp"
#include "fuzz/fuzz_door.hpp"
#include "game/split_jack.hpp"

namespace {

// The file `name` of the door's shipped data.
std::string DataFile(const std::string& name) {
  std::ifstream in(std::string(SPLITJACK_SOURCE_DIR) + "/data/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A DOOR.SYS of 52 lines for an ANSI caller with 45 minutes left.
std::string DoorSys() {
  const char* lines[] = {"COM1:",
                         "38400",
                         "8",
                         "1",
                         "38400",
                         "Y",
                         "Y",
                         "Y",
                         "Y",
                         "FUZZ CALLER",
                         "Austin, TX",
                         "512-555-0142",
                         "512-555-0142",
                         "secret",
                         "50",
                         "42",
                         "03/14/25",
                         "2700",
                         "45",
                         "GR",
                         "24",
                         "N",
                         "AB",
                         "0",
                         "01/01/70",
                         "7",
                         "Z",
                         "3",
                         "12",
                         "0",
                         "10240",
                         "07/04/80",
                         "/bbs/node1/",
                         "/bbs/data/",
                         "Sysop Name",
                         "Fuzz",
                         "00:00",
                         "Y",
                         "N",
                         "Y",
                         "7",
                         "0",
                         "03/14/25",
                         "19:05",
                         "21:12",
                         "100",
                         "0",
                         "120",
                         "850",
                         "",
                         "0",
                         "17"};
  std::string text;
  for (const char* l : lines) text += std::string(l) + "\r\n";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hk::fuzz::Input in(data, size);
  const uint8_t flags = in.Byte();
  const std::string_view bytes = in.Rest();

  const hk::fuzz::ScratchDir& dir = hk::fuzz::FreshScratch();
  static const std::string board = DataFile("SJMAIN.ANS");
  static const std::string rules = DataFile("sjinstru.dat");
  dir.Write("SJMAIN.ANS", board);
  dir.Write("sjinstru.dat", rules);
  const std::string doorSys = dir.Write("DOOR.SYS", DoorSys());
  dir.Write("SPLIT.CFG", doorSys + "\r\nFuzz BBS\r\nJane\r\nDoe\r\n");

  hk::fuzz::FuzzDoor t(dir.Path());
  const std::string today = hk::DateOfTodayText(t.door);
  std::string records;
  if (flags & 0x01) {
    records += "ANNE\r\n 500 \r\n01-01-2026\r\nBOB, JR\r\n 900 \r\n" + today +
               "\r\n\"QUOTED\r\n-20 \r\n02-02-2026\r\n";
  }
  if (flags & 0x04) records += "FUZZ CALLER\r\n 1200 \r\n" + today + "\r\n";
  if (!records.empty()) dir.Write("sjscor.dat", records);
  t.door.drop = hk::DropFileRecord{};
  t.door.term = hk::CallerTerminal{};
  t.door.time = hk::DoorTime{};
  t.door.identity = hk::ProgramIdentity{};
  t.door.options = hk::ParseCommandLine(dir.Path() + "/SPLIT.CFG");
  if (flags & 0x02) {
    const size_t half = bytes.size() / 2;
    t.fake->Deliver(bytes.substr(0, half));
    t.fake->Deliver(bytes.substr(half), 10);
    t.fake->DropCarrier(70);
  } else {
    t.fake->Deliver(bytes);
    t.fake->DropCarrier(60);
  }
  hk::fuzz::RunToEnd(t.door, [&] { sj::RunSplitJack(t.door); });
  return 0;
}
