#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serve/rlogin_front.hpp"

namespace hk::serve {

// One address and port the server listens on, and the front its connections meet.
struct Listen {
  std::string kind;     // "rlogin" or "telnet"
  std::string address;  // numeric; "0.0.0.0" or "::" for every address
  int port = 0;
};

// The server's configuration file. Lines of `key = value`; `#` begins a comment line;
// a `[board TAG]` line begins a board's section, whose keys belong to that board.
struct ServeConfig {
  std::string gameDirectory;       // game: where the door's files are (one for every node)
  std::string nodeDirectory;       // node_directory: the nodes' private directories
  int nodes = 4;                   // nodes: node numbers 1 to this
  int minutes = 60;                // minutes: a caller's time per call
  int graceSeconds = 60;           // grace: how long a stop lets running games go on
  int hangupSeconds = 15;          // hangup_seconds: how long a door may run on after its
                                   // caller's connection ended before the server hangs it up
  int handshakeSeconds = 5;        // handshake_seconds: an RLogin connection's time to be admitted
  int loginSeconds = 120;          // login_seconds: a telnet player's time to log in
  std::string telnetTag = "TN";    // telnet_tag: the telnet players' tag, never a board's
  std::string accountsPath;        // accounts: the telnet players' accounts file
  int maxPending = 64;             // pending: connections not yet admitted, at most
  int maxPendingPerAddress = 4;    // pending_per_address
  int failuresPerAddress = 10;     // failures_per_address: refusals before an address
  int failureWindowSeconds = 600;  // is shut out for the rest of this window
  std::string doorCode = "SPLITJACK";                // door_code: the code of "xtrn=CODE"
  std::string sysopFirst = "Sysop", sysopLast = "";  // sysop: first and last name
  std::string user;  // user: whom the server runs as when started as root
  std::string door;  // door: the program each node runs (this one by default)
  CallerForm callerForm = CallerForm::nameAtTag;  // caller_name: "name@tag" or "[tag]name"
  std::vector<Listen> listens;  // listen: "KIND ADDRESS:PORT" or "KIND PORT", repeatable
  std::vector<Board> boards;

  bool AnyPlainSecret() const;
};

// Reads the configuration's text; nullopt with the line and what is wrong in `why`.
// `path` is the file's own, for relative game and node directories.
std::optional<ServeConfig> ReadServeConfig(std::string_view text, const std::string& path,
                                           std::string& why);

// The numeric form of an address as the server compares it ("::ffff:10.0.0.1" is
// "10.0.0.1"); empty for a text that is no numeric address.
std::string CanonicalAddress(std::string_view text);

}  // namespace hk::serve
