#include "screen/status_line.hpp"

#include <string>
#include <string_view>

#include "dropfile/time_accounting.hpp"
#include "platform/clock.hpp"
#include "terminal/text.hpp"

namespace hk {

namespace {

constexpr uint8_t kBlackOnGrey = 0x70;
constexpr uint8_t kBlinkBlackOnGrey = 0xF0;
constexpr uint8_t kYellowOnRed = 0x4E;
constexpr uint8_t kGreyOnBlack = 0x07;

// Writes text into the status rows cell by cell; what passes column 80 is cut off.
void Put(Output& out, int row, int column, std::string_view text, uint8_t attr) {
  for (char ch : text) out.console.PutCell(row, column++, static_cast<uint8_t>(ch), attr);
}

// Rows 24 and 25 filled with blanks in black on light grey; no time figure is left on them.
void BlankStatusRows(Output& out) {
  for (int r = 24; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) out.console.PutCell(r, c, ' ', kBlackOnGrey);
  out.statusFigureWidths[0] = out.statusFigureWidths[1] = 0;
}

// Minutes used or left, right-aligned to end in column 73: three columns from 71, four
// from 70 above 999, five from 69 above 9999. Column 74 stays apart from the clock (and
// holds the PCBOARD flag on row 24). Of the columns the figure drawn last took, those the
// new one leaves are blanked, so a figure that got shorter in a times-only redraw leaves
// no digit behind; nothing else is, so a title that reaches column 69 keeps its text
// (after a full redraw's blank rows there is nothing to blank).
void PutMinutes(Output& out, int row, int16_t minutes) {
  constexpr int kLastColumn = 73;
  constexpr size_t kNarrowest = 3;
  std::string digits = std::to_string(minutes);
  if (digits.size() < kNarrowest) digits.insert(0, kNarrowest - digits.size(), ' ');
  const int width = static_cast<int>(digits.size());
  int8_t& before = out.statusFigureWidths[row - 24];
  if (before > width)
    Put(out, row, kLastColumn + 1 - before, std::string(before - width, ' '), kBlackOnGrey);
  Put(out, row, kLastColumn + 1 - width, digits, kBlackOnGrey);
  before = static_cast<int8_t>(width);
}

// The node number in two columns, yellow on red.
void PutNode(Output& out) {
  std::string node = std::to_string(out.state.NodeNumber);
  if (out.state.NodeNumber < 10) node += ' ';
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
  const DoorState& s = out.state;
  out.console.SetWindow(1, 23);
  out.console.SetAttr(kGreyOnBlack);
  out.console.SetCursor(s.CursorRow < 1 ? 1 : s.CursorRow, s.CursorColumn < 1 ? 1 : s.CursorColumn);
}

// Both rows of the status page, drawn on blank rows so that a figure that got shorter
// leaves no digits of the longer one behind.
void DrawStatusPage(Output& out, const TimeFigures& figures) {
  const DoorState& s = out.state;
  BlankStatusRows(out);

  PutNode(out);
  std::string who = "(" + s.ConnectSpeed;
  // No "E" on a local connection, even when the line was opened for a remote one.
  if (s.LocalMode == 0 && s.ErrorCorrecting != 0 && s.ConnectSpeed != "LOCAL") who += "E";
  who += ") " + s.CallerName;
  Put(out, 24, 3, who, kBlackOnGrey);
  const std::string title = s.ProgramTitle + s.ProgramVersion;
  int t = 79 - static_cast<int>(title.size());
  t = t >= 0 ? t / 2 : -((-t + 1) / 2);
  const int afterName = 3 + static_cast<int>(who.size());
  if (afterName > t) t = afterName + 2;
  Put(out, 24, t, title, kBlackOnGrey);
  PutMinutes(out, 24, figures.minutesUsed);
  if (s.DropFileKind == kPcboardSys || s.DropFileKind == kUsersSys)
    Put(out, 24, 74, s.PcbSysopNextFlag.substr(0, 1), kBlinkBlackOnGrey);
  Put(out, 24, 75, s.LogonTimeText, kBlackOnGrey);

  Put(out, 25, 1, s.GraphicsOn != 0 ? "G" : "A", kBlackOnGrey);
  Put(out, 25, 3, "(" + s.LastCallDate + ")  ", kBlackOnGrey);
  Put(out, 25, 15, "Sec(0)=" + std::to_string(s.SecurityLevel), kBlackOnGrey);
  Put(out, 25, 27,
      "Times On=" + TimesOnText(s.TimesOn) + "  Up:Dn=" + std::to_string(s.TotalUploads) + ":" +
          std::to_string(s.TotalDownloads),
      kBlackOnGrey);
  Put(out, 25, 60, "HOME=Help", kBlackOnGrey);
  PutMinutes(out, 25, figures.minutesLeft);
  Put(out, 25, 75, figures.clockText, kBlackOnGrey);
}

}  // namespace

void StatusLine(Output& out, StatusMode mode) {
  DoorState& s = out.state;
  if (!out.ToLocal()) return;
  const TimeFigures t = TimeFiguresNow(s, out.clock);
  out.console.SetWindow(1, 25);
  if (s.StatusHelpShown != 0) {
    mode = StatusMode::Full;
    s.StatusHelpShown = 0;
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

void ToggleStatusHelp(Output& out) {
  DoorState& s = out.state;
  if (s.StatusHelpShown == 0) {
    s.StatusHelpShown = 1;
    if (!out.ToLocal()) return;
    out.console.SetWindow(1, 25);
    BlankStatusRows(out);
    PutNode(out);
    std::string legend;
    if (s.DropFileKind == kPcboardSys || s.DropFileKind == kUsersSys) {
      legend = std::string("ALT-N = NEXT   ALT-X = DOS    ") + '\x18' + " = Time+   " + '\x19' +
               " = Time-   " + '\x1A' + " = Level+   " + '\x1B' + " = Level-";
    } else {
      legend = std::string(" ") + '\x18' + " = Add Time     " + '\x19' + " = Subtract Time     " +
               '\x1A' + " = Add Level     " + '\x1B' + " = Subtract Level ";
    }
    Put(out, 24, 3, legend, kBlackOnGrey);
    Put(out, 25, 1,
        "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat",
        kBlackOnGrey);
    Put(out, 25, 12, s.PrinterOn != 0 ? "Y" : "N", kBlackOnGrey);
    Put(out, 25, 24, s.PageBellOn != 0 ? "Y" : "N", kBlackOnGrey);
    Put(out, 25, 47, s.CallerAlarmOn != 0 ? "Y" : "N", kBlackOnGrey);
    if (s.CursorRow > 23) s.CursorRow = 23;
    RestoreLocalScreen(out);
    out.console.SetCursorVisible(true);
    return;
  }
  s.StatusHelpShown = 0;
  if (!out.ToLocal()) return;
  out.console.SetWindow(1, 25);
  BlankStatusRows(out);
  RestoreLocalScreen(out);
  StatusLine(out, StatusMode::Full);
}

}  // namespace hk
