#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/caller_encoding.hpp"

namespace hk {

// How the caller reaches the door, chosen from the command line (and DOOR32.SYS).
enum class LineKind { Serial, Stdio, Handle, Tcp };

// What the command line asks for, read once at program start. A keyword counts only as a
// whole word, in any case, so that no configuration path (/usr/local/..., /srv/telnet/...)
// ever makes one.
struct StartupOptions {
  // The first word, unless that word is a keyword; empty when there is none.
  std::string configPath;
  bool local = false;          // LOCAL: the sysop plays, without drop file or caller
  bool stdio = false;          // STDIO: the caller is on standard input and output
  bool telnet = false;         // TELNET: the caller's line carries raw telnet
  std::optional<int> handle;   // HANDLE=n: the caller is on inherited descriptor n
  std::optional<int> tcpPort;  // TCP=port: connect to the BBS on loopback
  // UTF8, CP437 (terminal/caller_encoding): the caller's character set, not measured.
  std::optional<CallerEncoding> encoding;
  // "/n" after the configuration path: the serial IRQ, one digit; "/%IRQ%" (or a word
  // "%IRQ%" beside a "/" word) takes it from the environment variable IRQ instead.
  bool irqGiven = false;
  bool irqFromEnvironment = false;
  int16_t irqDigit = 0;

  // The caller's line the words name: HANDLE= before TCP= before STDIO; Serial when none.
  LineKind NamedLine() const;
};

// Reads the command line's words (the first is the configuration path).
StartupOptions ParseStartupOptions(const std::vector<std::string>& words);
// The blank-separated words of a command line.
std::vector<std::string> CommandLineWords(std::string_view commandLine);
// ParseStartupOptions of the command line's words.
StartupOptions ParseCommandLine(std::string_view commandLine);

}  // namespace hk
