#include "platform/console_view.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

#include "fakes/fake_clock.hpp"
#include "platform/signals.hpp"
#include "terminal/cp437.hpp"

namespace hk {
namespace {

// A minimal terminal that understands exactly what RenderFrame may send, and fails the
// test on anything else: a line end, a write past column 80, an unknown sequence.
class TerminalModel {
 public:
  struct Glyph {
    char32_t cp = U' ';
    uint8_t attr = 0x07;
  };

  // Plays the bytes in order: an escape goes to Sequence, anything else is one UTF-8 glyph for the
  // cell under the cursor. The ASSERT macros only return from the function they stand in, so a
  // caller has to look at HasFatalFailure to stop early.
  void Apply(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      uint8_t b = static_cast<uint8_t>(bytes[i]);
      if (b == 0x1B) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[') << "at " << i;
        size_t j = i + 2;
        bool priv = j < bytes.size() && bytes[j] == '?';
        if (priv) ++j;
        size_t start = j;
        while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) ++j;
        ASSERT_LT(j, bytes.size());
        Sequence(priv, bytes.substr(start, j - start), bytes[j]);
        i = j + 1;
        continue;
      }
      ASSERT_GE(b, 0x20) << "control byte " << int(b) << " at " << i;
      char32_t cp;
      int len;
      if (b < 0x80) {
        cp = b, len = 1;
      } else if ((b & 0xE0) == 0xC0) {
        cp = b & 0x1F, len = 2;
      } else {
        ASSERT_EQ(b & 0xF0, 0xE0);
        cp = b & 0x0F, len = 3;
      }
      // Continuation bytes add six bits each: E2 99 A5 starts as 0x2, becomes 0x99 and ends as
      // 0x2665, the heart.
      for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<uint8_t>(bytes[i + k]) & 0x3F);
      i += len;
      ASSERT_TRUE(col_ >= 1 && col_ <= 80) << "write at a pending wrap, row " << row_;
      cells_[(row_ - 1) * 80 + (col_ - 1)] = Glyph{cp, Attr()};
      ++col_;  // column 81 stands for the pending wrap
    }
  }

  // Checks that the model shows `image` cell for cell, with its cursor.
  void ExpectShows(const ScreenImage& image) const {
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) {
        const Glyph& g = cells_[(r - 1) * 80 + (c - 1)];
        ASSERT_EQ(g.cp, Cp437ToUnicode(image.At(r, c).ch)) << r << "," << c;
        ASSERT_EQ(g.attr, image.At(r, c).attr) << r << "," << c;
      }
    EXPECT_EQ(row_, image.cursorRow);
    // A column of 81, the pending wrap, matches no place on the screen, so a frame whose last
    // glyph falls in column 80 has to set the cursor afterwards.
    EXPECT_EQ(col_, image.cursorCol);
    EXPECT_EQ(cursorVisible_, image.cursorVisible);
  }

 private:
  uint8_t Attr() const {
    // The PC attribute: blink in bit 7, background from bit 4, bright in bit 3, foreground in bits
    // 0 to 2.
    return static_cast<uint8_t>((blink_ ? 0x80 : 0) | (bg_ << 4) | (bright_ ? 0x08 : 0) | fg_);
  }

  void Sequence(bool priv, const std::string& params, char final) {
    std::vector<int> p;
    size_t pos = 0;
    // The <= lets an empty parameter string, or an empty last field, yield a 0, as in the short
    // reset ESC[m.
    while (pos <= params.size()) {
      size_t end = params.find(';', pos);
      if (end == std::string::npos) end = params.size();
      p.push_back(end > pos ? std::stoi(params.substr(pos, end - pos)) : 0);
      pos = end + 1;
    }
    // Maps ANSI colour order to the PC's, which swaps red with blue and yellow with cyan: 31 gives
    // 4 and 34 gives 1.
    static constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    if (priv) {
      ASSERT_EQ(p, std::vector<int>{25});
      ASSERT_TRUE(final == 'h' || final == 'l');
      cursorVisible_ = final == 'h';
    } else if (final == 'H') {
      ASSERT_EQ(p.size(), 2u);
      ASSERT_TRUE(p[0] >= 1 && p[0] <= 25 && p[1] >= 1 && p[1] <= 80);
      row_ = p[0];
      col_ = p[1];
    } else if (final == 'J') {
      ASSERT_EQ(p, std::vector<int>{2});
      // The clear fills with the colours in force and leaves the cursor where it is, so a frame
      // has to set both.
      for (Glyph& g : cells_) g = Glyph{U' ', Attr()};
    } else if (final == 'm') {
      for (int v : p) {
        if (v == 0) {
          fg_ = 7, bg_ = 0, bright_ = blink_ = false;
        } else if (v == 1) {
          bright_ = true;
        } else if (v == 5) {
          blink_ = true;
        } else if (v >= 30 && v <= 37) {
          // Codes 30 to 37 also switch bright off and 90 to 97 switch it on, so brightness comes
          // with the foreground code.
          fg_ = kAnsiToPc[v - 30], bright_ = false;
        } else if (v >= 90 && v <= 97) {
          fg_ = kAnsiToPc[v - 90], bright_ = true;
        } else if (v >= 40 && v <= 47) {
          bg_ = kAnsiToPc[v - 40];
        } else {
          FAIL() << "SGR " << v;
        }
      }
    } else {
      FAIL() << "sequence " << final;
    }
  }

  Glyph cells_[25 * 80];
  int row_ = 1;
  int col_ = 1;
  bool cursorVisible_ = true;
  uint8_t fg_ = 7, bg_ = 0;
  bool bright_ = false, blink_ = false;
};

// A screen with some of everything: suits, box lines, colours, blink, the last cell.
ScreenImage SampleImage() {
  Console c;
  c.Write("\x1B[1;33;44mSplit Jack \x03\x04\x05\x06\x1B[0m");
  c.Write("\x1B[5;1H\xC9\xCD\xCD\xBB\x1B[5;31mblink\x1B[0;7mrev");
  c.PutCell(25, 80, 0xDB, 0x4F);
  // Character 0 draws as a blank, but its attribute 0x70 still has to reach the terminal.
  c.PutCell(24, 1, 0x00, 0x70);
  c.SetCursor(12, 34);
  return c.Image();
}

TEST(RenderFrame, FullFrameDrawsEveryCellThroughTheCp437Table) {
  ScreenImage image = SampleImage();
  std::string out = RenderFrame(std::nullopt, image);
  // rfind with position 0 is a starts-with test: with nothing shown before, the frame resets the
  // colours and clears first.
  EXPECT_EQ(out.rfind("\x1B[0m\x1B[2J", 0), 0u);
  EXPECT_NE(out.find("\u2665\u2666\u2663\u2660"), std::string::npos);
  EXPECT_NE(out.find("\u2554\u2550\u2550\u2557"), std::string::npos);
  EXPECT_EQ(out.find('\n'), std::string::npos);
  EXPECT_EQ(out.find('\r'), std::string::npos);
  EXPECT_NE(out.find("\x1B[?25h"), std::string::npos);
  TerminalModel term;
  term.Apply(out);
  term.ExpectShows(image);
}

TEST(RenderFrame, AttributesBecomeSgr) {
  // Blink becomes 5 and bright picks the 90s: 0x8C is blink, background 0 and bright 4, hence
  // 0;5;91;40.
  struct Case {
    uint8_t attr;
    const char* sgr;
  } cases[] = {
      {0x07, "\x1B[0;37;40m"},   {0x0F, "\x1B[0;97;40m"},   {0x1E, "\x1B[0;93;44m"},
      {0x4F, "\x1B[0;97;41m"},   {0x06, "\x1B[0;33;40m"},   {0x03, "\x1B[0;36;40m"},
      {0x8C, "\x1B[0;5;91;40m"}, {0xCF, "\x1B[0;5;97;41m"}, {0x70, "\x1B[0;30;47m"},
      {0x25, "\x1B[0;35;42m"},
  };
  for (const auto& k : cases) {
    Console c;
    ScreenImage before = c.Image();
    c.PutCell(3, 3, 'x', k.attr);
    // The cursor is put back at 1,1 because writing the glyph left the terminal's at 3,4.
    EXPECT_EQ(RenderFrame(before, c.Image()), std::string("\x1B[3;3H") + k.sgr + "x" + "\x1B[1;1H")
        << int(k.attr);
  }
}

TEST(RenderFrame, ChangesRenderOnlyWhatChanged) {
  Console c;
  c.Write("hello");
  ScreenImage before = c.Image();
  EXPECT_EQ(RenderFrame(before, before), "");

  // One cell: a move there, its colour, the glyph, the cursor back.
  c.PutCell(10, 20, 0x03, 0x0C);
  // After "hello" the image's cursor is at column 6, so that is where the closing move goes.
  EXPECT_EQ(RenderFrame(before, c.Image()), "\x1B[10;20H\x1B[0;91;40m\u2665\x1B[1;6H");

  // Only the cursor.
  Console d;
  ScreenImage d0 = d.Image();
  d.SetCursor(7, 8);
  EXPECT_EQ(RenderFrame(d0, d.Image()), "\x1B[7;8H");
  ScreenImage d1 = d.Image();
  d.SetCursorVisible(false);
  EXPECT_EQ(RenderFrame(d1, d.Image()), "\x1B[?25l");

  // A run of cells in one attribute: one move, one SGR.
  Console e;
  ScreenImage e0 = e.Image();
  // The text leaves both cursors at 2,4, so no closing move is needed.
  e.Write("\x1B[2;1Habc");
  EXPECT_EQ(RenderFrame(e0, e.Image()), "\x1B[2;1H\x1B[0;37;40mabc");
}

TEST(RenderFrame, ShortGapsAreBridgedLongOnesMovedOver) {
  Console c;
  ScreenImage before = c.Image();
  c.PutCell(4, 1, 'a', 0x07);
  c.PutCell(4, 3, 'b', 0x07);   // one unchanged blank between: written through
  c.PutCell(4, 40, 'c', 0x07);  // far: reached by a move
  // Column 2 is sent as a blank to reach b without a move, and c needs no second SGR because its
  // attribute is the same.
  EXPECT_EQ(RenderFrame(before, c.Image()), "\x1B[4;1H\x1B[0;37;40ma b\x1B[4;40Hc\x1B[1;1H");
}

TEST(RenderFrame, LastCellIsWrittenThenTheCursorIsPlaced) {
  Console c;
  c.SetCursor(25, 80);
  ScreenImage before = c.Image();
  c.PutCell(25, 80, 'Z', 0x07);
  c.PutCell(25, 79, 'Y', 0x07);
  // Nothing may follow the last cell before an explicit move: the cursor is at a pending
  // wrap there, even though the image's cursor is at 25,80.
  EXPECT_EQ(RenderFrame(before, c.Image()), "\x1B[25;79H\x1B[0;37;40mYZ\x1B[25;80H");
}

TEST(ScreenLines, TextRowsFromTheFirstShownToTheLastInTheirColours) {
  Console c;
  EXPECT_EQ(ScreenLines(c.Image()), "");
  c.Write("\x1B[3;1H\x1B[1;33mSplit \x03\x1B[0m   ");
  c.Write("\x1B[5;3H\x1B[41m  ");  // blanks on red show
  c.Write("\x1B[0m\x1B[7;1HReturning you to DOS");
  c.PutCell(24, 1, 'S', 0x70);  // the status rows are not left behind
  c.SetCursor(8, 1);
  // Rows 1 and 2 are dropped as leading blanks, rows 4 and 6 stay as empty lines, and the plain
  // blanks after the text in row 3 are cut.
  EXPECT_EQ(ScreenLines(c.Image()),
            "\x1B[0;93;40mSplit \u2665\x1B[0m\r\n"
            "\r\n"
            "\x1B[0;37;40m  \x1B[0;37;41m  \x1B[0m\r\n"
            "\r\n"
            "\x1B[0;37;40mReturning you to DOS\x1B[0m\r\n");
}

TEST(RenderFrame, RandomChangesKeepTheTerminalEqualToTheImage) {
  // The fixed seed repeats the same run, so a failing frame can be found again.
  std::mt19937 rng(1234);
  Console c;
  TerminalModel term;
  std::optional<ScreenImage> shown;
  for (int frame = 0; frame < 200; ++frame) {
    int changes = std::uniform_int_distribution<int>(0, 60)(rng);
    for (int i = 0; i < changes; ++i) {
      int row = std::uniform_int_distribution<int>(1, 25)(rng);
      int col = std::uniform_int_distribution<int>(1, 80)(rng);
      auto ch = static_cast<uint8_t>(rng());
      // About three cells in four get 0x07, so neighbours often share an attribute and runs and
      // gaps come up.
      auto attr = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : 0x07);
      c.PutCell(row, col, ch, attr);
    }
    if (frame % 7 == 0) c.Write("\x1B[24;70Hwrap the end of a row\r\n");
    c.SetCursor(std::uniform_int_distribution<int>(1, 25)(rng),
                std::uniform_int_distribution<int>(1, 80)(rng));
    c.SetCursorVisible(rng() % 3 != 0);
    term.Apply(RenderFrame(shown, c.Image()));
    term.ExpectShows(c.Image());
    if (::testing::Test::HasFatalFailure()) return;
    shown = c.Image();
  }
}

// A pseudo-terminal pair for the view: the view gets the terminal side, the test reads
// what it wrote from the other.
class PtyFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    // O_NOCTTY keeps the pair from becoming the test's controlling terminal; the terminal side can
    // be opened only after unlockpt.
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    SetSize(80, 25);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when a descriptor may still be -1.
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  void SetSize(int cols, int rows) {
    struct winsize ws {};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ASSERT_EQ(ioctl(slave_, TIOCSWINSZ, &ws), 0);
  }
  // Everything the view has written so far.
  std::string Output() {
    std::string out;
    char buf[65536];
    struct pollfd pfd {
      master_, POLLIN, 0
    };
    // Reads until 20 ms pass with nothing to read; what is returned is gone, so a bare call throws
    // earlier output away.
    while (poll(&pfd, 1, 20) > 0) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  struct termios Mode() {
    struct termios t {};
    tcgetattr(slave_, &t);
    return t;
  }
  int master_ = -1;
  int slave_ = -1;
  FakeClock clock_;
};

TEST_F(PtyFixture, ViewTakesTheTerminalAndGivesItBack) {
  struct termios before = Mode();
  // Echo has to be on at the start, or the later checks that it comes back would prove nothing.
  ASSERT_TRUE(before.c_lflag & ECHO);
  Console console;
  {
    // The view lives in this block so that what its destructor restores can be read afterwards.
    TerminalView view(slave_, clock_);
    struct termios raw = Mode();
    EXPECT_FALSE(raw.c_lflag & (ECHO | ICANON | ISIG));
    EXPECT_FALSE(raw.c_iflag & (ICRNL | IXON));
    EXPECT_EQ(Output(), "\x1B[?1049h");

    console.Write("\x1B[1;31mHi \x06");
    view.Draw(console);
    std::string full = Output();
    EXPECT_EQ(full, RenderFrame(std::nullopt, console.Image()));

    view.Draw(console);
    EXPECT_EQ(Output(), "");  // nothing changed, nothing sent

    ScreenImage shown = console.Image();
    console.PutCell(2, 2, 'Q', 0x07);
    view.Draw(console);
    EXPECT_EQ(Output(), RenderFrame(shown, console.Image()));

    view.Suspend();
    EXPECT_EQ(Output(), "\x1B[0m\x1B[?25h\x1B[?1049l");
    EXPECT_TRUE(Mode().c_lflag & ECHO);
    console.PutCell(3, 3, 'R', 0x07);
    view.Draw(console);
    EXPECT_EQ(Output(), "");  // the sysop's shell has the terminal

    view.Resume();
    EXPECT_FALSE(Mode().c_lflag & ECHO);
    EXPECT_EQ(Output(), "\x1B[?1049h");
    view.Draw(console);
    // After a resume the view cannot count on what it showed before, so the whole image is sent,
    // including the R put there while it was suspended.
    EXPECT_EQ(Output(), RenderFrame(std::nullopt, console.Image()));
  }
  EXPECT_EQ(Output(), "\x1B[0m\x1B[?25h\x1B[?1049l");
  struct termios after = Mode();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST_F(PtyFixture, SmallTerminalIsToldAndStillDrawn) {
  SetSize(60, 20);
  Console console;
  console.Write("\x1B[1;1Hrow one text");
  TerminalView view(slave_, clock_);
  std::string start = Output();
  const std::string notice = "Local screen needs 80 x 25; this terminal is 60x20";
  EXPECT_NE(start.find(notice), std::string::npos);
  view.Draw(console);
  std::string frame = Output();
  EXPECT_EQ(frame.rfind(RenderFrame(std::nullopt, console.Image()), 0), 0u);
  // The notice is put back over row 1 after the frame, and the cursor where it belongs.
  EXPECT_NE(frame.find(notice), std::string::npos);
  // The text is 12 characters, so the cursor belongs in column 13; that move is 7 bytes.
  EXPECT_EQ(frame.substr(frame.size() - 7), "\x1B[1;13H");
}

TEST_F(PtyFixture, BellsRingOnTheTerminalAtMostOnceASecond) {
  Console console;
  TerminalView view(slave_, clock_);
  view.Draw(console);
  Output();
  // Seconds from the first bell, and whether the terminal hears the one rung then.
  const std::pair<double, bool> bells[] = {
      {0, true}, {0.5, false}, {0.99, false}, {1.0, true}, {3.0, true}};
  // The table holds times since the first bell, so the clock moves by differences; 1.0 tests the
  // exact second.
  double at = 0;
  for (const auto& [when, heard] : bells) {
    clock_.AdvanceSeconds(when - at);
    at = when;
    console.Teletype(7);
    console.Teletype(7);  // two in one draw are one bell
    view.Draw(console);
    EXPECT_EQ(Output(), heard ? "\x07" : "") << when;
  }
  // A bell while the sysop's shell has the terminal is not saved up for later.
  view.Suspend();
  // Five seconds pass so that the limit of one a second cannot be what keeps the later draw
  // silent.
  clock_.AdvanceSeconds(5);
  console.Teletype(7);
  view.Draw(console);
  view.Resume();
  Output();
  view.Draw(console);
  EXPECT_EQ(Output().find('\x07'), std::string::npos);
}

TEST_F(PtyFixture, ResizedTerminalIsDrawnAnewOnlyWhenTheSignalCame) {
  Console console;
  console.Write("\x1B[1;1Hrow one text");
  TerminalView view(slave_, clock_);
  view.Draw(console);
  Output();
  TakeResizeSignal();
  // The signal is held until a wait lets it in; a wait that takes one returns at once.
  const auto waitWakes = [] { return WaitPoll(nullptr, 0, 0) < 0 && errno == EINTR; };
  EXPECT_FALSE(waitWakes());  // nothing to wake for

  const std::string notice = "Local screen needs 80 x 25; this terminal is 60x20";
  SetSize(60, 20);
  raise(SIGWINCH);
  view.Draw(console);
  EXPECT_EQ(Output(), "") << "not taken before a wait";
  EXPECT_TRUE(waitWakes());  // the wait wakes
  view.Draw(console);
  std::string frame = Output();
  EXPECT_EQ(frame.rfind(RenderFrame(std::nullopt, console.Image()), 0), 0u);
  EXPECT_NE(frame.find(notice), std::string::npos);
  EXPECT_FALSE(waitWakes());  // and does not keep waking
  view.Draw(console);
  EXPECT_EQ(Output(), "");

  SetSize(80, 25);
  raise(SIGWINCH);
  EXPECT_TRUE(waitWakes());
  view.Draw(console);
  frame = Output();
  EXPECT_EQ(frame, RenderFrame(std::nullopt, console.Image()));  // the notice is gone
}

TEST_F(PtyFixture, LeavingGivesTheTerminalBackWithTheLastLinesOnIt) {
  Console console;
  console.Write("\x1B[3;1HThanks\r\n\r\nReturning you to DOS\r\n");
  TerminalView view(slave_, clock_);
  view.Draw(console);
  Output();
  view.Leave(console);
  // The terminal's own output processing makes CR LF of every LF.
  std::string lines;
  // ScreenLines already ends its lines in CR LF, and the restored mode adds another CR, so CR CR
  // LF is expected.
  for (char ch : ScreenLines(console.Image())) lines += ch == '\n' ? "\r\n" : std::string(1, ch);
  EXPECT_EQ(Output(), "\x1B[0m\x1B[?25h\x1B[?1049l" + lines);
  EXPECT_TRUE(Mode().c_lflag & ECHO);
}

TEST_F(PtyFixture, FatalSignalRestoresTheTerminal) {
  struct termios before = Mode();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TerminalView view(slave_, clock_);
    Console console;
    console.Write("x");
    view.Draw(console);
    // Dying by a signal runs no destructors, so the restoring has to happen in the signal
    // handling.
    raise(SIGQUIT);
    _exit(0);  // not reached: the signal's default action ends the process
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The parent must see a death by SIGQUIT, which shows that the signal was not swallowed after
  // the restoring.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGQUIT);
  // The parent's own open descriptors keep the pair alive, so the child's output can be read after
  // its death.
  std::string out = Output();
  const std::string restore = "\x1B[0m\x1B[?25h\x1B[?1049l";
  ASSERT_GE(out.size(), restore.size());
  EXPECT_EQ(out.substr(out.size() - restore.size()), restore);
  EXPECT_EQ(Mode().c_lflag, before.c_lflag);
}

}  // namespace
}  // namespace hk
