#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/clock.hpp"
#include "terminal/console.hpp"

namespace hk {

// The escape string that turns the terminal showing `previous` into one showing
// `current` (UTF-8 through the CP437 table, SGR colours, cursor). Without a previous
// frame the whole screen is drawn. Pure: no I/O.
std::string RenderFrame(const std::optional<ScreenImage>& previous, const ScreenImage& current);

// The text rows 1-23 of the screen as lines for a terminal's normal screen, for the sysop
// to read after the door has ended: from the first row that shows anything to the last,
// each without its trailing blanks, in its colours, and ended by a colour reset and CR LF.
// Empty when the rows are blank. Pure: no I/O.
std::string ScreenLines(const ScreenImage& image);

// The notice for a terminal of `cols` x `rows`, smaller than the PC screen, drawn over the
// top row in white on red (cut to the terminal's width). Pure: no I/O.
std::string SmallTerminalNotice(int cols, int rows);

// Draws the console on the sysop's terminal: the alternate screen, only the cells that
// changed since the last draw, and the terminal restored at every exit (destructor and
// the fatal signals). A terminal smaller than 80 x 25 is told so; a resized one is drawn
// anew. The console's bells ring on the terminal, at most one a second on `clock`.
class TerminalView {
 public:
  TerminalView(int fd, Clock& clock);
  ~TerminalView();
  TerminalView(const TerminalView&) = delete;
  TerminalView& operator=(const TerminalView&) = delete;

  // Brings the terminal up to date with the console (cheap when nothing changed).
  void Draw(const Console& console);
  // Gives the terminal back in its normal mode (for the sysop's shell) and takes it again.
  void Suspend();
  void Resume();
  // The door has ended: gives the terminal back and leaves the last text of the local
  // screen readable on its normal screen.
  void Leave(const Console& console);

 private:
  // Asks the terminal for its size and keeps the notice for one that is too small.
  void Measure();

  int fd_;
  Clock& clock_;
  bool active_ = false;
  std::optional<ScreenImage> shown_;
  uint64_t shownGeneration_ = ~0ULL;
  std::string notice_;  // the too-small-terminal notice kept on top of row 1, if any
  int bellsSeen_ = 0;
  std::optional<int64_t> lastBellMicros_;
};

}  // namespace hk
