#include "door/sysop_keys.hpp"

#include <string>

#include "door/clock_helpers.hpp"
#include "door/exit.hpp"
#include "door/input.hpp"
#include "door/kit_trap.hpp"
#include "door/time_limits.hpp"
#include "dropfile/time_accounting.hpp"
#include "platform/keyboard.hpp"
#include "screen/display.hpp"
#include "screen/status_line.hpp"
#include "terminal/text.hpp"

namespace hk {

namespace {

constexpr uint8_t kGreyOnBlack = 0x07;
constexpr uint8_t kBlackOnGrey = 0x70;

// The key code of an extended key.
constexpr int16_t Scan(uint8_t scan) {
  return static_cast<int16_t>(scan << 8);
}

// A -1/0 toggle flipped, then the help page shown so the sysop sees its new Y/N.
void FlipToggle(Door& d, int16_t& flag) {
  flag = flag == -1 ? 0 : -1;
  d.state.StatusHelpShown = 0;
  ToggleStatusHelp(d);
}

// PCBOARD.SYS's "what the BBS does after the caller" flag: the letter, or blank again.
void FlipNextFlag(Door& d, const char* letter) {
  DoorState& s = d.state;
  s.PcbSysopNextFlag = s.PcbSysopNextFlag == letter ? " " : letter;
  if (d.ToLocal()) StatusLine(d, StatusMode::Full);
}

// HH:MM of the clock.
std::string ClockHhMm(Door& d) {
  return HhMmText(d.clock.Now());
}

// F5: the sysop leaves to an interactive shell while the caller waits.
void SysopShell(Door& d) {
  if (!d.runShell) return;
  NewLines(d, 1);
  PrintAt(d, "Sysop has exited to DOS ...", {.fg = kLightRed, .newLine = true});
  NewLines(d, 1);
  Console& c = d.console;
  c.SetWindow(1, 25);
  c.SetAttr(kGreyOnBlack);
  c.ClearWindow();
  d.Present();
  d.runShell();
  c.ClearWindow();
  NoteKey(d);
  ClearScreen(d, 0);
  NewLines(d, 2);
  PrintAt(d, "I'm back. Thanks for waiting!", {.fg = kLightCyan, .newLine = true, .centre = true});
  NewLines(d, 1);
  PrintAt(d, "Press ENTER to continue", {.fg = kLightCyan, .newLine = true, .centre = true});
}

// F9: the local display off or on again.
void ToggleLocalDisplay(Door& d) {
  DoorState& s = d.state;
  Console& c = d.console;
  if (s.LocalDisplayOn != 0) {
    s.LocalDisplayOn = 0;
    c.SetWindow(1, 25);
    c.SetAttr(kGreyOnBlack);
    c.ClearWindow();
    c.SetCursor(1, 1);
    c.SetCursorVisible(false);
    return;
  }
  s.LocalDisplayOn = -1;
  for (int row = 24; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) c.PutCell(row, col, ' ', kBlackOnGrey);
  c.SetWindow(1, 23);
  c.SetAttr(kGreyOnBlack);
  c.SetCursor(1, 1);
  c.SetCursorVisible(true);
  StatusLine(d, StatusMode::Full);
}

// F10: sysop and caller type to each other until the sysop presses Esc. The chat's
// minutes are given back to the caller.
void SysopChat(Door& d) {
  DoorState& s = d.state;
  NoteKey(d);
  const int16_t displayWas = s.LocalDisplayOn;
  s.LocalDisplayOn = -1;
  ClearScreen(d, 0);
  PrintAt(d, "Sysop CHAT active at " + ClockHhMm(d),
          {.fg = kWhite, .row = 1, .column = 1, .newLine = true});
  const int64_t chatStartMonotonic = d.clock.MonotonicMicros();
  const int32_t chatStartIntoMinute = MicrosIntoMinute(d.clock.Now());
  s.InChat = 1;
  s.CursorRow = 3;
  s.CursorColumn = 1;
  for (;;) {
    d.console.SetCursor(s.CursorRow, s.CursorColumn);
    if (s.InputText == "\x1B") break;
    GetInput(d, {.fg = kLightGreen});
  }
  s.InputText.clear();
  NoteKey(d);
  CheckTimeLimits(d, s.LastKeyMicros);
  NewLines(d, 2);
  PrintAt(d, "Sysop CHAT ended at " + ClockHhMm(d), {.fg = kWhite, .newLine = true});
  // Minutes of the chat as the wall clock's minute changes, counted on the monotonic clock
  // (a chat from 23:58 to 00:03 lasted five minutes), so that it never takes time away
  // from the caller.
  const int64_t chatMinutes =
      MinutesBegun(chatStartIntoMinute, d.clock.MonotonicMicros() - chatStartMonotonic);
  s.TimeAdjust = ToInt16(s.TimeAdjust - chatMinutes);
  StatusLine(d, StatusMode::TimesOnly);
  s.InChat = 0;
  s.LocalDisplayOn = displayWas;
  if (displayWas == 0) {
    d.console.SetAttr(kGreyOnBlack);
    d.console.SetWindow(1, 25);
    d.console.ClearWindow();
  }
}

// Ctrl-Right: the author credit on the local screen only.
void ShowCredit(Door& d) {
  DoorState& s = d.state;
  const int16_t row = s.CursorRow;
  const int16_t col = s.CursorColumn;
  Console& c = d.console;
  const uint8_t attr = c.Attr();
  c.SetCursor(1, 1);
  c.SetAttr(0x0F);
  c.Write(s.AuthorCreditText);
  c.SetAttr(attr);
  s.CursorRow = row;
  s.CursorColumn = col;
  c.SetCursor(row, col);
}

// A cursor key: the word for the program when it wants cursor keys, else the sysop's
// adjustment.
bool CursorKey(Door& d, const char* word, void (*adjust)(Door&)) {
  if (d.state.CursorKeysWanted != 0) {
    d.state.InputText = word;
    return true;
  }
  adjust(d);
  return false;
}

// The sysop's adjustments: five minutes more or less for the caller, a level up or down.
void MoreTime(Door& d) {
  d.state.TimeAdjust = ToInt16(d.state.TimeAdjust - 5);
  StatusLine(d, StatusMode::TimesOnly);
}
void LessTime(Door& d) {
  d.state.TimeAdjust = ToInt16(d.state.TimeAdjust + 5);
  StatusLine(d, StatusMode::TimesOnly);
}
void LevelUp(Door& d) {
  ++d.state.SecurityLevel;
  StatusLine(d, StatusMode::Full);
}
void LevelDown(Door& d) {
  --d.state.SecurityLevel;
  StatusLine(d, StatusMode::Full);
}

// The same adjustments on PgUp/PgDn/Ins/Del, offered only while cursor keys are words.
void WhenCursorKeysWanted(Door& d, void (*adjust)(Door&)) {
  if (d.state.CursorKeysWanted == 1) adjust(d);
}

// True for the drop-file kinds whose BBS reads the sysop's "next" flag.
bool PcbKind(const DoorState& s) {
  return s.DropFileKind == kPcboardSys || s.DropFileKind == kUsersSys;
}

}  // namespace

bool HandleSysopKey(Door& d, std::string_view localKey) {
  DoorState& s = d.state;
  return UnderKitTrap(d, kit_line::kSysopKeys, [&]() -> bool {
    const int16_t code = KeyCode(localKey);
    switch (code) {
      case Scan(key::kUp):
        return CursorKey(d, "UP", &MoreTime);
      case Scan(key::kDown):
        return CursorKey(d, "DOWN", &LessTime);
      case Scan(key::kLeft):
        return CursorKey(d, "LEFT", &LevelDown);
      case Scan(key::kRight):
        return CursorKey(d, "RIGHT", &LevelUp);
      case Scan(key::kPgUp):
        WhenCursorKeysWanted(d, &MoreTime);
        return false;
      case Scan(key::kPgDn):
        WhenCursorKeysWanted(d, &LessTime);
        return false;
      case Scan(key::kIns):
        WhenCursorKeysWanted(d, &LevelUp);
        return false;
      case Scan(key::kDel):
        WhenCursorKeysWanted(d, &LevelDown);
        return false;
      case 27:
        if (s.InChat != 1) return false;
        s.InputText = "\x1B";
        return true;
      case Scan(key::kHome):
        ToggleStatusHelp(d);
        return false;
      case Scan(key::kF3):
        FlipToggle(d, s.PrinterOn);
        return false;
      case Scan(key::kF4):
        FlipToggle(d, s.PageBellOn);
        return false;
      case Scan(key::kF5):
        SysopShell(d);
        return false;
      case Scan(key::kF7):
        FlipToggle(d, s.CallerAlarmOn);
        return false;
      case Scan(key::kF8):
        ExitDoor(d, "Y");
      case Scan(key::kF9):
        ToggleLocalDisplay(d);
        return false;
      case Scan(key::kF10):
        if (s.InChat == 0) SysopChat(d);
        return false;
      case Scan(0x2D):  // Alt-X
        if (PcbKind(s)) FlipNextFlag(d, "X");
        return false;
      case Scan(0x31):  // Alt-N
        if (PcbKind(s)) FlipNextFlag(d, "N");
        return false;
      case Scan(key::kCtrlRight):
        ShowCredit(d);
        return false;
      default:
        return false;
    }
  });
}

}  // namespace hk
