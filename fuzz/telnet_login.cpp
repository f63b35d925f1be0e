// The telnet players' login (serve/telnet_front) on arbitrary client bytes, with an
// accounts file that holds one account ("Alice", password "wonder", Ctrl-A, "land": a
// control byte, which nothing echoes, so that the password cannot be sent back by chance).
//
// Input: one byte for the size of the pieces the bytes arrive in, then the stream. Each
// check the front asks for is run at once. Checked: the front ends at most once, and
// says nothing and stays ended after; an admitted player is an account's name of the
// allowed bytes with the telnet tag after one '@' and holds no tag mark of its own; a
// refusal says why in a line; what is sent back never holds the one account's password;
// the log line is printable ASCII only.

#include <memory>
#include <string>

#include "fuzz/fuzz_door.hpp"
#include "serve/accounts.hpp"
#include "serve/login_limiter.hpp"
#include "serve/secret_hash.hpp"
#include "serve/telnet_front.hpp"

namespace {

void CheckPrintable(const std::string& text, const char* what) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F) hk::fuzz::Finding(what);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using hk::serve::FrontStep;
  static const std::string kPassword = "wonder\x01land";
  static const std::string kHash = [] {
    hk::serve::SetHashLimits(hk::serve::HashLimits::minimum);
    return hk::serve::HashSecret(kPassword);
  }();
  hk::fuzz::Input in(data, size);
  const size_t piece = 1 + in.Byte();
  const std::string_view bytes = in.Rest();

  const hk::fuzz::ScratchDir& dir = hk::fuzz::FreshScratch();
  hk::serve::AccountStore accounts(dir.Path() + "/accounts");
  accounts.Add("Alice", kHash);
  hk::serve::LoginLimiter limiter;
  hk::serve::TelnetFrontSettings settings;
  settings.sleep = [](std::chrono::milliseconds) {};
  auto front = hk::serve::MakeTelnetFront(accounts, limiter, settings, "192.0.2.1");

  std::string sent = front->Start();
  FrontStep step = FrontStep::more;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    std::string out;
    const bool ended = step == FrontStep::admitted || step == FrontStep::refused;
    const FrontStep was = step;
    step = front->Feed(bytes.substr(at, piece), out);
    if (ended && (step != was || !out.empty())) hk::fuzz::Finding("an ended front goes on");
    while (step == FrontStep::check) {
      std::string more;
      step = front->Check(more);
      out += more;
    }
    if (step == FrontStep::refused && !ended &&
        (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0))
      hk::fuzz::Finding("a refusal without its line");
    sent += out;
  }
  if (step == FrontStep::admitted) {
    const std::string& player = front->admitted().player;
    const size_t at = player.find('@');
    if (at == std::string::npos || player.substr(at) != "@TN")
      hk::fuzz::Finding("an admitted player without the telnet tag");
    if (hk::serve::CheckAccountName(player.substr(0, at)) != hk::serve::NameFault::none)
      hk::fuzz::Finding("an admitted name no account may have");
    if (!front->admitted().telnet || front->admitted().board != "TN")
      hk::fuzz::Finding("an admitted player not on telnet");
  }
  if (sent.find(kPassword) != std::string::npos) hk::fuzz::Finding("the password sent back");
  CheckPrintable(front->logLine(), "a log line with a byte that is not printable");
  return 0;
}
