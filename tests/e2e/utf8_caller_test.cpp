// Callers on today's terminals, with the built door: pyte as the caller's terminal,
// answering the door's cursor-position questions as a real terminal does. A UTF-8
// terminal sees the CP437 caller's screen cell for cell and types as a CP437 caller; a BBS
// between that converts CP437 itself is found, and the door's bytes stay as they were; a
// terminal that never answers waits no longer than before; Debian's telnet client in a
// UTF-8 terminal sees the whole board.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "door_node.hpp"
#include "support/pyte_terminal.hpp"
#include "terminal/console.hpp"
#include "terminal/cp437.hpp"

namespace hk::test {
namespace {

const std::string kMenu = "Quit before playing";
const std::string kStartPrompt = "PRESS ANY KEY TO START PLAY";
const std::string kProbe = "\x1B[6n\x1B[2;1H\xC2\xA2\x1B[6n";
const std::string kAnsiProbe = "\x0C \x1B[6n";  // the start of every remote run's bytes

using Relay = std::function<std::string(const std::string&)>;

std::string AsIs(const std::string& bytes) {
  return bytes;
}

// A BBS that converts the door's CP437 for a UTF-8 caller as ENiGMA½ does: 0x80-0xFF
// become their glyphs, 0x00-0x7F pass as they are (so the suits 0x03-0x06 stay controls).
std::string ConvertingBbs(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    if (static_cast<uint8_t>(c) < 0x80) {
      out += c;
    } else {
      AppendCp437Utf8(out, static_cast<uint8_t>(c));
    }
  }
  return out;
}

// The caller's terminal at the other end of `door` (the door itself, or a telnet client
// that runs it): everything the door has sent goes through `relay` into a pyte terminal,
// and the terminal's answers go back, as soon as a question has arrived.
class PyteCaller {
 public:
  PyteCaller(PtyProcess& door, PyteMode mode, Relay relay = AsIs)
      : door_(door), mode_(mode), relay_(std::move(relay)) {
    door_.AnswerCursorQueries(false);
  }

  // Reads until the door's bytes hold `needle` after `from`, answering meanwhile.
  bool WaitFor(const std::string& needle, int timeoutMs = 10000, size_t from = 0) {
    const int64_t end = MonotonicMs() + timeoutMs;
    while (!door_.WaitFor(needle, 20, from)) {
      Answer();
      if (MonotonicMs() > end) return false;
    }
    Answer();
    return true;
  }
  // Reads for `ms`, answering meanwhile: the door's output of a step settles.
  void Settle(int ms = 300) {
    const int64_t end = MonotonicMs() + ms;
    while (MonotonicMs() < end) {
      door_.Drain(20);
      Answer();
    }
  }
  PyteScreen Screen() { return PlayOnPyte(relay_(door_.Output()), mode_); }
  void Type(const std::string& keys) { door_.Send(keys); }
  const std::string& DoorBytes() const { return door_.Output(); }

 private:
  void Answer() {
    const std::string shown = relay_(door_.Output());
    size_t questions = 0;
    for (size_t at = shown.find("\x1B[6n"); at != std::string::npos;
         at = shown.find("\x1B[6n", at + 1))
      ++questions;
    if (questions == asked_) return;
    asked_ = questions;
    const std::string replies = PlayOnPyte(shown, mode_).replies;
    if (replies.size() > answered_) door_.Send(replies.substr(answered_));
    answered_ = replies.size();
  }

  PtyProcess& door_;
  PyteMode mode_;
  Relay relay_;
  size_t asked_ = 0;
  size_t answered_ = 0;
};

// The CP437 caller's screen after `bytes`: the PC's ANSI console (80 x 25), each cell's
// byte as the glyph CP437 draws for it.
std::vector<std::string> Cp437Screen(const std::string& bytes) {
  Console console;
  console.SetWindow(1, 25);
  console.Write(bytes);
  std::vector<std::string> cells;
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) cells.push_back(Cp437ToUtf8(console.At(r, c).ch));
  return cells;
}

// The cells of the two face-up cards of a deal: a suit and a rank at row 7 and again
// four columns right at row 11, for the cards at columns 37 and 57. The deal is random.
bool DealtCardCell(int row, int col) {
  for (int card : {37, 57}) {
    if (row == 7 && col >= card && col < card + 3) return true;
    if (row == 11 && col >= card + 4 && col < card + 7) return true;
  }
  return false;
}

// Every cell the same on both screens, but for `skip`.
void ExpectSameCells(const PyteScreen& utf8, const std::vector<std::string>& cp437,
                     const char* what, bool (*skip)(int, int) = nullptr) {
  int differing = 0;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      if (skip != nullptr && skip(r, c)) continue;
      const std::string& expected = cp437[static_cast<size_t>((r - 1) * 80 + (c - 1))];
      if (utf8.At(r, c) != expected && ++differing <= 5)
        ADD_FAILURE() << what << " row " << r << " column " << c << ": \"" << utf8.At(r, c)
                      << "\" where the CP437 caller has \"" << expected << "\"";
    }
  }
  EXPECT_EQ(differing, 0) << what;
}

// One caller's way through the door: the menu, an "é" (or the CP437 caller's 0x82) and a
// "1" typed at it, the start prompt over the board, then a key and the first deal.
struct Visit {
  std::string menu, start, deal;  // the door's bytes up to each point
  PyteScreen menuScreen, startScreen, dealScreen;
};

Visit VisitTheBoard(PyteCaller& caller, const std::string& eAcute) {
  Visit v;
  EXPECT_TRUE(caller.WaitFor(kMenu)) << caller.DoorBytes();
  caller.Settle();
  v.menu = caller.DoorBytes();
  v.menuScreen = caller.Screen();
  caller.Type(eAcute + "1");
  EXPECT_TRUE(caller.WaitFor(kStartPrompt, 10000, v.menu.size())) << caller.DoorBytes();
  caller.Settle();
  v.start = caller.DoorBytes();
  v.startScreen = caller.Screen();
  caller.Type(" ");
  EXPECT_TRUE(caller.WaitFor("Pot = $", 10000, v.start.size())) << caller.DoorBytes();
  caller.Settle(500);
  v.deal = caller.DoorBytes();
  v.dealScreen = caller.Screen();
  return v;
}

// The bytes from the end of the menu to the next screen clear: what the door did with the
// keys typed there.
std::string AfterTheMenu(const Visit& v) {
  const size_t clear = v.start.find("\x1B[2J", v.menu.size());
  return v.start.substr(v.menu.size(), clear == std::string::npos ? 0 : clear - v.menu.size());
}

TEST(Utf8Caller, AUtf8TerminalSeesTheCp437CallersScreenAndTypesAsOne) {
  DoorNode utf8Node;
  PtyProcess utf8Door = utf8Node.Start();
  PyteCaller utf8Terminal(utf8Door, PyteMode::kUtf8);
  const Visit utf8 = VisitTheBoard(utf8Terminal, "\xC3\xA9");

  // The same visit from a CP437 terminal (every byte one column, so the probe says CP437).
  DoorNode cp437Node;
  PtyProcess cp437Door = cp437Node.Start();
  PyteCaller cp437Terminal(cp437Door, PyteMode::kLatin1);
  const Visit cp437 = VisitTheBoard(cp437Terminal, "\x82");

  // Both were probed; only the UTF-8 terminal got UTF-8.
  EXPECT_EQ(utf8.menu.find(kProbe), kAnsiProbe.size());
  EXPECT_EQ(cp437.menu.find(kProbe), kAnsiProbe.size());
  EXPECT_NE(utf8.menu.find("╔═══"), std::string::npos);
  EXPECT_NE(cp437.menu.find("\xC9\xCD\xCD\xCD"), std::string::npos);

  ExpectSameCells(utf8.menuScreen, Cp437Screen(cp437.menu), "menu");
  ExpectSameCells(utf8.startScreen, Cp437Screen(cp437.start), "board");
  ExpectSameCells(utf8.dealScreen, Cp437Screen(cp437.deal), "deal", DealtCardCell);

  // What the UTF-8 terminal shows, in the glyphs themselves: the menu frame, the four
  // suits of the board art, the card backs of the pack and the dealt cards' suits.
  const PyteScreen& menu = utf8.menuScreen;
  EXPECT_EQ(menu.At(9, 25) + menu.At(9, 26) + menu.At(9, 55), "╔═╗");
  EXPECT_EQ(menu.At(15, 25) + menu.At(15, 55) + menu.At(12, 55), "╚╝║");
  for (const char* suit : {"♥", "♦", "♣", "♠"}) {
    EXPECT_NE(std::find(utf8.startScreen.cells.begin(), utf8.startScreen.cells.end(), suit),
              utf8.startScreen.cells.end())
        << suit;
  }
  const PyteScreen& deal = utf8.dealScreen;
  for (int row = 7; row <= 11; ++row) {
    EXPECT_EQ(deal.At(row, 17) + deal.At(row, 18), row % 2 == 1 ? "▒▓" : "▓▒") << row;
  }
  for (int card : {37, 57}) {
    const std::string suit = deal.At(7, card);
    EXPECT_TRUE(suit == "♥" || suit == "♦" || suit == "+" || suit == "♠") << suit;
    EXPECT_EQ(deal.At(11, card + 4), suit);
  }

  // The "é" was read as 0x82 and, as from the CP437 caller, neither echoed nor taken;
  // the "1" echoed as it does for the CP437 caller.
  EXPECT_EQ(AfterTheMenu(utf8), AfterTheMenu(cp437));
  EXPECT_NE(AfterTheMenu(utf8).find('1'), std::string::npos) << AfterTheMenu(utf8);
}

// The menu, then "4": the door's whole run.
std::string MenuAndQuit(PyteCaller& caller) {
  EXPECT_TRUE(caller.WaitFor(kMenu)) << caller.DoorBytes();
  caller.Type("4");
  EXPECT_TRUE(caller.WaitFor("reloads.")) << caller.DoorBytes();
  caller.Settle(200);
  return caller.DoorBytes();
}

TEST(Utf8Caller, BehindABbsThatConvertsTheDoorFindsCp437AndSendsTodaysBytes) {
  DoorNode relayedNode;
  PtyProcess relayed = relayedNode.Start();
  PyteCaller behindBbs(relayed, PyteMode::kUtf8, ConvertingBbs);
  const std::string bytes = MenuAndQuit(behindBbs);
  EXPECT_EQ(relayed.Wait(10000), 0);

  // Today's bytes: the same run with the probe ruled out by the command line.
  DoorNode todayNode;
  PtyProcess today = todayNode.Start({"STDIO", "CP437"});
  PyteCaller cp437Terminal(today, PyteMode::kLatin1);
  const std::string todays = MenuAndQuit(cp437Terminal);
  EXPECT_EQ(today.Wait(10000), 0);
  ASSERT_EQ(todays.substr(0, kAnsiProbe.size()), kAnsiProbe);
  EXPECT_EQ(todays.find(kProbe), std::string::npos);

  // The probe and its cleanup (the cursor back where the terminal said it was) are the
  // one addition.
  ASSERT_EQ(bytes.substr(0, kAnsiProbe.size() + kProbe.size()), kAnsiProbe + kProbe);
  const std::string cleanup = "\x1B[2;1H  \x1B[2;2H";  // pyte's cursor after FF, blank
  EXPECT_EQ(bytes.substr(kAnsiProbe.size() + kProbe.size(), cleanup.size()), cleanup);
  EXPECT_EQ(bytes.substr(kAnsiProbe.size() + kProbe.size() + cleanup.size()),
            todays.substr(kAnsiProbe.size()));
  // Behind that conversion the frames show and no byte of the door is UTF-8 itself.
  EXPECT_EQ(bytes.find("\xE2\x95"), std::string::npos);
  const PyteScreen shown = behindBbs.Screen();
  EXPECT_EQ(shown.At(9, 25), "╔");
}

TEST(Utf8Caller, ATerminalThatNeverAnswersWaitsNoLongerThanForTheAnsiProbe) {
  struct Run {
    std::vector<std::string> words;
    const char* frameStart;  // the menu frame's first bytes
  };
  const Run runs[] = {
      {{"STDIO", "CP437"}, "\xC9\xCD"},  // the probe ruled out: today's start-up
      {{"STDIO"}, "\xC9\xCD"},
      {{"STDIO", "UTF8"}, "╔═"},  // the word decides without a probe
  };
  int64_t todayMs = 0;
  for (const Run& run : runs) {
    SCOPED_TRACE(run.words.back());
    DoorNode node;
    const int64_t start = MonotonicMs();
    PtyProcess door = node.Start(run.words);
    door.AnswerCursorQueries(false);
    ASSERT_TRUE(door.WaitFor(kMenu, 10000)) << door.Output();
    const int64_t ms = MonotonicMs() - start;
    std::cout << "start-up to the menu, never answered, " << run.words.back() << ": " << ms
              << " ms\n";
    if (todayMs == 0) todayMs = ms;
    EXPECT_GE(ms, 1900) << "the ANSI probe waits its two seconds";
    EXPECT_LT(ms, todayMs + 500);
    EXPECT_EQ(door.Output().find("\xC2\xA2"), std::string::npos);
    EXPECT_EQ(door.Output().find("\x1B[2;1H"), std::string::npos);
    EXPECT_NE(door.Output().find(run.frameStart), std::string::npos);
    door.Send("4");
    EXPECT_EQ(door.Wait(10000), 0);
  }
}

// A loopback port that nothing listens on just now.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
  close(fd);
  return ok ? ntohs(a.sin_port) : -1;
}

TEST(Utf8Caller, DebiansTelnetInAUtf8TerminalSeesTheWholeBoard) {
  // The reference: a CP437 terminal on the door directly.
  DoorNode cp437Node;
  PtyProcess cp437Door = cp437Node.Start();
  PyteCaller cp437Terminal(cp437Door, PyteMode::kLatin1);
  ASSERT_TRUE(cp437Terminal.WaitFor(kMenu)) << cp437Terminal.DoorBytes();
  cp437Terminal.Settle();
  const std::string cp437Menu = cp437Terminal.DoorBytes();
  cp437Terminal.Type("1");
  ASSERT_TRUE(cp437Terminal.WaitFor(kStartPrompt)) << cp437Terminal.DoorBytes();
  cp437Terminal.Settle();
  const std::string cp437Start = cp437Terminal.DoorBytes();

  // A socat front end runs the door with TELNET for each connection, as the guide's test
  // set-up does; Debian's telnet client runs in a UTF-8 terminal.
  DoorNode node;
  const int port = FreePort();
  ASSERT_GT(port, 0);
  PtyProcess frontEnd(
      {"/usr/bin/socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr",
       "EXEC:" + std::string(SPLITJACK_BINARY) + " " + node.config + " STDIO TELNET"},
      node.dir.Path());
  usleep(300000);
  PtyProcess telnet({"/usr/bin/telnet", "127.0.0.1", std::to_string(port)}, node.dir.Path());
  PyteCaller terminal(telnet, PyteMode::kUtf8);
  ASSERT_TRUE(terminal.WaitFor(kMenu)) << telnet.Output();
  terminal.Settle();
  EXPECT_NE(telnet.Output().find(kProbe), std::string::npos);
  ExpectSameCells(terminal.Screen(), Cp437Screen(cp437Menu), "menu through telnet");
  const size_t menuEnd = telnet.Output().size();
  terminal.Type(
      "\xC3\xA9"
      "1");
  ASSERT_TRUE(terminal.WaitFor(kStartPrompt, 10000, menuEnd)) << telnet.Output();
  terminal.Settle();
  const PyteScreen board = terminal.Screen();
  ExpectSameCells(board, Cp437Screen(cp437Start), "board through telnet");
  for (const char* suit : {"♥", "♦", "♣", "♠"})
    EXPECT_NE(std::find(board.cells.begin(), board.cells.end(), suit), board.cells.end()) << suit;
}

}  // namespace
}  // namespace hk::test
