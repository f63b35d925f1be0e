#pragma once

#include <string>

#include "dropfile/door_state.hpp"

namespace hk::test {

// The door state as a remote ANSI caller's door has it right after start-up: local
// display on, ANSI in use, line ends set, cursor 1,1, node 1, an hour left at 38400.
// Shared by the unit tests' TestDoor and the fuzz targets' door (which cannot link the
// test framework).
inline void PrepareRemoteAnsiCaller(DoorState& st, const std::string& bbsName) {
  st.LocalDisplayOn = -1;
  st.GraphicsOn = -1;
  st.AnsiRequested = -1;
  st.LocalMode = 0;
  st.Crlf = "\r\n";
  st.CursorRow = 1;
  st.CursorColumn = 1;
  st.NodeNumber = 1;
  st.TimeLeftMinutes = 60;
  st.ConnectSpeed = "38400";
  st.BbsName = bbsName;
  st.CallerName = "JOHN SMITH";
  st.CallerFirstName = "JOHN";
}

}  // namespace hk::test
