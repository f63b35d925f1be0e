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
#include "screen/error_report.hpp"
#include "screen/status_line.hpp"
#include "terminal/text.hpp"

namespace hk {

namespace {

// Replaces the first `token` in text (in any case) by the environment variable's value.
void ExpandFirst(const EnvironmentLookup& getEnv, std::string& text, const std::string& token,
                 const std::string& var) {
  const size_t at = ToUpper(text).find(token);
  if (at == std::string::npos) return;
  const std::string value = getEnv ? getEnv(var) : std::string();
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
  const DropFileRecord& s = d.drop;
  const int handle = static_cast<int>(s.Door32Handle);
  if (Door32HandsOverLine(s, handle >= 0 && IsOpenSocket(handle))) {
    d.lineKind = LineKind::Handle;
    d.lineHandle = handle;
    return true;
  }
  return false;
}

// Sounds the local bell.
void LocalBell(Door& d) {
  d.console.Teletype(7);
}

// The start-up's error screen for a missing configuration file.
[[noreturn]] void NoConfigurationScreen(Door& d) {
  ShowErrorScreen(
      d, {.clearedRows = 25, .fill = "#", .message = "No Configuration file has been specified!"},
      [&] { PauseSeconds(d, 5); });
  throw ProgramEnd{d.exitCode};
}

// The drop-file path names no format the door knows.
[[noreturn]] void UnknownDropFileScreen(Door& d) {
  Console& c = d.console;
  LocalBell(d);
  c.SetAttr(kGreyOnBlack);
  c.Write(
      "\r\n"
      "Configuration error!  You must specify the path to one of the following:\r\n" +
      DropFileKindList() + "\r\n");
  WaitSeconds(d, 2);
  throw ProgramEnd{d.exitCode};
}

// The settings of a local door run: the sysop plays, without drop file or caller.
void LocalRunSettings(Door& d) {
  DropFileRecord& s = d.drop;
  const LocalTime t = d.clock.Now();
  s.CallerName = "SysOp";
  s.CallerFirstName = "SysOp";
  s.TimeLeftMinutes = 999;
  s.TimesOn = 1;
  s.BbsName = "Local";
  s.ComPort = 1;
  s.LocalMode = true;
  s.NodeNumber = 1;
  s.LocalDisplayOn = true;
  s.LogonTimeText = HhMmText(t);
  s.LogonMinute = MinuteOfDay(t);
  const std::string date = DateText(t);  // MM-DD-YYYY
  s.LastCallDate = date.substr(0, 2) + date.substr(3, 2) + date.substr(8, 2);
  s.ConnectSpeed = "LOCAL";
  s.LockedSpeed = "LOCAL";
  s.GraphicsOn = true;
  s.AnsiRequested = true;
}

// Reads the configuration file and the drop file it names.
void ReadConfiguration(Door& d, const std::string& configPath) {
  DropFileRecord& s = d.drop;
  std::vector<std::string> lines = d.fs.ReadLines(configPath);
  if (lines.size() < 4)
    throw RuntimeError{.number = 62, .path = d.fs.PathOf(configPath), .why = "fewer than 4 lines"};
  const DoorConfiguration c = ParseDoorConfiguration(std::move(lines), d.getEnv);
  s.DropFilePath = c.dropFilePath;
  // Its own spelling wins over a file that differs from it only in case (a stale DOOR.SYS
  // beside the BBS's door.sys).
  d.fs.PreferSpelling(c.dropFileAsWritten);
  d.fs.RemoveStaleTemporaries(DosDirectory(s.DropFilePath));
  ApplyDoorConfiguration(c, s);
  const int16_t kind = DropFileKindForPath(s.DropFilePath);
  const DropFileKindEntry* entry = FindDropFileKind(kind);
  if (entry == nullptr || !ReadDropFile(d, kind)) UnknownDropFileScreen(d);
}

}  // namespace

DoorConfiguration ParseDoorConfiguration(std::vector<std::string> lines,
                                         const EnvironmentLookup& getEnv) {
  if (lines.size() < 4) throw RuntimeError{62, 0};
  for (std::string& l : lines) l = Trim(l);
  DoorConfiguration c;
  c.dropFilePath = ToUpper(lines[0]);
  c.dropFileAsWritten = lines[0];
  for (std::string* path : {&c.dropFilePath, &c.dropFileAsWritten}) {
    ExpandFirst(getEnv, *path, "%PCBDRIVE%", "PCBDRIVE");
    ExpandFirst(getEnv, *path, "%PCBDIR%", "PCBDIR");
  }
  c.bbsName = lines[1];
  c.sysopFirstName = lines[2];
  c.sysopLastName = lines[3];
  if (lines.size() > 4) c.portLine = lines[4];
  if (lines.size() > 5) c.nodeLine = lines[5];
  return c;
}

void ApplyDoorConfiguration(const DoorConfiguration& c, DropFileRecord& s) {
  s.DropFilePath = c.dropFilePath;
  s.BbsName = c.bbsName;
  s.SysopFirstName = c.sysopFirstName;
  s.SysopLastName = c.sysopLastName;
  s.SysopName = s.SysopFirstName + " " + s.SysopLastName;
  const DropFileKindEntry* entry = FindDropFileKind(DropFileKindForPath(s.DropFilePath));
  if (entry != nullptr && entry->portAndNodeInConfiguration) {
    if (c.portLine) {
      s.ComPortText = *c.portLine;
      s.ComPort = ToInt16(NumericValue(s.ComPortText));
    }
    if (c.nodeLine) drop::StoreNodeNumber(s, *c.nodeLine);
    if (s.ComPort < 1) s.ComPort = 1;
    if (s.NodeNumber < 1) s.NodeNumber = 1;
  }
}

bool Door32HandsOverLine(const DropFileRecord& s, bool handleIsOpenSocket) {
  return s.Door32Handle >= 0 && (s.Door32CommType == 2 || handleIsOpenSocket);
}

void DoorStartUp(Door& d, const ProgramIdentity& program) {
  d.identity = program;
  DropFileRecord& s = d.drop;
  UnderKitTrap(d, kit_line::kStartUp, [&] {
    // Temporary files of door runs killed in the middle of a write.
    d.fs.RemoveStaleTemporaries(".");

    s.TimeAdjust = 0;
    d.term.Crlf = "\r\n";
    StartTimeAccounting(d.time, d.clock);
    NoteKey(d);
    d.cursorKeysWanted = false;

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
    s.LocalMode = s.ConnectSpeed == "LOCAL";
    if (remote && !o.local) s.LocalMode = false;

    StatusLine(d, StatusMode::Full);
    if (!s.LocalMode) {
      d.line.ComOpen(s.ComPort, s.IrqNumber, 8, 0, 0, 3);
    }
    ClearScreen(d, 0);
  });
}

bool DetectAnsi(Door& d) {
  DropFileRecord& s = d.drop;
  return UnderKitTrap(d, kit_line::kDetectAnsi, [&] {
    if (s.LocalMode) {
      s.GraphicsOn = true;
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
      s.GraphicsOn = true;
      line.ComFlushInput();
    }
    return bracket;
  });
}

}  // namespace hk
