#include "screen/status_line.hpp"

#include <charconv>
#include <string>
#include <string_view>

#include "dropfile/time_accounting.hpp"
#include "platform/clock.hpp"
#include "screen/colours.hpp"
#include "terminal/text.hpp"

namespace hk {

// The status line's view of what Output keeps for it alone: the drop file's record, the
// caller's time in the door and the program, read only.
class StatusRows {
 public:
  static const DropFileRecord& Record(const Output& out) { return out.record_; }
  static const DoorTime& Time(const Output& out) { return out.time_; }
  static const ProgramIdentity& Program(const Output& out) { return out.program_; }
};

namespace {

// Writes text into the status rows cell by cell; what passes column 80 is cut off.
void Put(Output& out, int row, int column, std::string_view text, uint8_t attr) {
  for (char ch : text) out.console.PutCell(row, column++, static_cast<uint8_t>(ch), attr);
}

// A value cut to the cells of its field: the layout's widths are those of the drop files
// of its day, and what a BBS of today writes longer (a four-digit year, a minute count of
// five digits) must not run into the next field. The value itself is not changed.
std::string_view Cut(std::string_view value, size_t cells) {
  return value.substr(0, cells);
}

// Rows 24 and 25 filled with blanks in black on light grey; no time figure is left on them.
void BlankStatusRows(Output& out) {
  for (int r = 24; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) out.console.PutCell(r, c, ' ', kBlackOnGrey);
  out.statusFigureWidths[0] = out.statusFigureWidths[1] = 0;
}

// Minutes used or left, right-aligned to end in column 73: three columns from 71, four
// from 70 above 999 (9999 for any more). Column 74 stays apart from the clock (and
// holds the PCBOARD flag on row 24). Of the columns the figure drawn last took, those the
// new one leaves are blanked, so a figure that got shorter in a times-only redraw leaves
// no digit behind; nothing else is, so a title that reaches column 69 keeps its text
// (after a full redraw's blank rows there is nothing to blank).
void PutMinutes(Output& out, int row, int16_t minutes) {
  constexpr int kLastColumn = 73;
  constexpr size_t kNarrowest = 3;
  // Four cells at most, so that "HOME=Help" keeps its blank: a larger figure shows as
  // the largest that fits.
  constexpr int16_t kMost = 9999;
  constexpr int16_t kLeast = -999;
  // Formatted in place: the figures are redrawn after every print.
  char digits[8] = {' ', ' ', ' '};
  char* const start = digits + kNarrowest;
  const char* const end = std::to_chars(start, digits + sizeof digits,
                                        minutes > kMost    ? kMost
                                        : minutes < kLeast ? kLeast
                                                           : minutes)
                              .ptr;
  const size_t length = static_cast<size_t>(end - start);
  const std::string_view figure = length < kNarrowest
                                      ? std::string_view(end - kNarrowest, kNarrowest)
                                      : std::string_view(start, length);
  const int width = static_cast<int>(figure.size());
  int8_t& before = out.statusFigureWidths[row - 24];
  if (before > width)
    Put(out, row, kLastColumn + 1 - before,
        std::string_view("    ", static_cast<size_t>(before - width)), kBlackOnGrey);
  Put(out, row, kLastColumn + 1 - width, figure, kBlackOnGrey);
  before = static_cast<int8_t>(width);
}

// The node number in two columns, yellow on red.
void PutNode(Output& out) {
  const int16_t number = StatusRows::Record(out).NodeNumber;
  std::string node = std::to_string(number);
  if (number < 10) node += ' ';
  Put(out, 24, 1, node, kYellowOnRed);
}

// Digits with a thousands comma, as a formatted print's "##,###" and "#,###" show them.
std::string WithThousands(int value) {
  std::string digits = std::to_string(value);
  if (digits.size() > 3) digits.insert(digits.size() - 3, ",");
  return digits;
}

// The call count as the status page shows it.
std::string TimesOnText(int16_t timesOn) {
  if (timesOn > 999) return WithThousands(timesOn);
  if (timesOn > 9) return std::to_string(timesOn);
  return NumberText(timesOn) + " ";
}

// The text window, colour and cursor as the door's text output expects them.
void RestoreLocalScreen(Output& out) {
  const CallerTerminal& term = out.term;
  out.console.SetWindow(1, 23);
  out.console.SetAttr(kGreyOnBlack);
  out.console.SetCursor(term.CursorRow < 1 ? 1 : term.CursorRow,
                        term.CursorColumn < 1 ? 1 : term.CursorColumn);
}

// Both rows of the status page, drawn on blank rows so that a figure that got shorter
// leaves no digits of the longer one behind.
void DrawStatusPage(Output& out, const TimeFigures& figures) {
  const DropFileRecord& s = StatusRows::Record(out);
  const ProgramIdentity& program = StatusRows::Program(out);
  BlankStatusRows(out);

  PutNode(out);
  // A drop file of a local logon (DOOR.SYS's "COM1" without its colon, as some BBSes
  // write it) leaves the speed "LOCAL"; a caller on a line the command line named is
  // remote all the same, and the row says so.
  const bool remoteOnLocalSpeed = s.LocalMode == 0 && s.ConnectSpeed == "LOCAL";
  std::string who = "(" + (remoteOnLocalSpeed ? std::string("REMOTE") : s.ConnectSpeed);
  // No "E" on a local connection, even when the line was opened for a remote one.
  if (!s.LocalMode && s.ErrorCorrecting && s.ConnectSpeed != "LOCAL") who += "E";
  who += ") " + s.CallerName;
  Put(out, 24, 3, who, kBlackOnGrey);
  const std::string title = program.ProgramTitle + program.ProgramVersion;
  int t = 79 - static_cast<int>(title.size());
  t = t >= 0 ? t / 2 : -((-t + 1) / 2);
  const int afterName = 3 + static_cast<int>(who.size());
  if (afterName > t) t = afterName + 2;
  Put(out, 24, t, title, kBlackOnGrey);
  PutMinutes(out, 24, figures.minutesUsed);
  if (s.DropFileKind == kPcboardSys || s.DropFileKind == kUsersSys)
    Put(out, 24, 74, s.PcbSysopNextFlag.substr(0, 1), kBlinkBlackOnGrey);
  Put(out, 24, 75, Cut(s.LogonTimeText, 5), kBlackOnGrey);

  Put(out, 25, 1, s.GraphicsOn ? "G" : "A", kBlackOnGrey);
  Put(out, 25, 3, "(" + std::string(Cut(s.LastCallDate, 8)) + ")  ", kBlackOnGrey);
  Put(out, 25, 15, Cut("Sec(0)=" + std::to_string(s.SecurityLevel), 12), kBlackOnGrey);
  Put(out, 25, 27,
      Cut("Times On=" + TimesOnText(s.TimesOn) + "  Up:Dn=" + std::to_string(s.TotalUploads) + ":" +
              std::to_string(s.TotalDownloads),
          32),
      kBlackOnGrey);
  Put(out, 25, 60, "HOME=Help", kBlackOnGrey);
  PutMinutes(out, 25, figures.minutesLeft);
  Put(out, 25, 75, figures.clockText, kBlackOnGrey);
}

}  // namespace

void StatusLine(Output& out, StatusMode mode) {
  if (!out.ToLocal()) return;
  const TimeFigures t = TimeFiguresNow(StatusRows::Record(out), StatusRows::Time(out), out.clock);
  out.console.SetWindow(1, 25);
  if (out.statusHelpShown) {
    mode = StatusMode::Full;
    out.statusHelpShown = false;
    BlankStatusRows(out);
  }
  if (mode == StatusMode::TimesOnly) {
    PutMinutes(out, 24, t.minutesUsed);
    PutMinutes(out, 25, t.minutesLeft);
    Put(out, 25, 75, t.clockText, kBlackOnGrey);
  } else {
    DrawStatusPage(out, t);
  }
  RestoreLocalScreen(out);
}

void ToggleStatusHelp(Output& out, std::span<const HelpLegend> legends) {
  if (!out.statusHelpShown) {
    out.statusHelpShown = true;
    if (!out.ToLocal()) return;
    out.console.SetWindow(1, 25);
    BlankStatusRows(out);
    PutNode(out);
    for (const HelpLegend& l : legends) {
      Put(out, l.row, l.column, l.text, kBlackOnGrey);
      if (l.mark != '\0')
        Put(out, l.row, l.column + static_cast<int>(l.text.size()), std::string{'[', l.mark, ']'},
            kBlackOnGrey);
    }
    if (out.term.CursorRow > 23) out.term.CursorRow = 23;
    RestoreLocalScreen(out);
    out.console.SetCursorVisible(true);
    return;
  }
  out.statusHelpShown = false;
  if (!out.ToLocal()) return;
  out.console.SetWindow(1, 25);
  BlankStatusRows(out);
  RestoreLocalScreen(out);
  StatusLine(out, StatusMode::Full);
}

}  // namespace hk
