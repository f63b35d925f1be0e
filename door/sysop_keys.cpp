#include "door/sysop_keys.hpp"

#include <optional>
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

// The key code of an extended key.
constexpr int16_t Scan(uint8_t scan) {
  return static_cast<int16_t>(scan << 8);
}

// What a sysop key does to the input that read it: the text that input ends with, if any.
using Ending = std::optional<std::string_view>;

// A key that only acts: the input goes on.
template <void (*Act)(Door&)>
Ending Goes(Door& d, PendingInput&) {
  Act(d);
  return std::nullopt;
}

// A toggle flipped, then the help page shown so the sysop sees its new Y/N.
void FlipToggle(Door& d, bool& flag) {
  flag = !flag;
  d.statusHelpShown = false;
  ToggleStatusHelp(d, SysopHelpLegends(d));
}

// PCBOARD.SYS's "what the BBS does after the caller" flag: the letter, or blank again.
void FlipNextFlag(Door& d, const char* letter) {
  DropFileRecord& s = d.drop;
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
  DropFileRecord& s = d.drop;
  Console& c = d.console;
  if (s.LocalDisplayOn) {
    s.LocalDisplayOn = false;
    c.SetWindow(1, 25);
    c.SetAttr(kGreyOnBlack);
    c.ClearWindow();
    c.SetCursor(1, 1);
    c.SetCursorVisible(false);
    return;
  }
  s.LocalDisplayOn = true;
  for (int row = 24; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) c.PutCell(row, col, ' ', kBlackOnGrey);
  c.SetWindow(1, 23);
  c.SetAttr(kGreyOnBlack);
  c.SetCursor(1, 1);
  c.SetCursorVisible(true);
  StatusLine(d, StatusMode::Full);
}

// F10: sysop and caller type to each other until the sysop presses Esc. The chat's
// minutes are given back to the caller; the input it ran in loses what it had collected.
void SysopChat(Door& d, PendingInput& outer) {
  DropFileRecord& s = d.drop;
  NoteKey(d);
  const bool displayWas = s.LocalDisplayOn;
  s.LocalDisplayOn = true;
  ClearScreen(d, 0);
  PrintAt(d, "Sysop CHAT active at " + ClockHhMm(d),
          {.fg = kWhite, .row = 1, .column = 1, .newLine = true});
  const int64_t chatStartMonotonic = d.clock.MonotonicMicros();
  const int32_t chatStartIntoMinute = MicrosIntoMinute(d.clock.Now());
  d.inChat = true;
  d.term.CursorRow = 3;
  d.term.CursorColumn = 1;
  for (std::string said;;) {
    d.console.SetCursor(d.term.CursorRow, d.term.CursorColumn);
    if (said == "\x1B") break;
    said = GetInput(d, {.fg = kLightGreen}, outer);
  }
  outer.textDropped = true;
  NoteKey(d);
  CheckTimeLimits(d, d.time.LastKeyMicros);
  NewLines(d, 2);
  PrintAt(d, "Sysop CHAT ended at " + ClockHhMm(d), {.fg = kWhite, .newLine = true});
  // Minutes of the chat as the wall clock's minute changes, counted on the monotonic clock
  // (a chat from 23:58 to 00:03 lasted five minutes), so that it never takes time away
  // from the caller.
  const int64_t chatMinutes =
      MinutesBegun(chatStartIntoMinute, d.clock.MonotonicMicros() - chatStartMonotonic);
  s.TimeAdjust = ToInt16(s.TimeAdjust - chatMinutes);
  StatusLine(d, StatusMode::TimesOnly);
  d.inChat = false;
  s.LocalDisplayOn = displayWas;
  if (displayWas == 0) {
    d.console.SetAttr(kGreyOnBlack);
    d.console.SetWindow(1, 25);
    d.console.ClearWindow();
  }
}

// Ctrl-Right: the author credit on the local screen only.
void ShowCredit(Door& d) {
  const int16_t row = d.term.CursorRow;
  const int16_t col = d.term.CursorColumn;
  Console& c = d.console;
  const uint8_t attr = c.Attr();
  c.SetCursor(1, 1);
  c.SetAttr(kWhiteOnBlack);
  c.Write(d.identity.AuthorCreditText);
  c.SetAttr(attr);
  d.term.CursorRow = row;
  d.term.CursorColumn = col;
  c.SetCursor(row, col);
}

// A cursor key: the word for the program when it wants cursor keys, else the sysop's
// adjustment.
Ending CursorKey(Door& d, std::string_view word, void (*adjust)(Door&)) {
  if (d.cursorKeysWanted) return word;
  adjust(d);
  return std::nullopt;
}

// The sysop's adjustments: five minutes more or less for the caller, a level up or down.
void MoreTime(Door& d) {
  d.drop.TimeAdjust = ToInt16(d.drop.TimeAdjust - 5);
  StatusLine(d, StatusMode::TimesOnly);
}
void LessTime(Door& d) {
  d.drop.TimeAdjust = ToInt16(d.drop.TimeAdjust + 5);
  StatusLine(d, StatusMode::TimesOnly);
}
void LevelUp(Door& d) {
  ++d.drop.SecurityLevel;
  StatusLine(d, StatusMode::Full);
}
void LevelDown(Door& d) {
  --d.drop.SecurityLevel;
  StatusLine(d, StatusMode::Full);
}

// The same adjustments on PgUp/PgDn/Ins/Del, offered only while cursor keys are words.
Ending WhenCursorKeysWanted(Door& d, void (*adjust)(Door&)) {
  if (d.cursorKeysWanted) adjust(d);
  return std::nullopt;
}

// True for the drop-file kinds whose BBS reads the sysop's "next" flag.
bool PcbKind(const DropFileRecord& s) {
  return s.DropFileKind == kPcboardSys || s.DropFileKind == kUsersSys;
}

// A legend of the help page: its text at a row and column; a row of 0 is no legend.
struct HelpText {
  int8_t row = 0;
  int8_t column = 0;
  std::string_view text;
};

// One sysop key: what it does and how the help page names it.
struct SysopKey {
  int16_t code;
  // What the key does for the input that read it; the text that input ends with, if any.
  Ending (*act)(Door&, PendingInput&) = nullptr;
  // Instead of `act`: the flag the key flips, whose Y/N follows its legend.
  bool& (*toggle)(Door&) = nullptr;
  // The key acts, and its legend shows, only for the kinds whose BBS reads the "next" flag.
  bool pcbOnly = false;
  HelpText legend = {};
  // The legend for the kinds whose BBS reads the "next" flag, where it differs.
  HelpText pcbLegend = {};
};

// The sysop's keys on the local keyboard. Row 24 of the help page holds the arrows (and
// Alt-N/Alt-X for the kinds that have them), row 25 the function keys.
constexpr SysopKey kSysopKeys[] = {
    {.code = Scan(key::kUp),
     .act = [](Door& d, PendingInput&) { return CursorKey(d, "UP", &MoreTime); },
     .legend = {24, 4, "\x18 = Add Time"},
     .pcbLegend = {24, 33, "\x18 = Time+"}},
    {.code = Scan(key::kDown),
     .act = [](Door& d, PendingInput&) { return CursorKey(d, "DOWN", &LessTime); },
     .legend = {24, 21, "\x19 = Subtract Time"},
     .pcbLegend = {24, 45, "\x19 = Time-"}},
    {.code = Scan(key::kRight),
     .act = [](Door& d, PendingInput&) { return CursorKey(d, "RIGHT", &LevelUp); },
     .legend = {24, 43, "\x1A = Add Level"},
     .pcbLegend = {24, 57, "\x1A = Level+"}},
    {.code = Scan(key::kLeft),
     .act = [](Door& d, PendingInput&) { return CursorKey(d, "LEFT", &LevelDown); },
     .legend = {24, 61, "\x1B = Subtract Level"},
     .pcbLegend = {24, 70, "\x1B = Level-"}},
    {.code = Scan(key::kPgUp),
     .act = [](Door& d, PendingInput&) { return WhenCursorKeysWanted(d, &MoreTime); }},
    {.code = Scan(key::kPgDn),
     .act = [](Door& d, PendingInput&) { return WhenCursorKeysWanted(d, &LessTime); }},
    {.code = Scan(key::kIns),
     .act = [](Door& d, PendingInput&) { return WhenCursorKeysWanted(d, &LevelUp); }},
    {.code = Scan(key::kDel),
     .act = [](Door& d, PendingInput&) { return WhenCursorKeysWanted(d, &LevelDown); }},
    {.code = 27,
     .act = [](Door& d, PendingInput&) -> Ending {
       if (!d.inChat) return std::nullopt;
       return "\x1B";
     }},
    {.code = Scan(key::kHome),
     .act = [](Door& d, PendingInput&) -> Ending {
       ToggleStatusHelp(d, SysopHelpLegends(d));
       return std::nullopt;
     }},
    {.code = Scan(0x31),  // Alt-N
     .act = [](Door& d, PendingInput&) -> Ending {
       FlipNextFlag(d, "N");
       return std::nullopt;
     },
     .pcbOnly = true,
     .legend = {24, 3, "ALT-N = NEXT"}},
    {.code = Scan(0x2D),  // Alt-X
     .act = [](Door& d, PendingInput&) -> Ending {
       FlipNextFlag(d, "X");
       return std::nullopt;
     },
     .pcbOnly = true,
     .legend = {24, 18, "ALT-X = DOS"}},
    {.code = Scan(key::kF3),
     .toggle = [](Door& d) -> bool& { return d.drop.PrinterOn; },
     .legend = {25, 3, "F3=Print"}},
    {.code = Scan(key::kF4),
     .toggle = [](Door& d) -> bool& { return d.drop.PageBellOn; },
     .legend = {25, 16, "F4=Page"}},
    {.code = Scan(key::kF5), .act = &Goes<&SysopShell>, .legend = {25, 28, "F5=Shell"}},
    {.code = Scan(key::kF7),
     .toggle = [](Door& d) -> bool& { return d.drop.CallerAlarmOn; },
     .legend = {25, 38, "F7=Alarm"}},
    {.code = Scan(key::kF8),
     .act = [](Door& d, PendingInput&) -> Ending { ExitDoor(d, "Y"); },
     .legend = {25, 51, "F8=Dump"}},
    {.code = Scan(key::kF9), .act = &Goes<&ToggleLocalDisplay>, .legend = {25, 60, "F9=Display"}},
    {.code = Scan(key::kF10),
     .act = [](Door& d, PendingInput& input) -> Ending {
       if (!d.inChat) SysopChat(d, input);
       return std::nullopt;
     },
     .legend = {25, 72, "F10=Chat"}},
    {.code = Scan(key::kCtrlRight), .act = &Goes<&ShowCredit>},
};

}  // namespace

std::vector<HelpLegend> SysopHelpLegends(Door& d) {
  const bool pcb = PcbKind(d.drop);
  std::vector<HelpLegend> legends;
  for (const SysopKey& k : kSysopKeys) {
    if (k.pcbOnly && !pcb) continue;
    const HelpText& h = pcb && k.pcbLegend.row != 0 ? k.pcbLegend : k.legend;
    if (h.row == 0) continue;
    const char mark = k.toggle == nullptr ? '\0' : k.toggle(d) ? 'Y' : 'N';
    legends.push_back({.row = h.row, .column = h.column, .text = h.text, .mark = mark});
  }
  return legends;
}

std::optional<std::string_view> HandleSysopKey(Door& d, std::string_view localKey,
                                               PendingInput& input) {
  return UnderKitTrap(d, kit_line::kSysopKeys, [&]() -> Ending {
    const int16_t code = KeyCode(localKey);
    for (const SysopKey& k : kSysopKeys) {
      if (k.code != code) continue;
      if (k.pcbOnly && !PcbKind(d.drop)) return std::nullopt;
      if (k.toggle != nullptr) {
        FlipToggle(d, k.toggle(d));
        return std::nullopt;
      }
      return k.act(d, input);
    }
    return std::nullopt;
  });
}

}  // namespace hk
