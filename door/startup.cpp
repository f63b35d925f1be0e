#include "door/startup.hpp"

#include <string>
#include <vector>

#include "door/clock_helpers.hpp"
#include "door/drop_files.hpp"
#include "door/exit.hpp"
#include "door/kit_trap.hpp"
#include "door/terminal_reply.hpp"
#include "dropfile/dropfiles.hpp"
#include "dropfile/time_accounting.hpp"
#include "platform/fd_line.hpp"
#include "platform/program_end.hpp"
#include "screen/display.hpp"
#include "screen/status_line.hpp"
#include "terminal/text.hpp"

namespace hk {

namespace {

// Replaces the first `token` in text (in any case) by the environment variable's value.
void ExpandFirst(Door& d, std::string& text, const std::string& token, const std::string& var) {
  const size_t at = ToUpper(text).find(token);
  if (at == std::string::npos) return;
  const std::string value = d.getEnv ? d.getEnv(var) : std::string();
  text.replace(at, token.size(), value);
}

// How the caller's line is reached: the command-line words STDIO, HANDLE=n, TCP=port
// and TELNET. True when one of the first three names the caller's line.
bool ReadLineWords(Door& d) {
  const StartupOptions& o = d.options;
  d.telnet = o.telnet;
  d.lineKind = o.NamedLine();
  if (d.lineKind == LineKind::Handle) d.lineHandle = *o.handle;
  if (d.lineKind == LineKind::Tcp) d.tcpPort = *o.tcpPort;
  return d.lineKind != LineKind::Serial;
}

// A DOOR32.SYS hands the caller over on a descriptor: an open socket of this process, or
// a telnet handle. True when the file named the caller's line.
bool ReadDoor32Line(Door& d) {
  const DoorState& s = d.state;
  const int handle = static_cast<int>(s.Door32Handle);
  if (handle >= 0 && (s.Door32CommType == 2 || IsOpenSocket(handle))) {
    d.lineKind = LineKind::Handle;
    d.lineHandle = handle;
    return true;
  }
  return false;
}

// Clears all 25 rows of the local screen; the text window stays rows 1-23.
void ClearLocalScreen(Door& d) {
  Console& c = d.console;
  c.SetWindow(1, 25);
  c.SetAttr(0x07);
  c.ClearWindow();
  c.SetWindow(1, 23);
}

// Sounds the local bell.
void LocalBell(Door& d) {
  d.console.Teletype(7);
}

// The big "ERROR!" of the start-up's error screens, with the message at row 20.
[[noreturn]] void NoConfigurationScreen(Door& d) {
  Console& c = d.console;
  ClearLocalScreen(d);
  LocalBell(d);
  BigText(d, "ERROR!", "#", 8, 20, MakeAttribute(31, 4));
  c.SetCursor(20, 20);
  c.SetAttr(0x0F);
  c.Write("No Configuration file has been specified!");
  PauseSeconds(d, 5);
  throw ProgramEnd{d.exitCode};
}

// The drop-file path names no format the door knows.
[[noreturn]] void UnknownDropFileScreen(Door& d) {
  Console& c = d.console;
  LocalBell(d);
  c.SetAttr(0x07);
  c.Write(
      "\r\n"
      "Configuration error!  You must specify the path to one of the following:\r\n"
      "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,\r\n"
      "DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT, GTUSER.BBS, TRIBBS.SYS or\r\n"
      "DOOR32.SYS\r\n");
  WaitSeconds(d, 2);
  throw ProgramEnd{d.exitCode};
}

// The settings of a local door run: the sysop plays, without drop file or caller.
void LocalRunSettings(Door& d) {
  DoorState& s = d.state;
  const LocalTime t = d.clock.Now();
  s.CallerName = "SysOp";
  s.CallerFirstName = "SysOp";
  s.TimeLeftMinutes = 999;
  s.TimesOn = 1;
  s.BbsName = "Local";
  s.ComPort = 1;
  s.LocalMode = 1;
  s.NodeNumber = 1;
  s.LocalDisplayOn = -1;
  s.LogonTimeText = HhMmText(t);
  s.LogonMinute = MinuteOfDay(t);
  const std::string date = DateText(t);  // MM-DD-YYYY
  s.LastCallDate = date.substr(0, 2) + date.substr(3, 2) + date.substr(8, 2);
  s.ConnectSpeed = "LOCAL";
  s.LockedSpeed = "LOCAL";
  s.GraphicsOn = -1;
  s.AnsiRequested = -1;
}

// Reads the configuration file and the drop file it names.
void ReadConfiguration(Door& d, const std::string& configPath) {
  DoorState& s = d.state;
  std::vector<std::string> lines = d.fs.ReadLines(configPath);
  if (lines.size() < 4) throw RuntimeError{62, 0};
  for (std::string& l : lines) l = Trim(l);
  s.DropFilePath = ToUpper(lines[0]);
  // The path as written also has its variables replaced: its own spelling wins over a
  // file that differs from it only in case (a stale DOOR.SYS beside the BBS's door.sys).
  std::string asWritten = lines[0];
  for (std::string* path : {&s.DropFilePath, &asWritten}) {
    ExpandFirst(d, *path, "%PCBDRIVE%", "PCBDRIVE");
    ExpandFirst(d, *path, "%PCBDIR%", "PCBDIR");
  }
  d.fs.PreferSpelling(asWritten);
  d.fs.RemoveStaleTemporaries(DosDirectory(s.DropFilePath));
  s.BbsName = lines[1];
  s.SysopFirstName = lines[2];
  s.SysopLastName = lines[3];
  s.SysopName = s.SysopFirstName + " " + s.SysopLastName;

  const int16_t kind = DropFileKindForPath(s.DropFilePath);
  if (kind == kGtuserBbs) {
    if (lines.size() > 4) {
      s.ComPortText = lines[4];
      s.ComPort = ToInt16(NumericValue(s.ComPortText));
    }
    if (lines.size() > 5) drop::StoreNodeNumber(s, lines[5]);
    if (s.ComPort < 1) s.ComPort = 1;
    if (s.NodeNumber < 1) s.NodeNumber = 1;
  }
  if (kind == kLocalRun || !ReadDropFile(d, kind)) UnknownDropFileScreen(d);
}

}  // namespace

void DoorStartUp(Door& d) {
  DoorState& s = d.state;
  UnderKitTrap(d, kit_line::kStartUp, [&] {
    // Temporary files of door runs killed in the middle of a write.
    d.fs.RemoveStaleTemporaries(".");

    s.TimeAdjust = 0;
    s.Crlf = "\r\n";
    StartTimeAccounting(s, d.clock);
    NoteKey(d);
    s.CursorKeysWanted = 0;

    const StartupOptions& o = d.options;
    if (o.irqGiven) {
      s.IrqNumber = o.irqFromEnvironment
                        ? ToInt16(NumericValue(d.getEnv ? d.getEnv("IRQ") : std::string()))
                        : o.irqDigit;
    }
    const bool lineNamed = ReadLineWords(d);

    if (o.local) {
      LocalRunSettings(d);
    } else {
      const std::string configPath = ToUpper(o.configPath);
      if (configPath.empty()) NoConfigurationScreen(d);
      ReadConfiguration(d, configPath);
    }

    if (s.CallerFirstName.empty()) {
      const size_t blank = s.CallerName.find(' ');
      if (blank != std::string::npos) s.CallerFirstName = s.CallerName.substr(0, blank);
    }

    bool remote = lineNamed;
    if (!lineNamed && s.DropFileKind == kDoor32Sys) remote = ReadDoor32Line(d);
    s.LocalMode = s.ConnectSpeed == "LOCAL" ? 1 : 0;
    if (remote && !o.local) s.LocalMode = 0;

    StatusLine(d, StatusMode::Full);
    if (s.LocalMode != 1) {
      d.line.ComOpen(s.ComPort, s.IrqNumber, 8, 0, 0, 3);
    }
    ClearScreen(d, 0);
  });
}

bool DetectAnsi(Door& d) {
  DoorState& s = d.state;
  return UnderKitTrap(d, kit_line::kDetectAnsi, [&] {
    if (s.LocalMode == 1) {
      s.GraphicsOn = -1;
      return false;
    }
    CallerLine& line = d.line;
    line.ComFlushInput();
    d.SendToCaller(" ");
    d.SendToCaller("\x1B[6n");
    d.Present();

    // The wait lasts as long as WaitSeconds(2) would, but ends as soon as the terminal's
    // reply (ESC [ row ; column R) is complete, so none of it is left to be read as keys.
    bool bracket = false;
    ReadTerminalReply(d, d.clock.MonotonicMicros() + WaitSecondsMicros(2), [&](uint8_t c) {
      if (c == '[') bracket = true;
      return bracket && c == 'R';
    });
    if (bracket) {
      s.GraphicsOn = -1;
      line.ComFlushInput();
    }
    return bracket;
  });
}

}  // namespace hk
