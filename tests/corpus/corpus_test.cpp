// The recorded door runs: whole programs run in-process on the fakes, from a configuration
// file and a drop file to the exit code, each kept as a text recording in
// tests/corpus/recordings/<case>.rec. A change of the door's insides must leave them as they
// are: the bytes and line operations the caller gets between the script's steps, the
// watcher's messages, the local screen (characters and attributes) where the case records
// it and at the end, the exit code, and every file the run makes, changes or removes.
//
// Replay (the normal test run): each case runs twice; the two runs must agree (the fake
// clock drives the shuffle, the dates and every wait), and the first must equal its
// recording. A failure prints the first differing line with the step and part it is in.
//
// Record: a change of behaviour that is meant rewrites the recordings,
//   SPLITJACK_RECORD=1 build/tests/test_corpus              every case
//   SPLITJACK_RECORD=watcher,menu-quit build/tests/test_corpus   the cases named
// then review the change with `git diff tests/corpus/recordings` before committing it.
// A case is only recorded when its two runs agree and the run shows what the case is
// about (its `shows` texts); otherwise the old recording stays and the test fails.
//
// The cases are the table in Cases(); a new case gets its recording with the record mode.
// A recording without a case fails the test, so a renamed case leaves nothing stale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "corpus/recorded_run.hpp"
#include "dropfile/pcb_records.hpp"
#include "game/records.hpp"
#include "platform/keyboard.hpp"

namespace hk::corpus {
namespace {

const std::string kRecordings = std::string(SPLITJACK_SOURCE_DIR) + "/tests/corpus/recordings";

struct Case {
  std::string name;
  RunScript script;
  // Texts the recording must hold: what shows that the run reached what the case is about.
  std::vector<std::string> shows;
};

std::string Fixture(const std::string& name) {
  return test::ReadFile(std::string(FIXTURES_DIR) + "/dropfiles/" + name);
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

// The configuration file naming `dropPath`.
std::string Config(const std::string& dropPath) {
  return Lines({dropPath, "The Test Board", "Sam", "Sysop"});
}

// A game directory with SPLIT.CFG naming node1/<name>, the file holding `bytes`.
std::map<std::string, std::string> Node(const std::string& name, const std::string& bytes) {
  return {{"SPLIT.CFG", Config("node1/" + name)}, {"node1/" + name, bytes}};
}

std::map<std::string, std::string> DoorSysNode() {
  return Node("DOOR.SYS", Fixture("synchronet/DOOR.SYS"));
}

// The PCBOARD arrangement of node 2: PCBOARD.SYS, PCBOARD.DAT, the user file.
std::map<std::string, std::string> PcboardNode(size_t datLines) {
  return {{"PCB/PCBOARD.SYS", test::PcboardSys().bytes},
          {"PCB/PCBOARD.DAT", test::PcboardDat(datLines)},
          {"PCB/USERS", test::UserFile()}};
}

Step Caller(double at, std::string bytes) {
  return {at, Step::kCaller, std::move(bytes)};
}
Step Key(double at, std::string key) {
  return {at, Step::kKey, std::move(key)};
}
Step Ext(double at, uint8_t scan) {
  return {at, Step::kKey, ExtendedKey(scan)};
}
Step Screen(double at) {
  return {at, Step::kScreen, ""};
}

// A terminal that answers the ANSI probe, then the path probe as a CP437 terminal (the
// cent sign took two cells) or a UTF-8 one (one cell).
std::vector<Step> AnsiTerminal(bool utf8 = false) {
  return {Caller(0.2, "\x1B[1;1R"),
          Caller(0.4, utf8 ? "\x1B[1;1R\x1B[2;2R" : "\x1B[1;1R\x1B[2;3R")};
}

std::vector<Step> Then(std::vector<Step> first, const std::vector<Step>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

// The player file with earlier days' records (and `extra` after them).
std::string PlayerFile(const std::string& extra = "") {
  return sj::PlayerRecordText("ALICE ADAMS", 2400, "03-10-2025") +
         sj::PlayerRecordText("Night Owl", 1150, "03-14-2025") +
         sj::PlayerRecordText("BOB BAKER", 800, "03-14-2025") + extra;
}

// A top-ten list of earlier games (the list file names its bulletin).
std::string TopTenList() {
  std::string list = "sj201u.BLT\r\n3200,ALICE ADAMS\r\n1800,CAROL CHAVEZ\r\n950,BOB BAKER\r\n";
  for (int i = 0; i < 7; ++i) list += "0,NO NAME\r\n";
  return list;
}

// The quit at the main menu that every drop-file case ends with.
std::vector<Step> QuitAtMenu() {
  return Then(AnsiTerminal(), {Caller(3, "4")});
}

// One drop-file kind: start-up from the file, quit at the menu, write-back.
Case DropFileCase(const std::string& name, std::map<std::string, std::string> files,
                  std::vector<std::string> shows = {}) {
  Case c{"drop-" + name, {}, std::move(shows)};
  c.script.files = std::move(files);
  c.script.steps = QuitAtMenu();
  c.shows.push_back("Thank you for using");
  return c;
}

std::vector<Case> Cases() {
  std::vector<Case> cases;

  {  // A whole game: two bets, a deal let go, quitting; the top-ten list shown.
    Case c{"game-over-top-ten", {}, {"GAME OVER", "Top Ten", "file sjscor.dat changed"}};
    c.script.files = DoorSysNode();
    c.script.files["sjscor.dat"] = PlayerFile();
    c.script.steps =
        Then(AnsiTerminal(),
             {Caller(3, "1"), Caller(5, " "), Caller(7, "b"), Caller(9, "50\r"), Screen(11),
              Caller(12, "f"), Caller(14, "b"), Caller(16, "100\r"), Screen(18), Caller(19, "q"),
              Caller(21, " "), Caller(23, "y"), Screen(24), Caller(25, "\r"), Caller(27, " ")});
    cases.push_back(c);
  }
  {  // A game quit at once into a list of earlier scores; the list declined.
    Case c{"game-over-declines-top-ten", {}, {"GAME OVER", "file sj201u.BUL changed"}};
    c.script.files = DoorSysNode();
    c.script.files["sjscor.dat"] = PlayerFile();
    c.script.files["sj201u.BUL"] = TopTenList();
    c.script.steps =
        Then(AnsiTerminal(), {Caller(3, "1"), Caller(5, " "), Screen(6), Caller(7, "q"),
                              Caller(9, " "), Caller(11, "n"), Screen(12), Caller(13, " ")});
    cases.push_back(c);
  }
  {  // The menu's other items, keys it ignores, and the orderly quit.
    Case c{"menu-quit", {}, {"HOW TO PLAY", "File not found!", "Thank you for using"}};
    c.script.files = DoorSysNode();
    c.script.steps =
        Then(AnsiTerminal(),
             {Caller(3, "5"), Caller(4, "x"), Caller(5, "2"), Screen(6), Caller(7, "\r"),
              Caller(9, "\r"), Caller(11, "3"), Screen(12), Caller(13, "\r"), Caller(15, "4")});
    cases.push_back(c);
  }
  {  // The caller has had today's game.
    Case c{"played-today", {}, {"only use this door once a day"}};
    c.script.files = DoorSysNode();
    c.script.files["sjscor.dat"] = PlayerFile(sj::PlayerRecordText("Night Owl", 900, "03-15-2025"));
    c.script.steps = Then(AnsiTerminal(), {Caller(3, "1"), Screen(4), Caller(5, " ")});
    cases.push_back(c);
  }

  // Start-up and write-back of every drop-file kind.
  cases.push_back(DropFileCase("door-sys", DoorSysNode(), {"file node1/DOOR.SYS changed"}));
  cases.push_back(DropFileCase(
      "door32-sys", Node("DOOR32.SYS", Lines({"2", "999", "38400", "The Test Board", "7",
                                              "John Smith", "Night Owl", "50", "45", "1", "3"}))));
  {
    std::map<std::string, std::string> files = PcboardNode(119);
    files["SPLIT.CFG"] = Config("PCB\\PCBOARD.SYS");
    cases.push_back(DropFileCase("pcboard-sys", files, {"file PCB/PCBOARD.SYS changed"}));
  }
  {
    std::map<std::string, std::string> files = PcboardNode(90);
    files["PCB/USERS.SYS"] = test::UsersSys().bytes + "APPLICATION RECORDS";
    files["SPLIT.CFG"] = Config("PCB\\USERS.SYS");
    cases.push_back(DropFileCase("users-sys", files, {"file PCB/USERS.SYS changed"}));
  }
  cases.push_back(DropFileCase("callinfo-bbs",
                               Node("CALLINFO.BBS", Fixture("synchronet/CALLINFO.BBS")),
                               {"file node1/CALLINFO.BBS changed"}));
  cases.push_back(DropFileCase("dorinfo1-def",
                               Node("DORINFO1.DEF", Fixture("synchronet/DORINFO1.DEF")),
                               {"file node1/DORINFO1.DEF changed"}));
  cases.push_back(DropFileCase("sfdoors-dat",
                               Node("SFDOORS.DAT", Fixture("synchronet/SFDOORS.DAT")),
                               {"file node1/SFDOORS.DAT changed"}));
  {
    std::map<std::string, std::string> files =
        Node("USERINFO.DAT", Lines({"NIGHT OWL", "38400", "", "Y", "Y", "19:05", "", "45", "", "",
                                    "", "", "", "", "Owl", "", "", "", "03/14/25"}));
    files["node1/DOOR.SYS"] = Fixture("synchronet/DOOR.SYS");
    cases.push_back(DropFileCase("userinfo-dat", files, {"file node1/DOOR.SYS changed"}));
  }
  cases.push_back(DropFileCase("tribbs-sys", Node("TRIBBS.SYS", Fixture("synchronet/TRIBBS.SYS")),
                               {"file node1/TRIBBS.SYS changed"}));

  // The read-only kinds: their start-up, and the files left as they were.
  cases.push_back(DropFileCase("chain-txt", Node("CHAIN.TXT", Fixture("synchronet/CHAIN.TXT")),
                               {"file node1/CHAIN.TXT unchanged"}));
  {  // GTUSER.BBS takes the port and node from the configuration file's lines 5 and 6.
    std::map<std::string, std::string> files =
        Node("GTUSER.BBS", "A JOHN SMITH X 19200,2400 ANSI  03/14/25 60 45 19:00\r\n");
    files["SPLIT.CFG"] = Lines({"node1/GTUSER.BBS", "The Test Board", "Sam", "Sysop", "2", "3"});
    cases.push_back(DropFileCase("gtuser-bbs", files, {"file node1/GTUSER.BBS unchanged"}));
  }

  {  // F10: sysop and caller type to each other; Esc ends the chat.
    Case c{"sysop-chat", {}, {"Sysop CHAT active", "Sysop CHAT ended", "Thank you for using"}};
    c.script.files = DoorSysNode();
    c.script.steps =
        Then(AnsiTerminal(), {Ext(3, key::kF10), Key(4, "H"), Key(4.5, "i"), Key(5, "\r"),
                              Caller(6, "hello sysop\r"), Caller(7, "typo\b\bed\r"), Screen(8),
                              Key(9, "\x1B"), Screen(10), Caller(11, "4")});
    cases.push_back(c);
  }
  {  // The sysop's time and level keys, the status help, then the time taken away runs out.
    Case c{"time-keys", {}, {}};
    c.script.files = DoorSysNode();
    std::vector<Step> steps =
        Then(AnsiTerminal(),
             {Ext(3, key::kUp), Ext(4, key::kUp), Ext(5, key::kDown), Ext(6, key::kPgUp),
              Ext(7, key::kPgDn), Ext(8, key::kHome), Screen(9), Ext(10, key::kHome),
              Ext(11, key::kLeft), Ext(12, key::kRight), Ext(13, key::kRight), Screen(14)});
    for (int i = 0; i < 12; ++i) steps.push_back(Ext(15 + i, key::kDown));
    c.script.steps = steps;
    cases.push_back(c);
  }
  {  // A caller whose terminal takes UTF-8: the menu, a chat typed in UTF-8, a game.
    Case c{"utf8-caller", {}, {"GAME OVER"}};
    c.script.files = DoorSysNode();
    c.script.steps = Then(AnsiTerminal(true),
                          {Ext(3, key::kF10),
                           Caller(5,
                                  "Gr\xC3\xBC\xC3\x9F"
                                  "e \xE2\x99\xA5\r"),
                           Screen(6), Key(7, "\x1B"), Caller(9, "1"), Caller(11, " "), Screen(12),
                           Caller(13, "q"), Caller(15, " "), Caller(17, "n"), Caller(19, " ")});
    cases.push_back(c);
  }
  {  // The caller hangs up at the deal prompt.
    Case c{"hang-up-in-game", {}, {"carrier drops"}};
    c.script.files = DoorSysNode();
    c.script.steps = Then(AnsiTerminal(), {Caller(3, "1"), Caller(5, " "), {7, Step::kHangUp, ""}});
    cases.push_back(c);
  }
  {  // Nobody types at the menu until the keyboard time-out ends the door.
    Case c{"keyboard-time-out", {}, {}};
    c.script.files = DoorSysNode();
    c.script.steps = Then(AnsiTerminal(), {Screen(200)});
    cases.push_back(c);
  }
  {  // A watcher on the sysop's seat: frames, a time key and the quit typed there.
    Case c{"watcher", {}, {"watcher got frame", "watcher got ended \"quit\""}};
    c.script.files = DoorSysNode();
    c.script.watchSeat = true;
    c.script.steps = Then(AnsiTerminal(), {{3, Step::kWatch, ""},
                                           {5, Step::kWatcherKey, ExtendedKey(key::kUp)},
                                           {7, Step::kWatcherKey, "4"}});
    cases.push_back(c);
  }
  {  // The sysop plays locally: no drop file, no caller.
    Case c{"local-run", {}, {"Quit before playing"}};
    c.script.commandLine = "LOCAL";
    c.script.steps = {Key(2, "3"), Key(3, "\r"), Screen(4), Key(5, "4")};
    cases.push_back(c);
  }
  return cases;
}

// The case names SPLITJACK_RECORD asks for: all of them for "1".
bool Recording(const std::string& name) {
  const char* v = std::getenv("SPLITJACK_RECORD");
  if (v == nullptr || *v == '\0') return false;
  const std::string list = v;
  if (list == "1") return true;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');)
    if (item == name) return true;
  return false;
}

std::string RecordingPath(const std::string& name) {
  return kRecordings + "/" + name + ".rec";
}

// gtest names a case by its name, not by its bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class Corpus : public ::testing::TestWithParam<Case> {};

TEST_P(Corpus, ReplaysAsRecorded) {
  const Case& c = GetParam();
  for (const Step& s : c.script.steps) ASSERT_GT(s.at, 0) << "steps come after the start";
  const std::string run = RecordRun(c.script);
  const std::string again = RecordRun(c.script);
  if (const std::string diff = FirstDifference(run, again); !diff.empty())
    FAIL() << "two runs of the same script differ:\n" << diff;
  ASSERT_EQ(run.find("ABORTED"), std::string::npos) << run.substr(run.find("ABORTED"), 200);
  for (const std::string& text : c.shows)
    EXPECT_NE(run.find(text), std::string::npos) << "the run never shows: " << text;

  const std::string path = RecordingPath(c.name);
  if (Recording(c.name)) {
    if (HasFailure()) return;  // the old recording stays
    std::filesystem::create_directories(kRecordings);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << run;
    std::printf("recorded %s (%zu bytes)\n", path.c_str(), run.size());
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(path))
      << "no recording " << path << "; make it with SPLITJACK_RECORD=" << c.name;
  if (const std::string diff = FirstDifference(test::ReadFile(path), run); !diff.empty())
    ADD_FAILURE() << "the run differs from " << path << "\n"
                  << diff << "(SPLITJACK_RECORD=" << c.name
                  << " rewrites it when the change is meant)";
}

INSTANTIATE_TEST_SUITE_P(Runs, Corpus, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           std::string n = param.param.name;
                           for (char& ch : n)
                             if (ch == '-') ch = '_';
                           return n;
                         });

TEST(CorpusFiles, EveryRecordingHasItsCase) {
  std::set<std::string> names;
  for (const Case& c : Cases()) EXPECT_TRUE(names.insert(c.name).second) << "twice: " << c.name;
  ASSERT_TRUE(std::filesystem::is_directory(kRecordings));
  for (const auto& e : std::filesystem::directory_iterator(kRecordings)) {
    const std::string file = e.path().filename().string();
    EXPECT_EQ(e.path().extension(), ".rec") << file;
    EXPECT_TRUE(names.contains(e.path().stem().string())) << "a recording without a case: " << file;
  }
}

// The replay's message points at the first differing line, the step and part it is in.
TEST(CorpusFiles, TheDifferenceNamesItsStepAndLine) {
  const std::string recorded =
      "@ start\nsent\n  |abc|\n  = 3 bytes\n@ 3.000 caller sends \"4\"\nsent\n  |xy|\n  = 2 "
      "bytes\n";
  std::string replayed = recorded;
  replayed.replace(replayed.find("xy"), 2, "xz");
  const std::string diff = FirstDifference(recorded, replayed);
  EXPECT_NE(diff.find("line 7"), std::string::npos) << diff;
  EXPECT_NE(diff.find("in step: @ 3.000 caller sends \"4\""), std::string::npos) << diff;
  EXPECT_NE(diff.find("in part: sent\n"), std::string::npos) << diff;
  EXPECT_NE(diff.find("recorded:   |xy|"), std::string::npos) << diff;
  EXPECT_NE(diff.find("replayed:   |xz|"), std::string::npos) << diff;
  EXPECT_NE(diff.find("^ byte 5"), std::string::npos) << diff;
  EXPECT_NE(FirstDifference(recorded, recorded + "exit code 0\n").find("the recording ends here"),
            std::string::npos);
  EXPECT_EQ(FirstDifference(recorded, recorded), "");
}

}  // namespace
}  // namespace hk::corpus
