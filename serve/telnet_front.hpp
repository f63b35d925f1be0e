#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "serve/accounts.hpp"
#include "serve/front.hpp"
#include "serve/login_limiter.hpp"

namespace hk::serve {

// How a player's name and a tag make the name the player file records.
enum class TagStyle {
  suffix,  // Name@TAG
  prefix,  // [TAG]Name
};
std::string TaggedName(std::string_view name, std::string_view tag, TagStyle style);

struct TelnetFrontSettings {
  std::string tag = "TN";  // the telnet players' tag, never a board's
  TagStyle style = TagStyle::suffix;
  std::string title = "Split Jack";  // the first line a caller sees
  int tries = 3;             // wrong passwords and other failed steps before the line closes
  size_t minPassword = 6;    // for a new account
  size_t maxPassword = 128;  // longer input is refused, not cut
  // How Check waits while a name is being slowed; empty: the calling thread sleeps.
  std::function<void(std::chrono::milliseconds)> sleep;
};

// The login of a telnet player, as a front: the telnet server's offers (it echoes, it
// suppresses go-ahead, and asks for the window size), a name, a password (not echoed),
// and for a name without an account the password a second time, which makes the account.
// Telnet commands are taken out of what the client sends wherever they fall; CR LF,
// CR NUL, CR alone and LF alone end a line; backspace and DEL erase. Admitted players
// carry the telnet tag and the door runs with TELNET on the socket.
//
// Check() does the slow part (the password hash, the accounts file, a slowed name's
// wait, at most the limiter's maxDelay): it returns `more` to go on reading, `admitted`
// or `refused`. Bytes that arrive before a check (typed ahead of its answer) are taken
// for their telnet commands only, as a login prompt drops typeahead after a wrong
// password. Feed must not be called while a Check runs.
std::unique_ptr<Front> MakeTelnetFront(AccountStore& accounts, LoginLimiter& limiter,
                                       const TelnetFrontSettings& settings,
                                       std::string peerAddress);

}  // namespace hk::serve
