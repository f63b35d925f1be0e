#pragma once

#include <optional>
#include <string>

#include "platform/console.hpp"

namespace hk {

// The escape string that turns the terminal showing `previous` into one showing
// `current` (UTF-8 through the CP437 table, SGR colours, cursor). Without a previous
// frame the whole screen is drawn. Pure: no I/O.
std::string RenderFrame(const std::optional<ScreenImage>& previous, const ScreenImage& current);

// Draws the console on the sysop's terminal: the alternate screen, only the cells that
// changed since the last draw, and the terminal restored at every exit (destructor and
// the fatal signals). A terminal smaller than 80 x 25 is told so.
class TerminalView {
 public:
  explicit TerminalView(int fd);
  ~TerminalView();
  TerminalView(const TerminalView&) = delete;
  TerminalView& operator=(const TerminalView&) = delete;

  // Brings the terminal up to date with the console (cheap when nothing changed).
  void Draw(const Console& console);
  // Gives the terminal back in its normal mode (for the sysop's shell) and takes it again.
  void Suspend();
  void Resume();

 private:
  int fd_;
  bool active_ = false;
  std::optional<ScreenImage> shown_;
  uint64_t shownGeneration_ = ~0ULL;
  std::string notice_;  // the too-small-terminal notice kept on top of row 1, if any
};

}  // namespace hk
