#include "terminal/console.hpp"

#include <algorithm>

namespace hk {

Console::Console() {
  image_.cells.fill(Cell{' ', 0x07});
}

std::string Console::RowText(int row) const {
  std::string s;
  if (row < 1 || row > ScreenImage::kRows) return s;
  for (int c = 1; c <= ScreenImage::kCols; ++c) s += static_cast<char>(At(row, c).ch);
  return s;
}

void Console::PutCell(int row, int col, uint8_t ch, uint8_t attr) {
  if (row < 1 || row > ScreenImage::kRows || col < 1 || col > ScreenImage::kCols) return;
  Cell& cell = image_.cells[(row - 1) * ScreenImage::kCols + (col - 1)];
  // A cell written as it was changes nothing: the status line's redraws leave the image
  // (and what the views have to draw) as it is.
  if (cell == Cell{ch, attr}) return;
  cell = Cell{ch, attr};
  Touch();
}

void Console::SetCursor(int row, int col) {
  row = std::clamp(row, 1, ScreenImage::kRows);
  col = std::clamp(col, 1, ScreenImage::kCols);
  // The image changes only when the cursor moves: the input loop sets it on every pass.
  if (row == image_.cursorRow && col == image_.cursorCol) return;
  image_.cursorRow = row;
  image_.cursorCol = col;
  Touch();
}

void Console::SetWindow(int top, int bottom) {
  top = std::clamp(top, 1, ScreenImage::kRows);
  bottom = std::clamp(bottom, top, ScreenImage::kRows);
  windowTop_ = top;
  windowBottom_ = bottom;
}

void Console::ScrollWindowUp() {
  for (int r = windowTop_; r < windowBottom_; ++r)
    for (int c = 1; c <= ScreenImage::kCols; ++c)
      image_.cells[(r - 1) * ScreenImage::kCols + (c - 1)] = image_.At(r + 1, c);
  for (int c = 1; c <= ScreenImage::kCols; ++c)
    image_.cells[(windowBottom_ - 1) * ScreenImage::kCols + (c - 1)] = Cell{' ', attr_};
  Touch();
}

void Console::Teletype(uint8_t ch) {
  int& row = image_.cursorRow;
  int& col = image_.cursorCol;
  switch (ch) {
    case 7:
      ++bells_;
      return;
    case 8:
      if (col > 1) --col;
      Touch();
      return;
    case 10:
      if (row >= windowBottom_) {
        row = windowBottom_;
        ScrollWindowUp();
      } else {
        ++row;
      }
      Touch();
      return;
    case 13:
      col = 1;
      Touch();
      return;
    default:
      break;
  }
  PutCell(row, col, ch, attr_);
  Touch();  // the cursor moves on even over a cell that stays as it was
  if (++col > ScreenImage::kCols) {
    col = 1;
    if (row >= windowBottom_) {
      row = windowBottom_;
      ScrollWindowUp();
    } else {
      ++row;
    }
  }
}

void Console::ClearWindow() {
  for (int r = windowTop_; r <= windowBottom_; ++r)
    for (int c = 1; c <= ScreenImage::kCols; ++c)
      image_.cells[(r - 1) * ScreenImage::kCols + (c - 1)] = Cell{' ', attr_};
  Touch();
  SetCursor(windowTop_, 1);
}

void Console::ApplySequence(char final) {
  const int kept = std::min(paramCount_, kMaxParams);
  auto param = [&](int i, int dflt) { return (i < kept && params_[i] > 0) ? params_[i] : dflt; };
  int& row = image_.cursorRow;
  int& col = image_.cursorCol;
  switch (final) {
    case 'H':
    case 'f':
      SetCursor(param(0, 1), param(1, 1));
      break;
    case 'A':
      SetCursor(row - param(0, 1), col);
      break;
    case 'B':
      SetCursor(row + param(0, 1), col);
      break;
    case 'C':
      SetCursor(row, col + param(0, 1));
      break;
    case 'D':
      SetCursor(row, col - param(0, 1));
      break;
    case 's':
      savedRow_ = row;
      savedCol_ = col;
      break;
    case 'u':
      SetCursor(savedRow_, savedCol_);
      break;
    case 'J':
      // The ANSI driver clears the whole screen for ESC[2J in the current attribute and
      // homes the cursor.
      if (paramCount_ > 0 && params_[0] == 2) {
        for (Cell& c : image_.cells) c = Cell{' ', attr_};
        Touch();
        SetCursor(1, 1);
      }
      break;
    case 'K':
      for (int c = col; c <= ScreenImage::kCols; ++c) PutCell(row, c, ' ', attr_);
      break;
    case 'm': {
      int n = kept == 0 ? 1 : kept;
      for (int i = 0; i < n; ++i) {
        int p = i < kept ? params_[i] : 0;
        if (p == 0) {
          attr_ = 0x07;
        } else if (p == 1) {
          attr_ |= 0x08;
        } else if (p == 5) {
          attr_ |= 0x80;
        } else if (p == 7) {
          attr_ =
              static_cast<uint8_t>((attr_ & 0x88) | ((attr_ & 0x07) << 4) | ((attr_ >> 4) & 0x07));
        } else if (p >= 30 && p <= 37) {
          static constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
          attr_ = static_cast<uint8_t>((attr_ & 0xF8) | kAnsiToPc[p - 30]);
        } else if (p >= 40 && p <= 47) {
          static constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
          attr_ = static_cast<uint8_t>((attr_ & 0x8F) | (kAnsiToPc[p - 40] << 4));
        }
      }
      break;
    }
    default:
      break;  // sequences the ANSI driver did not know are dropped
  }
}

void Console::Write(std::string_view bytes) {
  for (char raw : bytes) {
    uint8_t b = static_cast<uint8_t>(raw);
    switch (parse_) {
      case Parse::Text:
        if (b == 27) {
          parse_ = Parse::Esc;
        } else {
          Teletype(b);
        }
        break;
      case Parse::Esc:
        if (b == '[') {
          parse_ = Parse::Csi;
          paramCount_ = 0;
          paramStarted_ = false;
          params_.fill(0);
        } else {
          // Not a sequence: the driver shows the ESC and the byte.
          parse_ = Parse::Text;
          Teletype(27);
          if (b == 27) {
            parse_ = Parse::Esc;
          } else {
            Teletype(b);
          }
        }
        break;
      case Parse::Csi:
        // paramCount_ runs one past kMaxParams to mark parameters that are dropped.
        if (b >= '0' && b <= '9') {
          if (!paramStarted_) {
            paramStarted_ = true;
            if (paramCount_ <= kMaxParams) ++paramCount_;
          }
          if (paramCount_ <= kMaxParams) {
            int& p = params_[paramCount_ - 1];
            p = std::min(p * 10 + (b - '0'), 9999);  // bounded: an 80-digit parameter is 9999
          }
        } else if (b == ';') {
          if (!paramStarted_ && paramCount_ <= kMaxParams) ++paramCount_;  // empty parameter
          paramStarted_ = false;
        } else if (b >= 0x40 && b <= 0x7E) {
          ApplySequence(static_cast<char>(b));
          parse_ = Parse::Text;
        } else if (b == 27) {
          parse_ = Parse::Esc;
        } else if (b < 0x20) {
          Teletype(b);  // a control inside a sequence acts and the sequence goes on
        } else {
          // intermediate bytes ('?', ' ' ...) are accepted and ignored
        }
        break;
    }
  }
}

}  // namespace hk
