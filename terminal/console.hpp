#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace hk {

// One cell of the PC text screen: a CP437 character and a PC attribute
// (background * 16 + foreground, +128 for blink).
struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

// What is on the local screen at one moment: the input of the terminal view.
struct ScreenImage {
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  std::array<Cell, kRows * kCols> cells{};
  int cursorRow = 1;
  int cursorCol = 1;
  bool cursorVisible = true;
  const Cell& At(int row, int col) const { return cells[(row - 1) * kCols + (col - 1)]; }
  bool operator==(const ScreenImage&) const = default;
};

// The sysop's local 80 x 25 screen, kept in memory: what the PC's BIOS screen and DOS's
// ANSI console driver were. Rows and columns are 1-based. Text written through the
// console device (Write) is interpreted like the ANSI driver did; direct cell writes
// (PutCell) bypass it. The terminal view draws this image on the sysop's terminal.
class Console {
 public:
  Console();

  const ScreenImage& Image() const { return image_; }
  const Cell& At(int row, int col) const { return image_.At(row, col); }
  // The characters of one row as CP437 bytes (80 of them), for tests.
  std::string RowText(int row) const;

  // Direct cell write; positions off the screen are ignored.
  void PutCell(int row, int col, uint8_t ch, uint8_t attr);

  // Cursor, clamped to the screen.
  void SetCursor(int row, int col);
  int CursorRow() const { return image_.cursorRow; }
  int CursorCol() const { return image_.cursorCol; }
  void SetCursorVisible(bool visible) {
    if (image_.cursorVisible != visible) Touch();
    image_.cursorVisible = visible;
  }
  bool CursorVisible() const { return image_.cursorVisible; }

  // The text window: the rows that teletype output scrolls within (1-23 normally,
  // 1-25 while the status rows are drawn).
  void SetWindow(int top, int bottom);
  int WindowTop() const { return windowTop_; }
  int WindowBottom() const { return windowBottom_; }

  // The current text attribute of teletype and console-device output.
  void SetAttr(uint8_t attr) { attr_ = attr; }
  uint8_t Attr() const { return attr_; }

  // BIOS teletype: writes one character at the cursor in the current attribute and
  // advances; CR, LF (scrolling the window), BS and BEL act as on the PC.
  void Teletype(uint8_t ch);
  // The console device: the ANSI driver's sequences (ESC[r;cH and ESC[r;cf, ESC[nA/B/C/D,
  // ESC[s, ESC[u, ESC[2J, ESC[K, SGR 0/1/5/7/30-37/40-47), everything else by teletype.
  // A sequence split across two calls works; parameters are bounded.
  void Write(std::string_view bytes);
  // Clears the text window in the current attribute and homes the cursor in it.
  void ClearWindow();

  // BEL characters written so far (the sysop's bell).
  int BellCount() const { return bells_; }
  // Changes whenever the image changes, so a view can skip redundant draws.
  uint64_t Generation() const { return generation_; }

 private:
  void ScrollWindowUp();
  void ApplySequence(char final);
  void Touch() { ++generation_; }

  ScreenImage image_;
  int windowTop_ = 1;
  int windowBottom_ = 23;
  uint8_t attr_ = 0x07;
  int bells_ = 0;
  uint64_t generation_ = 0;
  int savedRow_ = 1;
  int savedCol_ = 1;
  // ANSI parser state
  enum class Parse { Text, Esc, Csi } parse_ = Parse::Text;
  static constexpr int kMaxParams = 16;
  std::array<int, kMaxParams> params_{};
  int paramCount_ = 0;
  bool paramStarted_ = false;
};

}  // namespace hk
