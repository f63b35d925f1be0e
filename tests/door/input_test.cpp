#include "door/input.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "door_fixture.hpp"

namespace hk::test {
namespace {

using Input = DoorFixture;

struct EndingCase {
  const char* name;
  std::string remote;  // bytes from the caller, all at once
  int16_t maxLen;
  std::string text;  // what the input returns
  std::string sent;  // the caller's bytes, exactly
};

TEST_F(Input, ANulFromTheCallerDoesNotHoldBackWhatFollows) {
  std::string text;
  DoorRig f;
  f.Plain();
  f.t.line.Deliver(std::string("x\0;\r", 4));
  text = GetInput(f.d, {.fg = kLightGreen});
  EXPECT_EQ(text, "x;");
  EXPECT_EQ(f.t.clock.WaitedMicros(), 0) << "the bytes after the NUL were waiting already";
}

TEST_F(Input, EndingsEchoAndBackspace) {
  std::string text;
  const EndingCase cases[] = {
      {"one key", "ab", 1, "a", "a\r\n"},
      {"enter alone", "\r", 1, "", "\r\n"},
      {"backspace on empty is ignored", "\bx", 1, "x", "x\r\n"},
      {"backspace sends BS blank BS", "ab\bc\r", 0, "ac", "ab\b \bc\r\n"},
      {"DEL is a backspace: 12, DEL, DEL, 5",
       "12\x7F\x7F"
       "5\r",
       0, "5", "12\b \b\b \b5\r\n"},
      {"DEL on empty is ignored", "\x7Fx", 1, "x", "x\r\n"},
      {"bytes 128-255 never taken", "\x80\xFFz\r", 0, "z", "z\r\n"},
      {"other control characters ignored", "\x01\x1B\tq\r", 0, "q", "q\r\n"},
      {"length reached", "abcdef", 3, "abc", "abc\r\n"},
      {"mark-up echoed literally", "^a^\r", 0, "^a^", "^a^\r\n"},
  };
  for (const EndingCase& c : cases) {
    SCOPED_TRACE(c.name);
    DoorRig f;
    f.Plain();
    f.t.line.Deliver(c.remote);
    text = GetInput(f.d, {.maxLen = c.maxLen, .fg = kLightGreen});
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(f.t.line.Sent(), c.sent);
  }
}

struct LateAnswerCase {
  const char* name;
  std::vector<std::pair<std::string, double>> arrivals;  // bytes, seconds from the start
  int16_t maxLen;
  bool utf8;  // the caller's terminal takes UTF-8
  std::string text;
};

// A terminal's answer to the start-up's cursor-position questions that comes after the
// door stopped waiting is no key: at the menu's one-key input a late ESC [2;2R would
// otherwise pick the instructions. Other keys, and answers that are no whole report,
// are keys as ever.
TEST_F(Input, LateTerminalAnswersAreNoKeys) {
  std::string text;
  const LateAnswerCase cases[] = {
      {"the ANSI probe's answer at a one-key input", {{"\x1B[2;2R", 0}, {"4", 1}}, 1, false, "4"},
      {"the same from a UTF-8 terminal", {{"\x1B[2;2R", 0}, {"4", 1}}, 1, true, "4"},
      {"the path probe's two answers", {{"\x1B[5;7R\x1B[2;2R", 0}, {"4", 1}}, 1, true, "4"},
      {"an answer in the middle of a line", {{"12\x1B[1;1R5\r", 0}}, 0, false, "125"},
      {"an arrow key is keys as ever", {{"\x1B[A\r", 0}}, 0, false, "[A"},
      {"the rest of an answer after the hold", {{"\x1B[2;", 0}, {"2R\r", 0.06}}, 0, false, "[2;2R"},
      {"a UTF-8 character releases the hold", {{"\x1B[2\xC3\xA9x\r", 0}}, 0, true, "[2x"},
  };
  for (const LateAnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    DoorRig f;
    f.Plain();
    f.d.term.encoding = c.utf8 ? CallerEncoding::Utf8 : CallerEncoding::Cp437;
    for (const auto& [bytes, at] : c.arrivals) f.t.line.Deliver(bytes, at);
    text = GetInput(f.d, {.maxLen = c.maxLen, .fg = kLightGreen});
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(Input, HeldCharactersBecomeKeysWhenTheHoldEnds) {
  std::string text;
  // The wait wakes for the end of the hold, not a second later.
  Plain();
  t.line.Deliver("\x1B[2");
  text = GetInput(d, {.maxLen = 1, .fg = kLightGreen});
  EXPECT_EQ(text, "[");
  EXPECT_EQ(t.clock.WaitedMicros(), CursorReportHold::kHoldMicros);
  // The rest of what was held is the next input's.
  text = GetInput(d, {.maxLen = 1, .fg = kLightGreen});
  EXPECT_EQ(text, "2");
  EXPECT_EQ(t.line.Sent(), "[\r\n2\r\n");
}

TEST_F(Input, LocalKeyWinsOverTheCallersCharacterOfThePass) {
  std::string text;
  Plain();
  t.line.Deliver("r", 1);
  t.keyboard.Press("l", 1);
  t.keyboard.Press("\r", 2);
  text = GetInput(d, {.fg = kLightGreen});
  EXPECT_EQ(text, "l");
  EXPECT_EQ(t.line.Sent(), "l\r\n");
}

TEST_F(Input, AWithheldLineEndIsGivenUpByAnEndingThatWouldEmitOne) {
  Plain();
  PendingInput pending{.lineEndWithheld = true};
  t.line.Deliver("y");
  GetInput(d, {.maxLen = 1, .fg = kLightGreen}, pending);
  EXPECT_EQ(t.line.Sent(), "y");
  EXPECT_FALSE(pending.lineEndWithheld);

  // A time-out leaves the withheld line end for the next input.
  pending.lineEndWithheld = true;
  EXPECT_EQ(GetInput(d, {.maxLen = 1, .timeOut = 10, .fg = kLightGreen}, pending), "-1");
  EXPECT_TRUE(pending.lineEndWithheld);
}

TEST_F(Input, CallTimeoutCountsFromEntryAndIgnoresKeys) {
  std::string text;
  for (int32_t timeOut : {60, -60}) {
    SCOPED_TRACE(timeOut);
    DoorRig f;
    f.t.line.Deliver("a", 10);
    const int32_t start = f.Now();
    text = GetInput(f.d, {.timeOut = timeOut, .fg = kLightGreen});
    EXPECT_EQ(text, "-1");
    EXPECT_EQ(f.Now() - start, 61);
  }
}

TEST_F(Input, CallTimeoutStillFiresAcrossMidnight) {
  std::string text;
  SetClock(23, 59, 30);
  text = GetInput(d, {.timeOut = 60, .fg = kLightGreen});
  EXPECT_EQ(text, "-1");
  EXPECT_EQ(Now(), 31);  // 00:00:31, 61 seconds after entry
}

TEST_F(Input, LineKeepsAtMost255Characters) {
  std::string text;
  Plain();
  t.line.Deliver(std::string(300, 'x') + "\by\r");
  text = GetInput(d, {.fg = kLightGreen});
  EXPECT_EQ(text, std::string(254, 'x') + "y");
  EXPECT_EQ(t.line.Sent(), std::string(255, 'x') + "\b \by\r\n");
}

TEST_F(Input, LongerMaxLenIsBoundedToo) {
  std::string text;
  Plain();
  t.line.Deliver(std::string(300, 'x'));
  t.line.Deliver("\r", 5);
  text = GetInput(d, {.maxLen = 400, .fg = kLightGreen});
  EXPECT_EQ(text.size(), 255u);
}

TEST_F(Input, WordWrapAtColumn80MovesTheLastWordDown) {
  std::string text;
  Plain();
  d.term.CursorColumn = 70;
  t.line.Deliver("abc defghijklm");
  text = GetInput(d, {.fg = kLightGreen});
  EXPECT_EQ(text, "abc defghi");
  EXPECT_EQ(t.line.Sent(), "abc defghi      \r\ndefghi");
  EXPECT_EQ(d.term.CursorColumn, 7);
  // The rest of the caller's typing waits for the next input.
  EXPECT_EQ(t.line.ComReadChar(), 'j');
}

TEST_F(Input, CursorKeysAreWordsOnlyWhenWanted) {
  std::string text;
  Plain();
  d.cursorKeysWanted = true;
  t.line.Deliver("H");
  text = GetInput(d, {.fg = kLightGreen});
  EXPECT_EQ(text, "UP");

  d.cursorKeysWanted = false;
  t.line.Deliver("H");
  text = GetInput(d, {.maxLen = 1, .fg = kLightGreen});
  EXPECT_EQ(text, "H");
}

TEST_F(Input, BackspaceWithTheLocalDisplayOffLeavesTheTrackedCursor) {
  std::string text;
  Plain();
  s.LocalDisplayOn = false;
  d.term.CursorColumn = 5;
  t.line.Deliver("ab\b\r");
  text = GetInput(d, {.fg = kLightGreen});
  EXPECT_EQ(text, "a");
  EXPECT_EQ(t.line.Sent(), "ab\b \b\r\n");
}

TEST_F(Input, LocalBackspaceErasesTheLocalCell) {
  std::string text;
  // BS, and a DEL among the local keys (a watcher's) as the caller's DEL.
  for (const char* backspace : {"\b", "\x7F"}) {
    SCOPED_TRACE(static_cast<int>(backspace[0]));
    DoorRig f;
    f.d.term.CursorRow = 5;
    f.d.term.CursorColumn = 1;
    f.t.keyboard.Press("a");
    f.t.keyboard.Press("b");
    f.t.keyboard.Press(backspace);
    f.t.keyboard.Press("\r");
    text = GetInput(f.d, {.fg = kLightGreen});
    EXPECT_EQ(text, "a");
    EXPECT_EQ(f.t.console.At(5, 1).ch, 'a');
    EXPECT_EQ(f.t.console.At(5, 2).ch, ' ');
  }
}

// The carrier goes at second 3 and must be noticed within about a second, so by second 4 after the
// clock's start at noon.
TEST_F(Input, CarrierLossEndsTheInput) {
  s.DropFileKind = kChainTxt;
  t.line.DropCarrier(3);
  EXPECT_EQ(ExpectProgramEnd(d, [&] { GetInput(d, {.fg = kLightGreen}); }), 0);
  EXPECT_NE(t.console.RowText(10).find("Carrier lost ... Loading Test BBS"), std::string::npos);
  EXPECT_FALSE(t.line.IsOpen());
  EXPECT_LE(Now() - 12 * 3600, 4);
}

// The lower bound shows that held output is not left waiting, the upper one that the wait does not
// spin.
TEST_F(Input, IdleInputWakesAboutOnceASecond) {
  const int before = t.line.Flushes();
  GetInput(d, {.timeOut = 10, .fg = kLightGreen});
  // One wait per second of the time-out, each handing held output on first.
  EXPECT_GE(t.line.Flushes() - before, 10);
  EXPECT_LE(t.line.Flushes() - before, 12);
}

TEST(KeyCode, PlainExtendedAndEmpty) {
  EXPECT_EQ(KeyCode("A"), 65);
  EXPECT_EQ(KeyCode(std::string("\0H", 2)), 0x4800);
  EXPECT_EQ(KeyCode(std::string("\0D", 2)), 0x4400);
  EXPECT_EQ(KeyCode("\xC8"), 200);
  EXPECT_EQ(KeyCode(""), 0);
}

}  // namespace
}  // namespace hk::test
