#pragma once

namespace hk {

// Hang-up signals. A BBS tells a door that the caller is gone (or that it must end) with
// SIGHUP or SIGTERM; the door treats both as a lost carrier. The handlers only set a flag
// and write one byte to a pipe, so a wait that includes HangupSignalFd() wakes at once.

// Installs the handlers (once; later calls do nothing) and ignores SIGPIPE, so that a
// write to a closed connection fails with EPIPE instead of ending the program.
void InstallHangupSignals();
// True once SIGHUP or SIGTERM has arrived since the handlers were installed.
bool HangupSignalled();
// The read end of the wake-up pipe (-1 before InstallHangupSignals): readable once a
// hang-up signal has arrived, until DrainHangupSignalFd.
int HangupSignalFd();
// Empties the wake-up pipe (the flag stays set), so that waits do not spin on it.
void DrainHangupSignalFd();
// Forgets an arrived hang-up signal: the flag is cleared and the pipe emptied.
void ClearHangupSignal();

// The resize signal (SIGWINCH) of the sysop's terminal, the same way: the handler sets a
// flag and writes one byte to a pipe, so a wait that includes ResizeSignalFd() wakes at
// once, and only when the terminal really changed its size.
void InstallResizeSignal();
// The read end of its wake-up pipe (-1 before InstallResizeSignal).
int ResizeSignalFd();
// True once when the terminal was resized since the last call; empties the pipe.
bool TakeResizeSignal();

}  // namespace hk
