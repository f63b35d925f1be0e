/*
 * Runs DetectUtf8Path against a simulated line and clock, to pin down how the door learns whether
 * the caller's path shows UTF-8. The test line delivers scripted cursor reports at set times. Each
 * test then looks at the encoding chosen, the bytes sent, the time spent waiting or the bytes left
 * unread. Other tests cover the cases where no probe may go out, and a carrier lost in the middle
 * of one.
 */
#include "door/utf8_path.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "door_fixture.hpp"

namespace hk::test {
namespace {

// Asks for the cursor position, moves to row 2, column 1, prints the two bytes of one UTF-8
// character and asks again. A UTF-8 terminal draws one cell and reports column 2; one that takes
// each byte as a character reports column 3.
const std::string kRequest = "\x1B[6n\x1B[2;1H\xC2\xA2\x1B[6n";

struct ReplyCase {
  const char* name;
  std::vector<std::pair<std::string, double>> arrivals;  // bytes, seconds from the request
  bool utf8;
  // Blanks the two cells the probe may have drawn on, then puts the cursor back where the first
  // report said it was, or at the top left if no report came in time.
  std::string cleanup;     // sent after the request
  bool early;              // the wait ends well before the ANSI probe's 2 seconds
  std::string left = "k";  // on the line afterwards: the bytes after the wait
};

TEST(Utf8Path, TheProbesReplyDecidesAndTheWaitEndsWithIt) {
  // A second report from the wrong row still ends the wait, but counts as not UTF-8. The x typed
  // between the pieces of a reply is dropped, so only k is left.
  const ReplyCase cases[] = {
      {"UTF-8 terminal: one column",
       {{"\x1B[5;7R\x1B[2;2R", 0.05}},
       true,
       "\x1B[2;1H  \x1B[5;7H",
       true},
      {"CP437 terminal or a converting BBS: two columns",
       {{"\x1B[5;7R\x1B[2;3R", 0.05}},
       false,
       "\x1B[2;1H  \x1B[5;7H",
       true},
      {"split across reads, a key typed between",
       {{"\x1B[5;", 0.05}, {"7Rx\x1B[2", 0.15}, {";2R", 0.25}},
       true,
       "\x1B[2;1H  \x1B[5;7H",
       true},
      {"one column, but in another row",
       {{"\x1B[5;7R\x1B[3;2R", 0.05}},
       false,
       "\x1B[2;1H  \x1B[5;7H",
       true},
      {"the first report only", {{"\x1B[5;7R", 0.05}}, false, "\x1B[2;1H  \x1B[5;7H", false},
      {"a reply after the wait",
       {{"\x1B[5;7R\x1B[2;2R", 2.5}},
       false,
       "\x1B[2;1H  \x1B[H",
       false,
       "\x1B[5;7R\x1B[2;2Rk"},
      {"no reply", {}, false, "\x1B[2;1H  \x1B[H", false},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    DoorRig f;
    for (const auto& [bytes, at] : c.arrivals) f.t.line.Deliver(bytes, at);
    f.t.line.Deliver("k", 3);  // the caller's key after the wait
    DetectUtf8Path(f.d, true);
    EXPECT_EQ(f.d.term.encoding == CallerEncoding::Utf8, c.utf8);
    EXPECT_EQ(f.t.line.Sent(), kRequest + c.cleanup);
    const int64_t waited = f.t.clock.MonotonicMicros();
    if (c.early) {
      EXPECT_LT(waited, 500000);
    } else {
      // Without both reports the wait runs its full length, about 1.978 seconds, so a reply at 2.5
      // seconds is too late and stays on the line.
      EXPECT_NEAR(static_cast<double>(waited), 1.978e6, 0.01e6);
    }
    // Moves the clock past second 3, so that the k and any late reply have arrived before the line
    // is emptied.
    f.t.clock.AdvanceSeconds(3);
    std::string left;
    while (f.t.line.ComCharWaiting()) left += static_cast<char>(f.t.line.ComReadChar().value());
    EXPECT_EQ(left, c.left);
  }
}

// Reading must stop at the R that ends the second report, or the caller's first keys would be
// lost.
TEST(Utf8Path, TheKeysAfterACompleteReplyStayTheCallers) {
  DoorRig f;
  f.t.line.Deliver(
      "\x1B[5;7R\x1B[2;2R"
      "12");
  DetectUtf8Path(f.d, true);
  EXPECT_EQ(f.d.term.encoding, CallerEncoding::Utf8);
  EXPECT_EQ(f.t.line.ComReadChar(), '1');
  EXPECT_EQ(f.t.line.ComReadChar(), '2');
}

struct NoProbeCase {
  const char* name;
  const char* commandLine;
  bool ansiAnswered;
  int16_t localMode;
  bool utf8;
};

TEST(Utf8Path, CommandLineWordsAnUnansweredAnsiProbeAndALocalRunSendNoProbe) {
  const NoProbeCase cases[] = {
      {"UTF8", "x.cfg UTF8", true, 0, true},
      {"UTF8 without an ANSI answer", "x.cfg UTF8", false, 0, true},
      {"CP437", "x.cfg CP437", true, 0, false},
      {"both words: CP437", "x.cfg UTF8 CP437", true, 0, false},
      {"the terminal did not answer the ANSI probe", "x.cfg", false, 0, false},
      {"local run", "x.cfg", false, 1, false},
  };
  for (const NoProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    DoorRig f;
    f.d.options = ParseCommandLine(c.commandLine);
    f.s.LocalMode = c.localMode;
    // A terminal that would say UTF-8 if it were asked.
    f.t.line.Deliver("\x1B[5;7R\x1B[2;2R");
    // The waiting reply would mean UTF-8 if read, so a plain x.cfg run that ends as CP437 shows it
    // was ignored.
    DetectUtf8Path(f.d, c.ansiAnswered);
    EXPECT_EQ(f.d.term.encoding == CallerEncoding::Utf8, c.utf8);
    EXPECT_EQ(f.t.line.Sent(), "");
    EXPECT_EQ(f.t.clock.MonotonicMicros(), 0);
    EXPECT_EQ(f.t.line.ComReadChar(), 0x1B) << "nothing was read";
  }
}

TEST(Utf8Path, ACarrierLostDuringTheProbeEndsTheDoor) {
  DoorRig f;
  // The carrier drops half a second in; the exception has to come before one second, not after the
  // full wait.
  f.t.line.DropCarrier(0.5);
  EXPECT_THROW(DetectUtf8Path(f.d, true), CarrierLoss);
  EXPECT_LT(f.t.clock.MonotonicMicros(), 1000000);
}

}  // namespace
}  // namespace hk::test
