#include "door/exit.hpp"

#include <cmath>
#include <string>

#include "door/clock_helpers.hpp"
#include "door/drop_files.hpp"
#include "door/error_log.hpp"
#include "door/kit_trap.hpp"
#include "door/startup.hpp"
#include "dropfile/time_accounting.hpp"
#include "screen/display.hpp"
#include "screen/error_report.hpp"
#include "terminal/text.hpp"

namespace hk {

namespace {

// Leading blanks that centre a text of the measured length on 80 columns: the length is
// cut to 78, and a half blank goes to the even neighbour.
std::string CentringBlanks(size_t measured) {
  if (measured > 78) measured = 78;
  const double half = (80.0 - static_cast<double>(measured)) / 2.0;
  return std::string(static_cast<size_t>(std::nearbyint(half)), ' ');
}

// The farewell texts of an orderly "Y" exit.
void Farewell(Door& d) {
  DropFileRecord& s = d.drop;
  NewLines(d, 1);
  const std::string title = "Thank you for using ^" + d.identity.ProgramTitle + "^";
  if (s.GraphicsOn) {
    PrintAt(d, title, {.fg = kYellow, .newLine = true, .centre = true});
  } else {
    const std::string measured = "Thank YOU FOR USING " + d.identity.ProgramTitle;
    PrintAt(d, CentringBlanks(measured.size()) + title, {.fg = kYellow, .newLine = true});
  }
  NewLines(d, 1);
  const std::string bbs = Trim(s.BbsName);
  const std::string reload = "Please wait while |" + bbs + "| reloads.";
  if (s.GraphicsOn) {
    PrintAt(d, reload, {.fg = kLightCyan, .centre = true});
  } else {
    const std::string measured = "PLEASE WAIT WHILE " + bbs + " RELOADS.";
    PrintAt(d, CentringBlanks(measured.size()) + reload, {.fg = kLightCyan});
  }
  PrintAt(d, " ", {.fg = kWhite, .newLine = true});
}

// The local screen that says no writer took the drop file back.
void WriteBackErrorScreen(Door& d) {
  ShowErrorScreen(d, {.clearedRows = 25, .fill = "#", .message = "Error writing System File!!"},
                  [&] { WaitSeconds(d, 4); });
}

// The hang-up of a "G" exit: figures for the caller, then DTR dropped and the modem told
// to hang up.
void HangUp(Door& d) {
  DropFileRecord& s = d.drop;
  SetExitCode(d, s.DropFileKind == kCallinfoBbs || s.DropFileKind == kUserinfoDat ? 1 : 62);
  NewLines(d, 1);
  PrintAt(d, "Minutes Used:" + NumberText(s.MinutesUsed), {.fg = kLightCyan, .newLine = true});
  NewLines(d, 1);
  PrintAt(d, "Thanks for calling, " + s.CallerFirstName + "!",
          {.fg = kLightGreen, .newLine = true});
  if (s.LocalMode) return;
  // The modem commands: a carrier that goes while the door hangs up is what it wants.
  try {
    WaitSeconds(d, 2);
    d.line.ComSetDtr(false);
    WaitSeconds(d, 2);
    d.line.ComSetDtr(true);
    WaitSeconds(d, 2);
    d.line.ComSend("ATH1" + d.term.Crlf);
    WaitSeconds(d, 2);
  } catch (const CarrierLoss&) {
  }
}

}  // namespace

void ExitDoor(Door&, std::string_view how) {
  throw ExitRequest{ToUpper(how)};
}

void CarrierLost(Door&) {
  throw CarrierLoss{};
}

void CarryOutExit(Door& d, std::string_view how) {
  const std::string kind = ToUpper(how);
  DropFileRecord& s = d.drop;
  UnderKitTrap(d, kit_line::kExitDoor, [&] {
    if (d.options.local) {
      d.console.SetAttr(kGreyOnBlack);
      d.console.Write("\r\nReturning you to DOS\r\n");
    } else {
      if (kind == "Y") Farewell(d);
      // The figures the drop file and the hang-up report are those of the moment of the exit.
      UpdateTimeFigures(s, d.time, d.clock);
      const bool goodbye = kind == "G";
      if (!WriteDropFile(d, goodbye)) WriteBackErrorScreen(d);
      if (goodbye) HangUp(d);
    }
    if (d.pendingErrorNumber != 0)
      AppendErrorLog(d, d.pendingErrorNumber, d.pendingErrorLine, true);
  });
}

void CarryOutCarrierLost(Door& d) {
  DropFileRecord& s = d.drop;
  UnderKitTrap(d, kit_line::kExitDoor, [&] {
    if (s.LocalDisplayOn) {
      ClearScreen(d, 0);
      Console& c = d.console;
      c.SetCursor(10, 20);
      c.SetAttr(kLightRedOnBlack);
      c.Write("Carrier lost ...");
      c.SetAttr(kLightCyanOnBlack);
      c.Write(" Loading " + s.BbsName);
      c.SetAttr(kGreyOnBlack);
    }
  });
  CarryOutExit(d, "N");
}

void SetExitCode(Door& d, int code) {
  d.exitCode = code;
}

}  // namespace hk
