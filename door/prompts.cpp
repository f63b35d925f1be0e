#include "door/prompts.hpp"

#include <string>
#include <vector>

#include "door/clock_helpers.hpp"
#include "door/input.hpp"
#include "door/kit_trap.hpp"
#include "door/time_limits.hpp"
#include "platform/program_end.hpp"
#include "screen/display.hpp"
#include "screen/status_line.hpp"
#include "terminal/text.hpp"

namespace hk {

namespace {

// Lines shown before the paging prompt.
constexpr int kPageLines = 21;

// One prompt on row 23 that waits for a key: the ANSI form centred in light red, the plain
// form in white; the ANSI form leaves row 23 empty again. Returns the key.
std::string PromptOnLastRow(Door& d, const char* ansiText, const std::string& plainText) {
  DropFileRecord& s = d.drop;
  if (d.term.CursorRow == 23) {
    NewLines(d, 1);
  } else {
    ClearToEol(d, 23, 1, 0);
  }
  const int16_t row = d.term.CursorRow;
  const int16_t col = d.term.CursorColumn;
  if (s.GraphicsOn) {
    PrintAt(d, ansiText, {.fg = kLightRed, .row = 23, .column = 1, .centre = true});
  } else {
    PrintAt(d, plainText, {.fg = kWhite, .newLine = true});
  }
  std::string key = GetInput(d, {.maxLen = 1, .fg = kLightGreen, .noLineEnd = true});
  if (s.GraphicsOn) {
    ClearToEol(d, 23, 1, 0);
    d.term.CursorRow = row;
    d.term.CursorColumn = col;
  }
  return key;
}

// Writes one line of a text file to the local screen through the console device, while
// the local display is on.
void ToConsole(Door& d, const std::string& text) {
  if (!d.ToLocal()) return;
  d.console.SetAttr(kWhiteOnBlack);
  d.WriteLocal(text + "\r\n");
}

// True when one of the first three lines holds the ANSI save-cursor sequence.
bool IsAnsiScreen(const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size() && i < 3; ++i)
    if (lines[i].find("[s") != std::string::npos) return true;
  return false;
}

// An ANSI screen goes out whole, without line ends or paging, with one NUL at its end.
void ShowAnsiScreen(Door& d, const std::vector<std::string>& lines) {
  std::string joined;
  for (const std::string& l : lines) joined += l;
  if (d.ToLocal()) {
    ToConsole(d, joined);
    // A screen that clears itself (ESC[2J) wipes the sysop's status rows too: put them
    // back at once rather than at the next full refresh.
    StatusLine(d, StatusMode::Full);
  }
  d.SendToCaller(joined + std::string(1, '\0'));
  d.term.CursorRow = static_cast<int16_t>(lines.size() > 32767 ? 32767 : lines.size());
}

// Plain text line by line, with the paging prompt after every 21 lines; E stops it.
void ShowPlainText(Door& d, const std::vector<std::string>& lines, int16_t mode) {
  int page = 1;
  for (const std::string& l : lines) {
    if (mode == 2) {
      PrintAt(d, l, {.fg = kWhite, .row = d.term.CursorRow, .column = d.term.CursorColumn});
    } else {
      ToConsole(d, l);
      d.SendToCaller(l + std::string(1, '\0') + d.term.Crlf);
    }
    d.term.CursorRow = static_cast<int16_t>(d.term.CursorRow + 1);
    d.term.CursorColumn = 1;
    if (++page == kPageLines + 1) {
      if (ToUpper(PressEnterOrExit(d)) == "E") return;
      page = 1;
      ClearScreen(d, 0);
    }
  }
}

}  // namespace

void PressEnter(Door& d) {
  UnderKitTrap(d, kit_line::kPrompts, [&] {
    PromptOnLastRow(d, " Press <%}ENTER}> to Continue ",
                    std::string(27, ' ') + "Press <ENTER> to Continue");
  });
}

std::string PressEnterOrExit(Door& d) {
  return UnderKitTrap(d, kit_line::kPrompts, [&] {
    return PromptOnLastRow(d, " Press <%}ENTER}> to Continue or <%}E}> to Exit ",
                           std::string(20, ' ') + "Press <ENTER> to Continue or <E> to Exit");
  });
}

void ShowTextFile(Door& d, std::string_view name, int16_t pauseAtEnd, int16_t mode) {
  UnderKitTrap(d, kit_line::kShowTextFile, [&] {
    const std::string fileName = Trim(name);
    if (!FileExists(d, fileName)) {
      NewLines(d, 1);
      PrintAt(d, "File not found!",
              {.fg = kLightRed, .bell = true, .newLine = true, .centre = true});
      WaitWatchingCarrier(d, 2);
      return;
    }
    if (mode == 1) {
      ClearScreen(d, kBlack);
    } else {
      PrintAt(d, "", {.fg = kWhite, .row = 1, .column = 1});
    }
    const std::vector<std::string> lines = d.fs.ReadLines(fileName);
    // The first read of an empty file fails.
    if (lines.empty())
      throw RuntimeError{.number = 62, .path = d.fs.PathOf(fileName), .why = "an empty file"};
    if (IsAnsiScreen(lines)) {
      ShowAnsiScreen(d, lines);
    } else {
      ShowPlainText(d, lines, mode);
    }
    if (pauseAtEnd == 1) PressEnter(d);
  });
}

int16_t ClearField(Door& d, int16_t row, int16_t col, int16_t width) {
  if (width > col) width = col;
  const int16_t left = static_cast<int16_t>(col - width + 1);
  const PrintStyle at{.fg = kWhite, .row = row, .column = left};
  PrintAt(d, std::string(width > 0 ? static_cast<size_t>(width) : 0, ' '), at);
  PrintAt(d, "", at);
  return width;
}

bool FileExists(Door& d, std::string_view name) {
  if (name.empty()) return false;
  if (name.size() > 79) name = name.substr(0, 79);
  return d.fs.Exists(name);
}

}  // namespace hk
