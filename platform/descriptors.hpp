#pragma once

#include <termios.h>

#include <string_view>

namespace hk {

// Writes all of `data` to `fd`, through partial writes and interruptions (EINTR). A
// descriptor that would block is given a second to take more. False when it does not
// take everything: errno set by the write (ENOSPC for a write of nothing).
bool WriteAll(int fd, std::string_view data);

// True when descriptors `a` and `b` are both open on the one file (device and inode): the
// same terminal, pipe, socket or regular file, whichever descriptors hold it.
bool SameFile(int a, int b);

// `t` with raw input: bytes as typed, no echo, no line editing, no signal keys (Ctrl-C
// is a key for the door), no CR and NL translation, no flow control. The output
// processing, the line format and the read timing are the caller's to set.
termios RawInput(termios t);

}  // namespace hk
