#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_clock.hpp"
#include "platform/keyboard.hpp"
#include "terminal/key_sequences.hpp"

namespace hk {
namespace {

constexpr int64_t kTimeout = 50'000;

// Every key the decoder gives for `bytes` fed at once, then after the Esc time-out.
std::vector<std::string> Decode(const std::string& bytes) {
  KeyDecoder d;
  for (char c : bytes) d.Feed(static_cast<uint8_t>(c), 0);
  std::vector<std::string> keys;
  while (auto k = d.Next(0, kTimeout)) keys.push_back(*k);
  while (auto k = d.Next(kTimeout, kTimeout)) keys.push_back(*k);
  return keys;
}

std::string X(uint8_t scan) {
  return key::Extended(scan);
}

TEST(KeyDecoder, EverySequenceOfTheTableBecomesItsPcKey) {
  for (const KeySequence& k : kKeySequences) {
    const std::string bytes(k.bytes);
    EXPECT_EQ(Decode(bytes), std::vector<std::string>{X(k.scan)})
        << "bytes after ESC: " << bytes.substr(1);
  }
  // Alt with an upper-case letter is the same key as with the lower case.
  for (char c = 'A'; c <= 'Z'; ++c)
    EXPECT_EQ(Decode(std::string("\x1B") + c), std::vector<std::string>{X(key::AltScan(c))}) << c;
}

TEST(KeyDecoder, TerminalSequencesBecomePcKeys) {
  // Keys as the terminals send them, in the table's forms and with modifier parameters.
  struct Case {
    const char* bytes;
    std::string key;
  } cases[] = {
      {"\x1BOP", X(key::kF1)},
      {"\x1B[11~", X(key::kF1)},
      {"\x1B[[A", X(key::kF1)},
      {"\x1B[[E", X(key::kF5)},
      {"\x1B[19~", X(key::kF8)},
      {"\x1B[21~", X(key::kF10)},
      {"\x1B[A", X(key::kUp)},
      {"\x1BOH", X(key::kHome)},
      {"\x1B[6~", X(key::kPgDn)},
      {"\x1B[1;5C", X(0x74)},
      {"\x1B[1;5D", X(0x73)},
      {"\x1B[5;5C", X(0x74)},
      {"\x1B[1;5A", X(key::kUp)},
      {"\x1B[1;2A", X(key::kUp)},
      {"\x1B[1;3C", X(key::kRight)},
      {"\x1B[19;2~", X(key::kF8)},
      {"\x1B[019~", X(key::kF8)},
      {"\x1B[1;2P", X(key::kF1)},
      {"\x1BO1;2P", X(key::kF1)},
      {"\x1Bx", X(0x2D)},
      {"\x1Bn", X(0x31)},
      {"\x1BX", X(0x2D)},
      {"\x1Bq", X(0x10)},
      {"\x1Bm", X(0x32)},
      {"\x1Bz", X(0x2C)},
      {"\x1B", "\x1B"},
      {"\r", "\r"},
      {"\n", "\r"},
      {"\x7F", "\b"},
      {"\b", "\b"},
      {"a", "a"},
      {"\x03", "\x03"},
      {"\x80", "\x80"},
      {"\xFF", "\xFF"},
      {"\x1BO", X(0x18)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.bytes), std::vector<std::string>{c.key})
        << "bytes after ESC: " << (c.bytes[0] == 27 ? c.bytes + 1 : c.bytes);
  }
}

TEST(KeyDecoder, AltScanCoversEveryLetter) {
  const std::string order = "QWERTYUIOPASDFGHJKLZXCVBNM";
  const uint8_t scans[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,
                           0x19, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
                           0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(key::AltScan(order[i]), scans[i]) << order[i];
    EXPECT_EQ(key::AltScan(static_cast<char>(order[i] + 32)), scans[i]) << order[i];
  }
  EXPECT_EQ(key::AltScan('1'), 0);
  EXPECT_EQ(key::AltScan('@'), 0);
  EXPECT_EQ(key::Extended(0x44), std::string("\0\x44", 2));
}

TEST(KeyDecoder, KeysInARowAndUnknownSequencesDropped) {
  EXPECT_EQ(Decode("a\x1B[Ab\x1B[1;5C\r"),
            (std::vector<std::string>{"a", X(key::kUp), "b", X(0x74), "\r"}));
  // Keys the PC lacks, mouse and focus reports: dropped whole, what follows is kept.
  EXPECT_EQ(Decode("\x1B[24~x\x1B[<0;10;5Mx\x1B[Ix\x1BOxx\x1B[99~x\x1B[[Zx"),
            (std::vector<std::string>{"x", "x", "x", "x", "x", "x"}));
  // Two Escs: the first is a key; the second starts a sequence.
  EXPECT_EQ(Decode("\x1B\x1B[B"), (std::vector<std::string>{"\x1B", X(key::kDown)}));
  // Esc then Enter at once: both keys.
  EXPECT_EQ(Decode("\x1B\r"), (std::vector<std::string>{"\x1B", "\r"}));
  // A control inside a sequence ends it; the control is a key.
  EXPECT_EQ(Decode("\x1B[1\r"), (std::vector<std::string>{"\r"}));
  // NUL (Ctrl-@) is reported as the PC does, never as a bare NUL.
  EXPECT_EQ(Decode(std::string(1, '\0')), (std::vector<std::string>{X(0x03)}));
}

TEST(KeyDecoder, SequencesSplitAcrossFeeds) {
  const std::string seqs[] = {"\x1B[19~", "\x1BOP", "\x1B[1;5D", "\x1B[[C"};
  const uint8_t want[] = {key::kF8, key::kF1, key::kCtrlLeft, key::kF3};
  for (int s = 0; s < 4; ++s) {
    for (size_t cut = 1; cut < seqs[s].size(); ++cut) {
      KeyDecoder d;
      for (size_t i = 0; i < cut; ++i) d.Feed(static_cast<uint8_t>(seqs[s][i]), 1000);
      EXPECT_FALSE(d.Next(1000 + 10'000, kTimeout)) << s << " cut " << cut;
      EXPECT_TRUE(d.Pending());
      for (size_t i = cut; i < seqs[s].size(); ++i)
        d.Feed(static_cast<uint8_t>(seqs[s][i]), 1000 + 20'000);
      EXPECT_EQ(d.Next(1000 + 20'000, kTimeout), X(want[s])) << s << " cut " << cut;
      EXPECT_FALSE(d.Pending());
    }
  }
}

TEST(KeyDecoder, LoneEscAfterTheTimeout) {
  KeyDecoder d;
  d.Feed(0x1B, 1'000'000);
  EXPECT_FALSE(d.Next(1'000'000 + 49'999, 50'000));
  EXPECT_FALSE(d.Next(1'000'000 + 49'000, 50'000));
  EXPECT_EQ(d.Next(1'000'000 + 50'000, 50'000), "\x1B");
  EXPECT_FALSE(d.Pending());
  EXPECT_FALSE(d.Next(1'000'000 + 90'000, 50'000));

  // A letter within the time-out is Alt plus the letter; after it, Esc and the letter.
  KeyDecoder alt;
  alt.Feed(0x1B, 0);
  EXPECT_FALSE(alt.Next(49'000, 50'000));
  alt.Feed('x', 49'000);
  EXPECT_EQ(alt.Next(49'000, 50'000), X(0x2D));
  KeyDecoder late;
  late.Feed(0x1B, 0);
  EXPECT_EQ(late.Next(50'000, 50'000), "\x1B");
  late.Feed('x', 50'000);
  EXPECT_EQ(late.Next(50'000, 50'000), "x");

  // An unfinished sequence that times out is dropped, not shown as keys.
  KeyDecoder cut;
  for (char c : std::string("\x1B[1;")) cut.Feed(static_cast<uint8_t>(c), 0);
  EXPECT_FALSE(cut.Next(50'000, 50'000));
  EXPECT_FALSE(cut.Pending());
}

TEST(KeyDecoder, GarbageIsBounded) {
  // An endless parameter string is cut off and skipped to its final byte; the keys after
  // it come through, and nothing of it is typed.
  std::string garbage = "\x1B[" + std::string(100'000, '9') + "~a\x1B[B";
  EXPECT_EQ(Decode(garbage), (std::vector<std::string>{"a", X(key::kDown)}));
  std::string semis = "\x1B[" + std::string(5'000, ';') + "\r";
  EXPECT_EQ(Decode(semis), std::vector<std::string>{"\r"});
  // Random bytes never leave more than a sequence's worth pending.
  KeyDecoder d;
  uint32_t x = 12345;
  for (int i = 0; i < 200'000; ++i) {
    x = x * 1103515245 + 12345;
    d.Feed(static_cast<uint8_t>(x >> 16), i);
    while (auto k = d.Next(i, kTimeout)) {
      ASSERT_FALSE(k->empty());
      ASSERT_LE(k->size(), 2u);
      if (k->size() == 2) {
        ASSERT_EQ((*k)[0], '\0');
      }
    }
  }
}

// The keyboard on a pseudo-terminal: bytes written to the other side come out as keys.
TEST(TerminalKeyboard, ReadsAndDecodesWhatIsWaiting) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  struct termios t {};
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);

  FakeClock clock;
  TerminalKeyboard kb(slave, clock);
  EXPECT_EQ(kb.PollFd(), slave);
  EXPECT_EQ(kb.ReadKey(), std::nullopt);
  ASSERT_EQ(write(master, "k\x1B[19~\x7F", 7), 7);
  std::vector<int> fds{slave};
  ASSERT_TRUE(RealClock().WaitReadable(fds, 1000));
  EXPECT_EQ(kb.ReadKey(), "k");
  EXPECT_EQ(kb.ReadKey(), X(key::kF8));
  EXPECT_EQ(kb.ReadKey(), "\b");
  EXPECT_EQ(kb.ReadKey(), std::nullopt);

  // A lone Esc is a key within the one read that waits out the time-out.
  ASSERT_EQ(write(master, "\x1B", 1), 1);
  ASSERT_TRUE(RealClock().WaitReadable(fds, 1000));
  int64_t before = clock.MonotonicMicros();
  EXPECT_EQ(kb.ReadKey(), "\x1B");
  EXPECT_GE(clock.MonotonicMicros() - before, 50'000);
  close(slave);
  close(master);
}

}  // namespace
}  // namespace hk
