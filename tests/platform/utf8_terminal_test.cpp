// The UTF-8 pieces against a terminal emulator that is not ours (pyte): the path probe's
// measurement and cleanup on a UTF-8 terminal, on a CP437 one and behind a BBS that
// converts CP437 itself, and the translated output cell for cell.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pyte_terminal.hpp"
#include "support/test_door.hpp"
#include "terminal/console.hpp"
#include "terminal/cp437.hpp"
#include "terminal/path_probe.hpp"
#include "terminal/utf8.hpp"

namespace hk {
namespace {

using Terminal = test::PyteScreen;
using Mode = test::PyteMode;

Terminal Play(const std::string& bytes, Mode mode) {
  return test::PlayOnPyte(bytes, mode);
}

// Something in the probe's cells, and the cursor elsewhere, before the probe.
const std::string kBefore = "\x1B[2;1HAB\x1B[10;30H";

struct ProbeRun {
  bool utf8;
  Terminal after;  // after the request and the cleanup
};

// The probe on a terminal: the request, its replies read, then the cleanup. `relay`
// stands for what lies between the door and the terminal.
template <typename Relay>
ProbeRun RunProbe(Mode mode, Relay relay) {
  const std::string request = relay(kBefore) + relay(PathProbeRequest());
  PathProbeReply reply;
  const Terminal answered = Play(request, mode);
  EXPECT_EQ(reply.Feed(answered.replies), answered.replies.size());
  EXPECT_TRUE(reply.Complete()) << testing::PrintToString(answered.replies);
  EXPECT_EQ(reply.Origin(), (CursorPosition{10, 30}));
  return {reply.Utf8(), Play(request + relay(PathProbeCleanup(reply.Origin())), mode)};
}

std::string AsIs(const std::string& bytes) {
  return bytes;
}

void ExpectCleanedUp(const Terminal& t) {
  EXPECT_EQ(t.cursor, (CursorPosition{10, 30}));
  EXPECT_EQ(t.At(2, 1), " ");
  EXPECT_EQ(t.At(2, 2), " ");
}

TEST(Utf8Terminal, ProbeFindsAUtf8Terminal) {
  const ProbeRun run = RunProbe(Mode::kUtf8, AsIs);
  EXPECT_TRUE(run.utf8);
  ExpectCleanedUp(run.after);
}

TEST(Utf8Terminal, ProbeFindsACp437Terminal) {
  const ProbeRun run = RunProbe(Mode::kLatin1, AsIs);
  EXPECT_FALSE(run.utf8);
  ExpectCleanedUp(run.after);
}

TEST(Utf8Terminal, ProbeBehindAConvertingBbsFindsCp437) {
  // The BBS turns the door's CP437 into UTF-8 on its own, escapes left alone.
  Utf8Encoder bbs;
  const ProbeRun run = RunProbe(Mode::kUtf8, [&bbs](const std::string& bytes) {
    std::string out;
    bbs.Encode(bytes, out);
    return out;
  });
  EXPECT_FALSE(run.utf8);
  ExpectCleanedUp(run.after);
}

TEST(Utf8Terminal, EveryTranslatedByteFillsOneCellWithItsGlyph) {
  std::vector<uint8_t> translated;
  for (int b = 1; b <= 0xFF; ++b) {
    if (b == 0x07 || b == 0x08 || b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D || b == 0x1B)
      continue;
    translated.push_back(static_cast<uint8_t>(b));
  }
  std::string cp437;
  for (size_t i = 0; i < translated.size(); ++i) {
    if (i % 40 == 0) cp437 += "\x1B[" + std::to_string(i / 40 + 1) + ";1H";
    cp437 += static_cast<char>(translated[i]);
  }
  Utf8Encoder e;
  std::string utf8;
  e.Encode(cp437, utf8);
  const Terminal t = Play(utf8, Mode::kUtf8);
  for (size_t i = 0; i < translated.size(); ++i) {
    EXPECT_EQ(t.At(static_cast<int>(i / 40 + 1), static_cast<int>(i % 40 + 1)),
              Cp437ToUtf8(translated[i]))
        << "byte 0x" << std::hex << int{translated[i]};
  }
  const size_t last = translated.size() - 1;
  EXPECT_EQ(t.cursor,
            (CursorPosition{static_cast<int>(last / 40 + 1), static_cast<int>(last % 40 + 2)}));
}

TEST(Utf8Terminal, BoardArtShowsAsOnTheCp437Screen) {
  const std::string art = test::ReadFile(SPLITJACK_SOURCE_DIR "/data/SJMAIN.ANS");
  ASSERT_FALSE(art.empty());
  Console cp437;
  cp437.SetWindow(1, 25);
  cp437.Write(art);
  Utf8Encoder e;
  std::string utf8;
  e.Encode(art, utf8);
  const Terminal t = Play(utf8, Mode::kUtf8);
  int suits = 0;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const uint8_t ch = cp437.At(r, c).ch;
      if (ch >= 0x03 && ch <= 0x06) ++suits;
      EXPECT_EQ(t.At(r, c), Cp437ToUtf8(ch)) << "row " << r << " column " << c;
    }
  }
  EXPECT_GT(suits, 0) << "the art has no suits to show";
}

}  // namespace
}  // namespace hk
