#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "door/startup_options.hpp"
#include "dropfile/door_state.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/keyboard.hpp"
#include "platform/signals.hpp"
#include "screen/output.hpp"
#include "terminal/caller_line.hpp"
#include "terminal/console.hpp"
#include "terminal/cursor_report_hold.hpp"

namespace hk {

class SysopSeat;

// The running door: the drop file's record, the output (the caller's terminal, caller line,
// local console, clock), the caller's time in the door, the program's identity and the rest
// of the platform it runs on. Routines take it by reference; nothing reaches for a hidden
// global, so a test builds a Door from fakes. The screen routines take the Output part,
// which reads the record, the time and the identity where the Door keeps them.
struct Door : Output {
  Door(CallerLine& callerLine, Console& localConsole, LocalKeyboard& localKeyboard,
       Clock& doorClock, FileSystem& files)
      : Output(callerLine, localConsole, doorClock, drop, time, identity),
        keyboard(localKeyboard),
        fs(files) {}
  // The output reads the record, the time and the identity of this door's own.
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  // The drop file's record: what the drop file said, and the door's changes to it that the
  // write-back writes (the graphics flag, the security level, the minutes).
  DropFileRecord drop;
  // The caller's time in the door, and the program's identity (the start-up is given it).
  DoorTime time;
  ProgramIdentity identity;

  LocalKeyboard& keyboard;
  FileSystem& fs;
  // The hang-up signals the door and its line watch (main gives the process's own).
  HangupSignals* hangup = &NoHangupSignals();

  // The program's command line, read once at program start.
  StartupOptions options;
  // Environment look-up ("" when unset); tests replace it.
  std::function<std::string(const std::string&)> getEnv;
  // Runs the sysop's interactive shell on the local terminal; empty when there is none.
  std::function<void()> runShell;
  // Where a run-time error's note goes besides HATCHKIT.ERR, one line of text each
  // without line end (the program sets them; empty: nowhere): the door's standard error,
  // when that is not the caller's line, and the system log, which is told only what
  // HATCHKIT.ERR could not be given.
  std::function<void(const std::string&)> noteToStandardError;
  std::function<void(const std::string&)> noteToSystemLog;
  // The sysop's seat on the node's socket, when the door serves one.
  SysopSeat* seat = nullptr;
  // What the door is doing, for the seat's status query: "starting", "menu", "playing".
  const char* activity = "starting";
  // Set by the endings that an orderly exit does not tell apart ("time"), for the seat's
  // watchers; RunDoor knows the others.
  const char* endCause = nullptr;

  // How the caller's line is reached, decided by the start-up from the command-line
  // words STDIO, HANDLE=n, TCP=port and TELNET (and DOOR32.SYS); the line opens it.
  LineKind lineKind = LineKind::Serial;
  int lineHandle = -1;  // HANDLE=n
  int tcpPort = 0;      // TCP=port
  bool telnet = false;  // TELNET: the line carries raw telnet

  // Kit bookkeeping
  std::string BulletinPath;        // first line of the top-ten list as last read
  int16_t pendingErrorNumber = 0;  // a run-time error being handled (ExitDoor logs it)
  int16_t pendingErrorLine = 0;
  int exitCode = 0;  // SetExitCode
  // A sysop chat is running (F10 until Esc).
  bool inChat = false;
  // The caller's H, P, K, M and the sysop's arrow keys end an input as the words UP, DOWN,
  // LEFT, RIGHT instead of adjusting time and level; the start-up leaves it off.
  bool cursorKeysWanted = false;
  // What the caller's terminal may still be answering to the start-up's questions: held
  // across inputs, so that an answer one input leaves half read is still no key.
  CursorReportHold callerHold;

  // Hands held output to the caller and the sysop's terminal, then sleeps until a byte
  // arrives from either side or `maxMs` passes. Every wait of the door goes through here.
  void Wait(int maxMs);
  // Output is complete for now: flush the caller's line and draw the local screen.
  void Present();

 private:
  // True when the last wait found ready a descriptor of the seat's (neither the line's
  // `lineFd` nor the keyboard's): a key typed by the caller costs the seat nothing.
  bool SeatReady(int lineFd) const;
  // The descriptors of a wait and those it found ready, kept so a wait allocates nothing.
  std::vector<int> waitFds_;
  std::vector<int> readyFds_;
  std::vector<int> hungUpFds_;
  bool memoryReleased_ = false;
};

}  // namespace hk
