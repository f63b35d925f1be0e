#pragma once

#include <string>

#include "door/door.hpp"
#include "dropfile/door_state.hpp"

namespace hk::test {

// The drop file's record as a remote ANSI caller's door has it right after start-up: local
// display on, ANSI in use, node 1, an hour left at 38400.
// Shared by the unit tests' TestDoor and the fuzz targets' door (which cannot link the
// test framework).
inline void PrepareRemoteAnsiCaller(DropFileRecord& st, const std::string& bbsName) {
  st.LocalDisplayOn = true;
  st.GraphicsOn = true;
  st.AnsiRequested = true;
  st.LocalMode = false;
  st.NodeNumber = 1;
  st.TimeLeftMinutes = 60;
  st.ConnectSpeed = "38400";
  st.BbsName = bbsName;
  st.CallerName = "JOHN SMITH";
  st.CallerFirstName = "JOHN";
}

// The same door's record and terminal: line ends set, cursor 1,1.
inline void PrepareRemoteAnsiCaller(Door& out, const std::string& bbsName) {
  PrepareRemoteAnsiCaller(out.drop, bbsName);
  out.term.Crlf = "\r\n";
  out.term.CursorRow = 1;
  out.term.CursorColumn = 1;
}

}  // namespace hk::test
