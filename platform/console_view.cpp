#include "platform/console_view.hpp"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string_view>

#include "platform/descriptors.hpp"
#include "platform/signals.hpp"
#include "terminal/cp437.hpp"

namespace hk {
namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to ANSI order
// (black, red, green, yellow, blue, magenta, cyan, white); the mapping is its own inverse.
constexpr char kPcToAnsi[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

// What gives the terminal back: normal colours, the cursor shown, the normal screen.
constexpr char kRestoreBytes[] = "\x1B[0m\x1B[?25h\x1B[?1049l";
constexpr char kEnterBytes[] = "\x1B[?1049h";

// Appends a decimal number without allocating.
void AppendNumber(std::string& out, int n) {
  char buf[12];
  int len = 0;
  do {
    buf[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && len < 11);
  while (len > 0) out += buf[--len];
}

// Appends the cursor move to a 1-based row and column.
void AppendMove(std::string& out, int row, int col) {
  out += "\x1B[";
  AppendNumber(out, row);
  out += ';';
  AppendNumber(out, col);
  out += 'H';
}

// Appends the SGR that sets a PC attribute from scratch: bright foregrounds as the
// bright colours 90-97 (a PC's bright is a colour, not a heavier font), blink as 5.
void AppendAttr(std::string& out, uint8_t attr) {
  out += "\x1B[0;";
  if (attr & 0x80) out += "5;";
  out += (attr & 0x08) ? '9' : '3';
  out += kPcToAnsi[attr & 0x07];
  out += ";4";
  out += kPcToAnsi[(attr >> 4) & 0x07];
  out += 'm';
}

// Builds the output while tracking where the terminal's cursor and pen are.
class Painter {
 public:
  Painter(std::string& out, int row, int col) : out_(out), row_(row), col_(col) {}

  // Moves the terminal's cursor to a cell unless it is already there.
  void MoveTo(int row, int col) {
    if (row == row_ && col == col_) return;
    AppendMove(out_, row, col);
    row_ = row;
    col_ = col;
  }
  // Writes one cell at the cursor, setting the pen first when its attribute differs.
  void Put(const Cell& cell) {
    if (cell.attr != attr_) {
      AppendAttr(out_, cell.attr);
      attr_ = cell.attr;
    }
    AppendCp437Utf8(out_, cell.ch);
    // After column 80 the terminal holds a pending wrap: the position is not usable, so
    // the next cell is always reached by an explicit move (nothing ever wraps or scrolls).
    if (++col_ > ScreenImage::kCols) row_ = col_ = 0;
  }
  int Row() const { return row_; }
  int Col() const { return col_; }

 private:
  std::string& out_;
  int row_;
  int col_;
  int attr_ = -1;  // unknown at the start of every frame
};

// Unchanged cells up to this many are rewritten rather than skipped with a cursor move,
// which would cost more bytes.
constexpr int kMaxGap = 4;

}  // namespace

std::string RenderFrame(const std::optional<ScreenImage>& previous, const ScreenImage& current) {
  std::string out;
  const bool full = !previous.has_value();
  if (full) out += "\x1B[0m\x1B[2J";
  Painter paint(out, full ? 0 : previous->cursorRow, full ? 0 : previous->cursorCol);
  for (int row = 1; row <= ScreenImage::kRows; ++row) {
    int col = 1;
    while (col <= ScreenImage::kCols) {
      if (!full && current.At(row, col) == previous->At(row, col)) {
        ++col;
        continue;
      }
      // Bridge a short run of unchanged cells when the cursor is just before this one.
      if (paint.Row() == row && paint.Col() < col && col - paint.Col() <= kMaxGap) {
        while (paint.Col() < col) paint.Put(current.At(row, paint.Col()));
      }
      paint.MoveTo(row, col);
      paint.Put(current.At(row, col));
      ++col;
    }
  }
  const bool visibilityChanged = full || previous->cursorVisible != current.cursorVisible;
  if (full || !out.empty() || visibilityChanged || previous->cursorRow != current.cursorRow ||
      previous->cursorCol != current.cursorCol) {
    paint.MoveTo(current.cursorRow, current.cursorCol);
  }
  if (visibilityChanged) out += current.cursorVisible ? "\x1B[?25h" : "\x1B[?25l";
  return out;
}

std::string ScreenLines(const ScreenImage& image) {
  constexpr int kTextRows = 23;
  // A cell shows something when it holds a character or a background colour.
  auto shows = [](const Cell& c) { return (c.ch != ' ' && c.ch != 0) || (c.attr & 0x70) != 0; };
  auto lastShown = [&](int row) {
    int col = ScreenImage::kCols;
    while (col >= 1 && !shows(image.At(row, col))) --col;
    return col;
  };
  int first = 1;
  while (first <= kTextRows && lastShown(first) == 0) ++first;
  int last = kTextRows;
  while (last >= first && lastShown(last) == 0) --last;
  std::string out;
  for (int row = first; row <= last; ++row) {
    const int end = lastShown(row);
    int pen = -1;
    for (int col = 1; col <= end; ++col) {
      const Cell& cell = image.At(row, col);
      if (cell.attr != pen) {
        AppendAttr(out, cell.attr);
        pen = cell.attr;
      }
      AppendCp437Utf8(out, cell.ch);
    }
    if (end > 0) out += "\x1B[0m";
    out += "\r\n";
  }
  return out;
}

namespace {

// The active view's terminal, for the fatal-signal handler: only plain data that the
// handler may read, set while the view holds the terminal.
volatile sig_atomic_t gActiveFd = -1;
volatile sig_atomic_t gHaveTermios = 0;
struct termios gSavedTermios;

constexpr int kFatalSignals[] = {SIGINT, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGTERM};
constexpr int kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
struct sigaction gPreviousActions[kSignalCount];
bool gHandlerInstalled[kSignalCount] = {};

// Gives the terminal back and dies of the same signal (async-signal-safe calls only).
void RestoreOnFatalSignal(int sig) {
  int fd = gActiveFd;
  if (fd >= 0) {
    ssize_t ignored = write(fd, kRestoreBytes, sizeof kRestoreBytes - 1);
    (void)ignored;
    if (gHaveTermios) tcsetattr(fd, TCSANOW, &gSavedTermios);
  }
  // The handler was installed with SA_RESETHAND and SA_NODEFER, so this ends the process
  // with the default action.
  raise(sig);
}

// Installs the restoring handler for each fatal signal that nobody else handles.
void InstallSignalHandlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    if (gHandlerInstalled[i]) continue;
    struct sigaction old {};
    if (sigaction(kFatalSignals[i], nullptr, &old) != 0) continue;
    if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;  // not ours to take
    struct sigaction act {};
    act.sa_handler = RestoreOnFatalSignal;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESETHAND | SA_NODEFER;
    if (sigaction(kFatalSignals[i], &act, &gPreviousActions[i]) == 0) gHandlerInstalled[i] = true;
  }
}

// Puts back the dispositions found before, where our handler is still the one in place.
void RemoveSignalHandlers() {
  for (int i = 0; i < kSignalCount; ++i) {
    if (!gHandlerInstalled[i]) continue;
    struct sigaction now {};
    if (sigaction(kFatalSignals[i], nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) &&
        now.sa_handler == RestoreOnFatalSignal) {
      sigaction(kFatalSignals[i], &gPreviousActions[i], nullptr);
    }
    gHandlerInstalled[i] = false;
  }
}

// The terminal mode the door needs: bytes as typed, no echo, no line editing, no
// signal keys (Ctrl-C is a key for the door) and no flow control; reads never wait.
struct termios RawMode(struct termios t) {
  t = RawInput(t);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  return t;
}

}  // namespace

std::string SmallTerminalNotice(int cols, int rows) {
  std::string text = "Local screen needs 80 x 25; this terminal is " + std::to_string(cols) + "x" +
                     std::to_string(rows);
  if (cols > 0 && text.size() > static_cast<size_t>(cols)) text.resize(cols);
  return "\x1B[1;1H\x1B[0;97;41m" + text + "\x1B[0m";
}

TerminalView::TerminalView(int fd, Clock& clock) : fd_(fd), clock_(clock) {
  InstallResizeSignal();
  Resume();
}

void TerminalView::Measure() {
  notice_.clear();
  struct winsize ws {};
  if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0 &&
      (ws.ws_col < ScreenImage::kCols || ws.ws_row < ScreenImage::kRows)) {
    notice_ = SmallTerminalNotice(ws.ws_col, ws.ws_row);
  }
}

TerminalView::~TerminalView() {
  Suspend();
  RemoveSignalHandlers();
}

void TerminalView::Resume() {
  if (active_) return;
  struct termios saved {};
  const bool haveTermios = tcgetattr(fd_, &saved) == 0;
  // The handler reads these; they are filled in before it may use them.
  gActiveFd = -1;
  if (haveTermios) gSavedTermios = saved;
  gHaveTermios = haveTermios ? 1 : 0;
  gActiveFd = fd_;
  InstallSignalHandlers();

  std::string out = kEnterBytes;
  if (haveTermios) {
    struct termios raw = RawMode(saved);
    tcsetattr(fd_, TCSADRAIN, &raw);
  }
  Measure();
  out += notice_;
  WriteAll(fd_, out);
  active_ = true;
  shown_.reset();
  shownGeneration_ = ~0ULL;
}

void TerminalView::Suspend() {
  if (!active_) return;
  active_ = false;
  WriteAll(fd_, kRestoreBytes);
  if (gHaveTermios) {
    struct termios saved = gSavedTermios;
    tcsetattr(fd_, TCSADRAIN, &saved);
  }
  gActiveFd = -1;
}

void TerminalView::Draw(const Console& console) {
  // Taken even while the shell has the terminal, so that no wait keeps waking for them.
  const bool resized = TakeResizeSignal();
  const bool rang = console.BellCount() != bellsSeen_;
  bellsSeen_ = console.BellCount();
  if (!active_) return;
  if (resized) {
    // What the terminal showed may be cut or moved: all of it is drawn anew.
    Measure();
    shown_.reset();
  }
  std::string out;
  if (!shown_ || console.Generation() != shownGeneration_) {
    const ScreenImage& image = console.Image();
    out = RenderFrame(shown_, image);
    if (!notice_.empty() && !out.empty()) {
      // The notice stays on top of row 1; the cursor goes back where the door has it.
      out += notice_;
      AppendMove(out, image.cursorRow, image.cursorCol);
    }
    shown_ = image;
    shownGeneration_ = console.Generation();
  }
  if (rang) {
    // One bell for a burst: a second one within the second is not sounded.
    const int64_t now = clock_.MonotonicMicros();
    if (!lastBellMicros_ || now - *lastBellMicros_ >= 1000000) {
      out += '\x07';
      lastBellMicros_ = now;
    }
  }
  if (!out.empty()) WriteAll(fd_, out);
}

void TerminalView::Leave(const Console& console) {
  Suspend();
  WriteAll(fd_, ScreenLines(console.Image()));
}

}  // namespace hk
