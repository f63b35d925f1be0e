/*
 * Tests the top-ten list and the two bulletins written from it: where the ANSI bulletin's name
 * comes from, the exact bytes of the files, how a posting changes the places, how a damaged list
 * is met, and what the caller is shown. The tests share a fixture whose scratch directory holds
 * the list sj201u.BUL. They write that file by hand or through PostScore, call one function, then
 * read files, the log or the bytes sent to the caller. Since a posting loads the list, changes it
 * and writes list and bulletins, one call covers the whole path. The last test does this from
 * several processes on one directory.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "game/top_ten.hpp"
#include "game_support.hpp"
#include "platform/program_end.hpp"
#include "terminal/text.hpp"

namespace {

using sj::TopTen;

// Both rules are 79 characters wide, and the plain headings are centred on that width: 27 blanks
// before 25 characters, 22 before 35.
const std::string kRule = std::string(79, '=');
const std::string kAnsiRule = "\x1B[1;33;40m" + std::string(79, '\xCD');

// googletest builds a new fixture for every TEST_F, so each starts with its own door and without
// the lists of the test before.
struct BulletinTest : ::testing::Test {
  hk::test::TestDoor t;
  void SetUp() override { sj::test::ReadyDoor(t); }
  // A list file of the given places (the rest "0,NO NAME" as the kit makes them).
  void WriteList(const std::vector<std::pair<int32_t, std::string>>& places,
                 const std::string& first = "sj201u.BLT") {
    // The first line names the plain bulletin and ten places follow. A list needs these 11 lines,
    // or loading takes it for damaged and replaces it.
    std::string text = first + "\r\n";
    for (size_t p = 0; p < 10; ++p) {
      // NumberText puts a blank before a number that is not negative, so {500, "Al"} becomes " 500
      // ,Al", the form PostScore itself writes.
      text += p < places.size() ? hk::NumberText(places[p].first) + " ," + places[p].second
                                : "0,NO NAME";
      text += "\r\n";
    }
    t.dir.Write("sj201u.BUL", text);
  }
  // Loading is not a pure read: a list that is too short is rebuilt on disk by this call.
  TopTen Load() { return sj::LoadTopTen(t.door).list; }
  // The list as "score name" texts, for comparing whole lists at once.
  std::vector<std::string> Places() {
    // Loaded once, so the ten texts come from one state of the file.
    TopTen list = Load();
    std::vector<std::string> out;
    for (int p = 0; p < 10; ++p)
      out.push_back(std::to_string(list.scores[p]) + " " + list.names[p]);
    return out;
  }
};

// The G goes at the end of the name, before its extension; a name already eight characters long
// gives up its last one, so ABCDEFGH.BLT becomes ABCDEFGG.BLT. A point counts as the start of an
// extension only after the last slash or backslash: C:\X.Y\NEWS has none.
TEST(AnsiBulletinPathTest, TheNameGetsAG) {
  const std::pair<std::string, std::string> cases[] = {
      {"sj201u.BLT", "sj201uG.BLT"},
      {"BULLETIN", "BULLETIG"},
      {"ABCDEFGH.BLT", "ABCDEFGG.BLT"},
      {"D:\\BBS\\BLT\\BLT7", "D:\\BBS\\BLT\\BLT7G"},
      {"C:\\X.Y\\NEWS", "C:\\X.Y\\NEWSG"},
      {"", "G"},
      // Linux paths: the directories stay as given, whatever their length or points.
      {"/srv/bbs/blt/BLT7", "/srv/bbs/blt/BLT7G"},
      {"my.dir/BLT7", "my.dir/BLT7G"},
      {"/srv/bbs.d/news.txt", "/srv/bbs.d/newsG.txt"},
      {"/srv/blt/ABCDEFGH.BLT", "/srv/blt/ABCDEFGG.BLT"},
      {"/srv/blt/BULLETIN", "/srv/blt/BULLETIG"},
      {"C:\\BBS/x.y\\BLT7", "C:\\BBS/x.y\\BLT7G"},
      {"a.b\\c.d/top.ten", "a.b\\c.d/topG.ten"}};
  for (const auto& [plain, ansi] : cases) EXPECT_EQ(sj::AnsiBulletinPath(plain), ansi) << plain;
}

// The list's texts on their own: no door, no files. The list file reads back as the list
// it was made from, and the bulletins carry the date and time they are given.
TEST(TopTenTextTest, ListFileReadsBackAndBulletinsCarryTheGivenTime) {
  sj::TopTenFile file{.bulletinPath = "C:\\BBS\\TOP.BLT", .list = {}};
  // EnterScore also sets the caller's name in mixed case, which the check of names[0] below relies
  // on.
  file.list = sj::EnterScore(file.list, "MARY ANN", 700);
  // A comma inside a name must survive the round trip: the reader splits a line at its first comma
  // and leaves later ones in the name.
  file.list.names[2] = "Spaced, With Comma";
  const sj::TopTenTexts texts = sj::TopTenFiles(file, "Game", "01-02-2030", "23:59");

  const sj::TopTenFile back = sj::ParseTopTen(hk::SplitLines(texts.listFile));
  EXPECT_EQ(back.bulletinPath, file.bulletinPath);
  EXPECT_EQ(back.list.scores, file.list.scores);
  EXPECT_EQ(back.list.names, file.list.names);
  EXPECT_EQ(back.list.names[0], "Mary Ann");

  const std::vector<std::string> plain = hk::SplitLines(texts.plainBulletin);
  // Two headings, a rule, ten places and a rule make 14 lines, so index 1 is the date line.
  ASSERT_EQ(plain.size(), 14u);
  EXPECT_EQ(plain[1], std::string(22, ' ') + "Last updated on 01-02-2030 at 23:59");
  EXPECT_NE(texts.ansiBulletin.find("\x1B[22CLast updated on 01-02-2030 at 23:59\r\n"),
            std::string::npos);
}

TEST_F(BulletinTest, FirstPostingCreatesListAndBothBulletinsByteForByte) {
  sj::PostScore(t.door, 150);

  std::string list = "sj201u.BLT\r\n 150 ,John Smith\r\n";
  for (int p = 2; p <= 10; ++p) list += " 0 ,NO NAME\r\n";
  EXPECT_EQ(t.dir.Read("sj201u.BUL"), list);

  std::string plain = std::string(27, ' ') + "Split Jack Top Ten Scores\r\n" +
                      std::string(22, ' ') + "Last updated on 06-15-2026 at 12:00\r\n" + kRule +
                      "\r\n";
  // In the plain bulletin the place text starts in column 11 and the score is set right in columns
  // 57 to 66, so the blanks between them shrink as the name grows.
  plain += "           1. John Smith                                       150\r\n";
  for (int p = 2; p <= 9; ++p) {
    plain += "           " + std::to_string(p) +
             ". NO NAME                                            0\r\n";
  }
  plain += "          10. NO NAME                                            0\r\n";
  plain += kRule + "\r\n";
  EXPECT_EQ(t.dir.Read("sj201u.BLT"), plain);

  // Here cursor moves stand in for the wide runs of blanks, so the widths are checked as numbers
  // in the sequences.
  std::string ansi =
      "\x1B[1;37;40m\x1B[27CSplit Jack Top Ten Scores\r\n"
      "\x1B[1;32;40m\x1B[22CLast updated on 06-15-2026 at 12:00\r\n" +
      kAnsiRule + "\r\n";
  // The second move fills the line up to column 60: 11 + 14 characters + 35 here, 11 + 11 + 38 for
  // "NO NAME". The score then takes ten columns.
  ansi += "\x1B[1;31;40m\x1B[11C 1. John Smith\x1B[1;31;40m\x1B[35C       150\r\n";
  for (int p = 2; p <= 9; ++p) {
    ansi += "\x1B[1;36;40m\x1B[11C " + std::to_string(p) +
            ". NO NAME\x1B[1;36;40m\x1B[38C         0\r\n";
  }
  // "10." is one character wider, so its line starts one column further left and the points stay
  // under each other.
  ansi += "\x1B[1;36;40m\x1B[10C 10. NO NAME\x1B[1;36;40m\x1B[38C         0\r\n";
  ansi += kAnsiRule + "\r\n";
  EXPECT_EQ(t.dir.Read("sj201uG.BLT"), ansi);
}

TEST_F(BulletinTest, APlaceTextReachingTheScoreColumnsPutsTheScoreOnItsOwnLine) {
  const std::string longName(43, 'x');  // " 1. " + 43 = 47 characters: columns 11-57
  // 42 characters end in column 56, just before the score, and stay on one line; 43 reach column
  // 57 and push the score to the next.
  WriteList({{500, longName}, {400, std::string(42, 'y')}});
  t.s().CallerName = "Nobody";
  // Only a posting writes the bulletins. A score of 1 beats the empty places and enters third,
  // leaving the two long names where they are.
  sj::PostScore(t.door, 1);
  std::vector<std::string> lines = hk::SplitLines(t.dir.Read("sj201u.BLT"));
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[3], std::string(10, ' ') + " 1. " + longName);
  EXPECT_EQ(lines[4], std::string(56, ' ') + "       500");
  EXPECT_EQ(lines[5], std::string(10, ' ') + " 2. " + std::string(42, 'y') + "       400");
}

TEST_F(BulletinTest, PostingCases) {
  // A full list, so that a new entry has to push out the last one and a score of 100 meets an
  // equal one in place 10.
  const std::vector<std::pair<int32_t, std::string>> standing = {
      {990, "Al"}, {940, "Bo"},  {900, "John Smith"}, {700, "Di"},  {600, "Ed"},
      {550, "Fi"}, {500, "Gus"}, {300, "Hal"},        {200, "Ida"}, {100, "Jo"}};
  struct Case {
    const char* what;
    std::string caller;
    int32_t score;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a lower score of a listed caller changes nothing",
       "JOHN SMITH",
       800,
       {"990 Al", "940 Bo", "900 John Smith", "700 Di", "600 Ed", "550 Fi", "500 Gus", "300 Hal",
        "200 Ida", "100 Jo"}},
      {"a listed caller moves up; the old entry goes",
       "GUS",
       950,
       {"990 Al", "950 Gus", "940 Bo", "900 John Smith", "700 Di", "600 Ed", "550 Fi", "300 Hal",
        "200 Ida", "100 Jo"}},
      {"an equal score enters below",
       "NEW MAN",
       700,
       {"990 Al", "940 Bo", "900 John Smith", "700 Di", "700 New Man", "600 Ed", "550 Fi",
        "500 Gus", "300 Hal", "200 Ida"}},
      {"a score above none changes nothing",
       "NEW MAN",
       100,
       {"990 Al", "940 Bo", "900 John Smith", "700 Di", "600 Ed", "550 Fi", "500 Gus", "300 Hal",
        "200 Ida", "100 Jo"}},
      {"the top place",
       "MARY ANN SMITH III",
       1000,
       {"1000 Mary Ann Smith III", "990 Al", "940 Bo", "900 John Smith", "700 Di", "600 Ed",
        "550 Fi", "500 Gus", "300 Hal", "200 Ida"}},
  };
  for (const Case& c : cases) {
    // Each case starts from the same list; without this it would build on the posting before it.
    WriteList(standing);
    t.s().CallerName = c.caller;
    // Gives every case its own minute. With the clock standing still, a bulletin left by the case
    // before would pass the date check.
    t.clock.AdvanceSeconds(60);
    sj::PostScore(t.door, c.score);
    EXPECT_EQ(Places(), c.expected) << c.what;
    // The date line shows every posting, also one that changed nothing.
    EXPECT_NE(t.dir.Read("sj201u.BLT").find("at " + hk::TimeText(t.clock.Now()).substr(0, 5)),
              std::string::npos)
        << c.what;
  }
}

TEST_F(BulletinTest, ACapitalisedCallerIsFoundAgainAtTheNextPosting) {
  sj::PostScore(t.door, 100);
  sj::PostScore(t.door, 250);
  std::vector<std::string> places = Places();
  EXPECT_EQ(places[0], "250 John Smith");
  // Had the name not been matched, the first posting would still stand here as "100 John Smith".
  EXPECT_EQ(places[1], "0 NO NAME");
}

// The bytes of `text` below 32 or 127, but the CR LF that end its lines.
std::string ControlBytesIn(std::string text) {
  std::string found;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only the pair is skipped, here and by the loop's own step; a CR or LF standing alone counts
    // as a control byte and is reported.
    if (text.compare(i, 2, "\r\n") == 0) {
      ++i;
    } else if (hk::IsControlByte(text[i])) {
      found += text[i];
    }
  }
  return found;
}

TEST_F(BulletinTest, OldPlacesWithControlBytesReachNoFileWithThem) {
  // A list written before names were cleaned: its places hold ESC, BEL, NUL, DEL, Ctrl-Z.
  const std::string oldCaller = "Ev\x1B[2J\x07il";
  WriteList({{900, oldCaller},
             {800, std::string("Nul\0Del\x7F", 8)},
             {700, "Title\x1B]0;x\x07"},
             {600, "Eof\x1A"}});
  // The same caller, the drop file's name as raw as the old place: found again there.
  t.s().CallerName = oldCaller;
  sj::PostScore(t.door, 950);
  const std::vector<std::string> places = Places();
  // The old 900 place is gone, so the caller was matched although the new entry ends in "Il" and
  // the old one in "il".
  EXPECT_EQ(std::vector<std::string>(places.begin(), places.begin() + 5),
            (std::vector<std::string>{"950 Ev?[2J?Il", "800 Nul?Del?", "700 Title?]0;x?",
                                      "600 Eof?", "0 NO NAME"}));
  EXPECT_EQ(ControlBytesIn(t.dir.Read("sj201u.BUL")), "");
  EXPECT_EQ(ControlBytesIn(t.dir.Read("sj201u.BLT")), "");
  // The ANSI bulletin holds only the colour and cursor sequences it is made of.
  std::string ansi = t.dir.Read("sj201uG.BLT");
  for (const char* own : {"\x1B[1;31;40m", "\x1B[1;36;40m", "\x1B[1;37;40m", "\x1B[1;32;40m",
                          "\x1B[1;33;40m", "\x1B[11C", "\x1B[10C"})
    for (size_t at; (at = ansi.find(own)) != std::string::npos;) ansi.erase(at, strlen(own));
  // The colours had to be erased first: what is left may only be ESC [, digits and C. A
  // clear-screen sequence from a name, such as ESC [2J, would fail the digit check below.
  for (size_t at; (at = ansi.find("\x1B[")) != std::string::npos;) {
    const size_t c = ansi.find('C', at);
    ASSERT_NE(c, std::string::npos);
    ASSERT_EQ(ansi.substr(at + 2, c - at - 2).find_first_not_of("0123456789"), std::string::npos)
        << ansi.substr(at, 12);
    ansi.erase(at, c - at + 1);
  }
  EXPECT_EQ(ControlBytesIn(ansi), "");
  EXPECT_NE(ansi.find(" 3. Title?]0;x?"), std::string::npos) << ansi;
}

TEST_F(BulletinTest, ListFilesAreRebuiltWhenShortAndReadLeniently) {
  t.dir.Write("sj201u.BUL", "sj201u\r\n");
  TopTen fresh = Load();
  EXPECT_EQ(fresh.names[9], "NO NAME");
  // The defaults are on disk too, not just in the returned list.
  EXPECT_EQ(hk::SplitLines(t.dir.Read("sj201u.BUL")).size(), 11u);

  // Eleven lines, so the list is read and not rebuilt. Blanks within a number are dropped ("1 2"
  // is 12), text that is no number gives 0 but keeps its name, and a line without a comma gives 0
  // and an empty name.
  t.dir.Write("sj201u.BUL",
              "x.BLT\r\n 1 2 ,Spaced, With Comma\r\nno comma\r\nabc,Not A Number\r\n-5 ,Neg\r\n"
              "0,a\r\n0,b\r\n0,c\r\n0,d\r\n0,e\r\n0,f\r\n");
  TopTen list = Load();
  EXPECT_EQ(list.scores[0], 12);
  EXPECT_EQ(list.names[0], "Spaced, With Comma");
  EXPECT_EQ(list.scores[1], 0);
  EXPECT_EQ(list.names[1], "");
  EXPECT_EQ(list.scores[2], 0);
  EXPECT_EQ(list.names[2], "Not A Number");
  EXPECT_EQ(list.scores[3], -5);
}

TEST_F(BulletinTest, ADamagedListIsRebuiltAsAMissingOneWithALineInTheLog) {
  // Ten good places, so in the cases using them the first line alone is at fault. "Kept Out" has 5
  // points and would show in place 2 if any of the old list were carried over.
  const std::string places =
      "5,Kept Out\r\n0,b\r\n0,c\r\n0,d\r\n0,e\r\n0,f\r\n0,g\r\n0,h\r\n"
      "0,i\r\n0,j\r\n";
  const struct {
    std::string list;
    std::string why;
  } cases[] = {
      {"x.BLT\r\n0,a\r\n0,b\r\n", "fewer than 11 lines"},
      {"\r\n" + places, "an empty first line"},
      {std::string("x\0y.BLT\r\n", 9) + places, "control bytes in its first line"},
      {"\x1B[2J.BLT\r\n" + places, "control bytes in its first line"},
      {"x.BLT\r\r\n" + places, "control bytes in its first line"},
      {"\x7F\r\n" + places, "control bytes in its first line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    t.dir.Write("sj201u.BUL", c.list);
    // The log is emptied so that the comparison below sees this case's line alone.
    t.dir.Write("HATCHKIT.ERR", "");
    EXPECT_EQ(sj::TopTenDamage(hk::SplitLines(c.list)), c.why);
    // The posting meets the damage, starts again from an empty list under the default bulletin
    // name, and still enters its own score.
    sj::PostScore(t.door, 40);
    const std::vector<std::string> lines = hk::SplitLines(t.dir.Read("sj201u.BUL"));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "sj201u.BLT");
    EXPECT_EQ(lines[1], " 40 ,John Smith");
    EXPECT_EQ(lines[2], " 0 ,NO NAME");
    EXPECT_TRUE(t.dir.Has("sj201u.BLT"));
    EXPECT_EQ(t.dir.Read("HATCHKIT.ERR"),
              "Split Jack: rebuilt the damaged top-ten list sj201u.BUL (" + c.why +
                  ") ON 06-15-2026 AT 12:00:00\r\n");
  }
  // Blanks, a drive and high bytes are a path like any other.
  for (const char* first : {" x.BLT", "C:X.BLT", "\x82\xE9.BLT"})
    EXPECT_EQ(sj::TopTenDamage(hk::SplitLines(first + ("\r\n" + places))), "") << first;
}

TEST_F(BulletinTest, OfferOfADamagedListSaysSorry) {
  // Damaged after this run's posting (by hand, another program): line 1 is not read.
  for (const std::string list : {"x.BLT\r\n0,a\r\n0,b\r\n",
                                 "\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
                                 "\r\n\r\n\r\n\r\n"}) {
    // The first text has too few lines; the second has all eleven, but an empty first one.
    t.dir.Write("sj201u.BUL", list);
    t.line.Deliver("\r");
    sj::OfferTopTen(t.door, "n");
    EXPECT_NE(t.line.TakeSent().find("Sorry, couldn't find the Top Ten List!"), std::string::npos);
  }
}

TEST_F(BulletinTest, TheFirstListLineNamesTheBulletins) {
  std::filesystem::create_directories(t.dir.Path() + "/BBS/BLT");
  // A drive and a leading "\\" would reach outside the scratch directory; the path
  // rules are the same below it.
  WriteList({}, "BBS\\BLT\\BLT7");
  // The backslashes in the list's first line are followed as directories, which were made
  // beforehand.
  sj::PostScore(t.door, 10);
  EXPECT_TRUE(t.dir.Has("BBS/BLT/BLT7"));
  EXPECT_TRUE(t.dir.Has("BBS/BLT/BLT7G"));
  EXPECT_EQ(hk::SplitLines(t.dir.Read("sj201u.BUL"))[0], "BBS\\BLT\\BLT7");
}

TEST_F(BulletinTest, SortedPostingReplacesThenSorts) {
  WriteList({{900, "Al"}, {800, "John Smith"}, {700, "Cy"}});
  // PostScore would keep the 800; this one drops the caller's old entry whatever its score, and
  // 100 then sorts below 700.
  sj::PostScoreSorted(t.door, 100);  // lower, yet replaced
  std::vector<std::string> places = Places();
  EXPECT_EQ(places[0], "900 Al");
  EXPECT_EQ(places[1], "700 Cy");
  EXPECT_EQ(places[2], "100 John Smith");
  EXPECT_EQ(places[3], "0 NO NAME");

  t.s().CallerName = "NEW ONE";
  sj::PostScoreSorted(t.door, 750);
  places = Places();
  EXPECT_EQ(places[1], "750 New One");
  EXPECT_EQ(places[9], "0 NO NAME");
}

TEST_F(BulletinTest, OfferAsksUnlessToldNotTo) {
  sj::PostScore(t.door, 150);
  // Clears what was sent so far, so the searches below see only the offer's output.
  t.line.TakeSent();
  t.line.Deliver("n");
  sj::OfferTopTen(t.door, "y");
  std::string sent = t.line.TakeSent();
  EXPECT_NE(sent.find("Would you like to see the Top Ten List? [Y/n] > "), std::string::npos);
  EXPECT_EQ(sent.find("Top Ten Scores"), std::string::npos);

  t.line.Deliver("\r");
  // "N" skips the question and shows the list at once; the answer "n" above is a different thing,
  // the caller declining.
  sj::OfferTopTen(t.door, "N");
  sent = t.line.TakeSent();
  EXPECT_EQ(sent.find("Would you like"), std::string::npos);
  EXPECT_NE(sent.find("Split Jack Top Ten Scores"), std::string::npos);
  EXPECT_NE(sent.find("1. John Smith"), std::string::npos);
}

TEST_F(BulletinTest, OfferOfAShortListSaysSorry) {
  t.dir.Write("sj201u.BUL", "short");
  t.line.Deliver("\r");
  sj::OfferTopTen(t.door, "n");
  EXPECT_NE(t.line.TakeSent().find("Sorry, couldn't find the Top Ten List!"), std::string::npos);
  // The offer removes a short list instead of rebuilding it, unlike a load or a posting.
  EXPECT_FALSE(t.dir.Has("sj201u.BUL"));
}

TEST_F(BulletinTest, PostingsOfSeveralNodesAtOnceAreAllKept) {
  // Each node posts a rising score many times; with the read-change-write under the lock
  // no node's last posting can be overwritten by another's stale copy of the list.
  constexpr int kNodes = 6;
  // Scores are node * 100 + i, so a node's last posting is also its best and the final list is
  // known whatever the order: 615 for node 6 down to 115 for node 1.
  constexpr int kPostings = 15;
  std::vector<pid_t> children;
  for (int node = 1; node <= kNodes; ++node) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failed = 0;
      try {
        // Each child builds its own door and file system object over the shared directory, so the
        // nodes meet only in the files, as separate processes do.
        hk::FakeClock clock;
        hk::FakeCallerLine line(clock);
        hk::FakeKeyboard keyboard(clock);
        hk::Console console;
        hk::FileSystem fs(t.dir.Path());
        hk::Door door(line, console, keyboard, clock, fs);
        door.drop = t.s();
        door.term = t.door.term;
        door.time = t.door.time;
        door.identity = t.door.identity;
        door.drop.CallerName = "NODE " + std::to_string(node);
        for (int i = 1; i <= kPostings; ++i) sj::PostScore(door, node * 100 + i);
      } catch (...) {
        // A failure can reach the parent only through the exit status, which it checks after
        // waiting.
        failed = 1;
      }
      // Leaves without returning into the test runner, which would otherwise go on with the
      // remaining tests in the child as well.
      _exit(failed);
    }
    children.push_back(pid);
  }
  // The list is final only once every child has ended, so it is read after this loop.
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::string> places = Places();
  for (int node = kNodes; node >= 1; --node) {
    EXPECT_EQ(places[kNodes - node],
              std::to_string(node * 100 + kPostings) + " Node " + std::to_string(node));
  }
  // Six nodes fill exactly six places; anything in the seventh would be a second entry for one of
  // them.
  EXPECT_EQ(places[kNodes], "0 NO NAME");
}

}  // namespace
