// The start-up's questions to the caller's terminal on the built door: answers that come
// late are no keys at the menu, a caller who floods the line does not hold the questions
// past their wait, and DEL, the Backspace of today's terminals, erases at the amount prompt.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/game_node.hpp"
#include "support/pyte_terminal.hpp"

namespace hk::test {
namespace {

const std::string kQuery = "\x1B[6n";
const std::string kPathProbe = "\x1B[6n\x1B[2;1H\xC2\xA2\x1B[6n";
const std::string kMenu = "Quit before playing";

struct LateCase {
  const char* name;
  bool answerAnsiAtOnce;  // else the ANSI probe's answer is the late one
  std::string late;       // sent 2.5 s after the question it answers
};

TEST(ProbeAnswers, AnswersTwoAndAHalfSecondsLateOpenNeitherTheInstructionsNorAGame) {
  const LateCase cases[] = {
      // As keys, "[2;2R" would pick 2, the instructions; "[1;1R..." 1, a game.
      {"the ANSI probe's answer", false, "\x1B[2;2R"},
      {"the UTF-8 path probe's answers", true, "\x1B[1;1R\x1B[2;3R"},
  };
  for (const LateCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameNode node;
    PtyProcess door = node.Start();
    door.AnswerCursorQueries(false);
    ASSERT_TRUE(door.WaitFor(kQuery, 10000));
    if (c.answerAnsiAtOnce) {
      door.Send("\x1B[1;1R");
      ASSERT_TRUE(door.WaitFor(kPathProbe, 5000));
    }
    const int64_t asked = MonotonicMs();
    ASSERT_TRUE(door.WaitFor(kMenu, 5000));
    door.Drain(static_cast<int>(2500 - (MonotonicMs() - asked)));
    door.Send(c.late);
    door.Drain(1500);
    const std::string& out = door.Output();
    EXPECT_EQ(out.find("HOW TO PLAY"), std::string::npos);
    EXPECT_EQ(out.find("PRESS ANY KEY TO START PLAY"), std::string::npos);
    // The menu still takes its keys.
    door.Send("4");
    EXPECT_EQ(door.Wait(10000), 0);
  }
}

// The door on a socket of ours (HANDLE=n and `words`), flooded with A as fast as the
// socket takes it once the ANSI probe is answered; the path probe gets no answer. The
// milliseconds from the start to the menu's last item; -1 when it did not come in 10 s.
int64_t MenuUnderAFlood(const std::vector<std::string>& words) {
  GameNode node;
  int sv[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  fcntl(sv[1], F_SETFD, 0);
  std::vector<std::string> argv{SPLITJACK_BINARY, node.config, "HANDLE=" + std::to_string(sv[1])};
  argv.insert(argv.end(), words.begin(), words.end());
  const int64_t started = MonotonicMs();
  PtyProcess sysop(argv, node.dir.Path());
  close(sv[1]);
  const int caller = sv[0];

  std::string out;
  std::atomic<bool> stop{false};
  std::atomic<long long> sent{0};
  std::thread flood;
  int64_t menuAt = -1;
  while (MonotonicMs() - started < 10000 && menuAt < 0) {
    pollfd p{caller, POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      char buf[65536];
      const ssize_t n = read(caller, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    sysop.Drain(0);
    if (!flood.joinable() && out.find(kQuery) != std::string::npos) {
      EXPECT_EQ(send(caller, "\x1B[1;1R", 6, MSG_NOSIGNAL), 6);
      flood = std::thread([&] {
        const std::string block(65536, 'A');
        while (!stop) {
          // The caller hangs up under the flood's feet: a write then fails with EPIPE,
          // without the signal that would end this test.
          const ssize_t w = send(caller, block.data(), block.size(), MSG_NOSIGNAL);
          if (w <= 0) return;
          sent += w;
        }
      });
    }
    if (out.find(kMenu) != std::string::npos) menuAt = MonotonicMs() - started;
  }
  stop = true;
  shutdown(caller, SHUT_RDWR);  // the caller hangs up; the flood's write ends
  if (flood.joinable()) flood.join();
  close(caller);
  EXPECT_NE(out.find(kPathProbe), std::string::npos) << "the path probe was asked";
  EXPECT_GT(sent.load(), 65536) << "the flood ran while the door waited";
  EXPECT_NE(sysop.Wait(10000), -1);
  return menuAt;
}

TEST(ProbeAnswers, AFloodOfBytesDoesNotHoldTheProbesPastTheirWait) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{}, std::vector<std::string>{"TELNET"}}) {
    SCOPED_TRACE(words.empty() ? "a plain socket" : "a telnet socket");
    const int64_t menuAt = MenuUnderAFlood(words);
    EXPECT_GE(menuAt, 0) << "no menu within 10 s";
    EXPECT_LT(menuAt, 2500);
  }
}

// The caller's money as the board shows it (row 17 from column 16).
long MoneyShown(const std::string& bytes) {
  const PyteScreen screen = PlayOnPyte(bytes, PyteMode::kLatin1);
  std::string field;
  for (int col = 16; col <= 26; ++col) field += screen.At(17, col);
  return std::stol(field);
}

TEST(ProbeAnswers, TwelveDelDelFiveBetsFive) {
  GameNode node;
  PtyProcess door = node.Start();
  size_t from = 0;
  ASSERT_TRUE(Answer(door, from, kMenu, "1"));
  ASSERT_TRUE(Answer(door, from, "PRESS ANY KEY TO START PLAY", " "));
  ASSERT_TRUE(Answer(door, from, "Pot = $", "b"));
  ASSERT_TRUE(door.WaitFor("Amount to bet...", 10000, from));
  door.Drain(200);
  const long before = MoneyShown(door.Output());
  from = door.Output().size();
  door.Send(
      "12\x7F\x7F"
      "5\r");
  // The settling ends with the money's new figure and a pause.
  ASSERT_TRUE(door.WaitFor(" Bet =", 10000, from));
  door.Drain(2000);
  const long after = MoneyShown(door.Output());
  EXPECT_EQ(std::labs(after - before), 5) << before << " -> " << after;
  door.CloseMaster();
  EXPECT_NE(door.Wait(10000), -1);
}

}  // namespace
}  // namespace hk::test
