#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "door/door.hpp"

namespace hk {

using EnvironmentLookup = std::function<std::string(const std::string&)>;

// The door configuration file as the start-up takes it: each line trimmed; the drop-file
// path upper-cased (the form its kind is chosen by) and as written, in both the first
// %PCBDRIVE% and %PCBDIR% replaced by the variables' values; lines 5 and 6 when there.
struct DoorConfiguration {
  std::string dropFilePath;
  std::string dropFileAsWritten;
  std::string bbsName;
  std::string sysopFirstName;
  std::string sysopLastName;
  std::optional<std::string> portLine;
  std::optional<std::string> nodeLine;
};
// The configuration file's lines read; error 62 (input past end) below four lines.
DoorConfiguration ParseDoorConfiguration(std::vector<std::string> lines,
                                         const EnvironmentLookup& getEnv);
// The configuration's fields in the drop file's record, lines 5 and 6 (port and node) for
// the kinds that take them from there.
void ApplyDoorConfiguration(const DoorConfiguration& c, DropFileRecord& s);
// True when a DOOR32.SYS hands over the caller's line on its descriptor: a handle of 0 or
// more with comm type 2 (telnet), or, whatever the type, one that is an open socket.
bool Door32HandsOverLine(const DropFileRecord& s, bool handleIsOpenSocket);

// Starts the door of the program `program`: reads the command line, the configuration file
// and the drop file, sets the time references and opens the caller's line, or sets up a
// local door run. Returns only when the door can run.
void DoorStartUp(Door& d, const ProgramIdentity& program);
// Asks the caller's terminal whether it understands ANSI (may set GraphicsOn). True when
// the terminal answered (never in a local run).
bool DetectAnsi(Door& d);

}  // namespace hk
