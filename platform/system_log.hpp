#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "terminal/local_time.hpp"

namespace hk {

// The system log's socket when nothing else is named.
inline constexpr const char* kSystemLogSocket = "/dev/log";

// One message of the system log as the C library's syslog() sends it: "<" priority ">",
// the time as "Mmm dd hh:mm:ss" (the day padded with a blank), a blank, `tag` "[" pid
// "]: " and the message, control bytes of the message shown as blanks. The priority is
// the facility and level of syslog.h (user messages at level error: 8 + 3 = 11).
std::string SystemLogMessage(int priority, const LocalTime& t, std::string_view tag, pid_t pid,
                             std::string_view message);

// Sends one datagram to the system log's Unix datagram socket at `socketPath` (the way
// syslog() reaches the log daemon; the door is linked statically and does not go through
// the C library's logger, so that the socket can be named). Never blocks and never
// raises a signal: false when nobody listens there or the message is not taken.
bool SendToSystemLog(const std::string& socketPath, std::string_view message);

}  // namespace hk
