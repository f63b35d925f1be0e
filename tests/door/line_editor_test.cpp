#include "door/line_editor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace hk::test {
namespace {

// Bytes from the caller's line that arrive at one time.
struct Arrival {
  std::string bytes;
  int64_t atMicros = 0;
};
// A local key pressed at a time.
struct Press {
  std::string key;
  int64_t atMicros = 0;
};

// Runs an editor as the input runs it, without the door: every pass reads one caller
// character that has arrived (unless the hold has one due) and one local key that has
// been pressed; when nothing is waiting, the time moves on to the next arrival or the end
// of the hold. The echo a plain terminal would show is written down as it goes: the
// characters themselves, <BS> for an erase, <wrap COLUMN TAIL> and <end> for the endings;
// the column told to the editor is the one such a terminal's cursor would stand in.
struct Edited {
  std::string echo;
  std::string text;
};
Edited Edit(const LineEditor::Rules& rules, int16_t column, std::vector<Arrival> arrivals,
            std::vector<Press> presses = {}) {
  CursorReportHold hold;
  LineEditor editor(rules, hold);
  std::vector<std::pair<uint8_t, int64_t>> line;
  for (const Arrival& a : arrivals)
    for (char c : a.bytes) line.emplace_back(static_cast<uint8_t>(c), a.atMicros);
  size_t nextByte = 0;
  size_t nextPress = 0;
  int64_t now = 0;
  Edited run;
  for (int passes = 0; passes < 10'000; ++passes) {
    LineEditor::Keys keys{.nowMicros = now};
    const bool byteWaiting = nextByte < line.size() && line[nextByte].second <= now;
    if (!editor.CallerKeyDue(now) && byteWaiting) keys.fromLine = line[nextByte++].first;
    if (nextPress < presses.size() && presses[nextPress].atMicros <= now)
      keys.local = presses[nextPress++].key;
    const LineEditor::Step step = editor.Push(keys);
    LineEditor::End end = step.end;
    if (step.echo == LineEditor::Echo::kErase) {
      run.echo += "<BS>";
      column = static_cast<int16_t>(std::max(1, column - 1));
    }
    if (step.echo == LineEditor::Echo::kCharacter) {
      run.echo += step.echoed;
      column = static_cast<int16_t>(std::min(80, column + 1));
      const LineEditor::Step after = editor.Echoed(column);
      if (after.end == LineEditor::End::kWrapped) {
        run.echo +=
            "<wrap " + std::to_string(after.tailColumn) + " " + std::string(after.tail) + ">";
        run.text = editor.Text();
        return run;
      }
      end = after.end;
    }
    if (end == LineEditor::End::kLine) {
      run.echo += "<end>";
      run.text = editor.Text();
      return run;
    }
    const bool moreNow = editor.CallerKeyDue(now) ||
                         (nextByte < line.size() && line[nextByte].second <= now) ||
                         (nextPress < presses.size() && presses[nextPress].atMicros <= now);
    if (!moreNow) {
      // The wait: to the next arrival, press or end of the hold, whichever comes first.
      int64_t wake = -1;
      auto sooner = [&](int64_t at) {
        if (at >= 0 && (wake < 0 || at < wake)) wake = at;
      };
      if (nextByte < line.size()) sooner(line[nextByte].second);
      if (nextPress < presses.size()) sooner(presses[nextPress].atMicros);
      sooner(hold.ReleaseAt());
      if (wake < 0) break;  // nothing more will come
      now = std::max(now, wake);
    }
  }
  run.echo += "<waiting>";
  run.text = editor.Text();
  return run;
}

struct EditCase {
  const char* name;
  LineEditor::Rules rules;
  int16_t column;  // where the cursor stands at the start
  std::vector<Arrival> caller;
  std::vector<Press> local;
  std::string echo;
  std::string text;
};

constexpr int64_t kHold = CursorReportHold::kHoldMicros;

TEST(LineEditor, KeysInEchoAndEndingsOut) {
  const std::string full(255, 'x');
  const EditCase cases[] = {
      {"a line ends with Enter, the CR not kept", {}, 1, {{"ab\r"}}, {}, "ab<end>", "ab"},
      {"one key", {.maxLen = 1}, 1, {{"ab"}}, {}, "a<end>", "a"},
      {"Enter alone", {.maxLen = 1}, 1, {{"\r"}}, {}, "<end>", ""},
      {"backspace on an empty line does nothing", {.maxLen = 1}, 1, {{"\bx"}}, {}, "x<end>", "x"},
      {"backspace erases", {}, 1, {{"ab\bc\r"}}, {}, "ab<BS>c<end>", "ac"},
      {"the caller's DEL is a backspace",
       {},
       1,
       {{"12\x7F\x7F"
         "5\r"}},
       {},
       "12<BS><BS>5<end>",
       "5"},
      {"a local DEL is a backspace too",
       {},
       1,
       {},
       {{"a"}, {"\x7F"}, {"b"}, {"\r"}},
       "a<BS>b<end>",
       "b"},
      {"bytes 128-255 and control characters are no keys",
       {},
       1,
       {{"\x80\xFF\x01\t\x1B\x7Fq\r"}},
       {},
       "q<end>",
       "q"},
      {"the length bound ends the input", {.maxLen = 3}, 1, {{"abcdef"}}, {}, "abc<end>", "abc"},
      {"at 255 characters further ones wait for Enter or a backspace",
       {.maxLen = 400},
       1,
       {{full + "zz\by\r"}},
       {},
       full + "<BS>y<end>",
       full.substr(1) + "y"},
      {"the caller's H is UP when cursor words are wanted",
       {.cursorWords = true},
       1,
       {{"aH"}},
       {},
       "a<end>",
       "UP"},
      {"P, K and M are the other words", {.cursorWords = true}, 1, {{"PKM"}}, {}, "<end>", "DOWN"},
      {"H is a character otherwise", {.maxLen = 1}, 1, {{"H"}}, {}, "H<end>", "H"},
      {"the local character wins over the caller's of the same pass",
       {},
       1,
       {{"r"}},
       {{"l"}, {"\r"}},
       "l<end>",
       "l"},
      {"a backspace on empty and Enter in one pass: Enter", {}, 1, {{"\b"}}, {{"\r"}}, "<end>", ""},
      {"a local extended key is no character",
       {},
       1,
       {{"a\r"}},
       {{std::string("\0;", 2)}},
       "a<end>",
       "a"},
      {"column 80 reached: the last word moves to the next line",
       {},
       70,
       {{"abc defghijklm"}},
       {},
       "abc defghi<wrap 74 defghi>",
       "abc defghi"},
      {"a blank as the last character leaves an empty tail",
       {},
       76,
       {{"abc d"}},
       {},
       "abc <wrap 80 >",
       "abc "},
      {"no blank: nothing wraps", {}, 77, {{"abcdef\r"}}, {}, "abcdef<end>", "abcdef"},
      {"the wrap comes before the length bound",
       {.maxLen = 3},
       77,
       {{"a b"}},
       {},
       "a b<wrap 79 b>",
       "a b"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Edited run = Edit(c.rules, c.column, c.caller, c.local);
    EXPECT_EQ(run.echo, c.echo);
    EXPECT_EQ(run.text, c.text);
  }
}

// A terminal's late answer to a cursor-position question, ESC [ row ; column R, is no key;
// what only begins like one becomes keys when it stops fitting or when its hold ends.
TEST(LineEditor, LateCursorReportsAreDroppedWhole) {
  const EditCase cases[] = {
      {"a whole report before a key", {.maxLen = 1}, 1, {{"\x1B[2;2R4"}}, {}, "4<end>", "4"},
      {"two reports in a line", {}, 1, {{"1\x1B[5;7R2\x1B[24;80R3\r"}}, {}, "123<end>", "123"},
      {"an arrow key is keys as ever", {}, 1, {{"\x1B[A\r"}}, {}, "[A<end>", "[A"},
      {"what is held comes out when the hold ends",
       {},
       1,
       {{"\x1B[2;"}, {"2R\r", kHold}},
       {},
       "[2;2R<end>",
       "[2;2R"},
      {"the rest of a report inside the hold is still dropped",
       {},
       1,
       {{"\x1B[2;"}, {"2R\r", kHold - 1}},
       {},
       "<end>",
       ""},
      {"held keys wait for the hold's end", {.maxLen = 1}, 1, {{"\x1B[2"}}, {}, "[<end>", "["},
      {"too many digits are no report",
       {},
       1,
       {{"\x1B[123456;1R\r"}},
       {},
       "[123456;1R<end>",
       "[123456;1R"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Edited run = Edit(c.rules, c.column, c.caller, c.local);
    EXPECT_EQ(run.echo, c.echo);
    EXPECT_EQ(run.text, c.text);
  }
}

// The keyboard time-out counts from the last key the input takes: the caller's
// characters, Enter and backspace (also on an empty line), and any key of the sysop.
TEST(LineEditor, WhichKeysCountAsActivity) {
  struct Case {
    uint8_t fromLine;
    std::string local;
    bool activity;
  } cases[] = {
      {0, "", false},
      {'a', "", true},
      {'\r', "", true},
      {'\b', "", true},
      {0x7F, "", true},
      {0x01, "", false},
      {0x80, "", false},
      {0xFF, "", false},
      {0, "a", true},
      {0, "\x1B", true},
      {0, std::string("\0D", 2), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "caller " << int{c.fromLine} << " local " << c.local.size());
    CursorReportHold hold;
    LineEditor editor({}, hold);
    EXPECT_EQ(editor.Push({.fromLine = c.fromLine, .local = c.local}).activity, c.activity);
  }
}

// The pass reports the keys it took as the input's key codes need them.
TEST(LineEditor, ThePassNamesItsKeys) {
  CursorReportHold hold;
  LineEditor editor({}, hold);
  LineEditor::Step step = editor.Push({.fromLine = 0x7F, .local = "\x7F"});
  EXPECT_EQ(step.callerKey, "\b");
  EXPECT_EQ(step.localKey, "\b");
  step = editor.Push({.fromLine = 0x01});
  EXPECT_EQ(step.callerKey, "\x01") << "a control character is still the caller's key";
  // An ESC is held: no key yet.
  step = editor.Push({.fromLine = 0x1B});
  EXPECT_EQ(step.callerKey, "");
  EXPECT_FALSE(editor.CallerKeyDue(kHold - 1));
  EXPECT_TRUE(editor.CallerKeyDue(kHold));
  EXPECT_EQ(editor.Push({.nowMicros = kHold}).callerKey, "\x1B");
}

// A chat takes the screen inside an input: the editor forgets its text and goes on.
TEST(LineEditor, ClearForgetsTheTextAndTheEditorGoesOn) {
  CursorReportHold hold;
  LineEditor editor({.maxLen = 2}, hold);
  editor.Push({.fromLine = 'q'});
  EXPECT_EQ(editor.Echoed(2).end, LineEditor::End::kNone);
  editor.Clear();
  EXPECT_EQ(editor.Text(), "");
  EXPECT_EQ(editor.Push({.fromLine = '\b'}).echo, LineEditor::Echo::kNone);
  editor.Push({.fromLine = 'z'});
  EXPECT_EQ(editor.Echoed(2).end, LineEditor::End::kNone);
  editor.Push({.fromLine = 'z'});
  EXPECT_EQ(editor.Echoed(3).end, LineEditor::End::kLine);
  EXPECT_EQ(editor.Text(), "zz");
}

}  // namespace
}  // namespace hk::test
