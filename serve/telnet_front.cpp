/*
 * Runs a telnet caller's login, or the making of a new account, as a state machine fed with raw
 * bytes. Feed sends each byte through Decode, which takes out telnet commands and gives the rest
 * to LineByte and EndLine; a finished password sets a pending job and makes Feed return check.
 * Check does that job with the account store and the limiter, then ends the dialogue or puts the
 * caller back at a prompt. Start comes first, and Feed and Check must take turns, since they share
 * their state without a lock.
 */
#include "serve/telnet_front.hpp"

#include <sodium.h>

#include <array>
#include <stdexcept>
#include <thread>

#include "serve/secret_hash.hpp"
#include "terminal/telnet_line.hpp"

namespace hk::serve {

namespace {

using T = TelnetLine;
constexpr uint8_t kOptNaws = 31;
constexpr uint8_t kCr = 13, kLf = 10, kBs = 8, kDel = 127;
// A line's bytes kept at most; the rest of a longer line is counted, not kept.
constexpr size_t kMaxLine = 256;
// The one subnegotiation that is read takes 5 bytes; others are collected only to find their end.
constexpr size_t kMaxSubnegotiation = 64;
// Window sizes beyond this are taken for noise.
constexpr int kMaxWindow = 1000;

// A name as the server's log may show it: printable ASCII as it is, any other byte as \xNN.
std::string Shown(std::string_view text) {
  // The backslash is escaped too, so typed text cannot pass for an escape: a typed \x0a shows as
  // \x5cx0a, a real line feed as \x0a.
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// clear alone would leave the bytes in the buffer. Only the current length is overwritten, so a
// string that was shortened earlier must have its cut bytes zeroed at that time, as LineByte does.
void Wipe(std::string& secret) {
  if (!secret.empty()) sodium_memzero(secret.data(), secret.size());
  secret.clear();
}

class TelnetFront : public Front {
 public:
  TelnetFront(AccountStore& accounts, LoginLimiter& limiter, const TelnetFrontSettings& settings,
              std::string peer)
      : accounts_(accounts), limiter_(limiter), settings_(settings), peer_(std::move(peer)) {
    admitted_.board = settings_.tag;
    admitted_.telnet = true;
    // LineByte keeps no more than kMaxLine bytes, so a higher limit could not be met and the
    // message would name a wrong number: a setting of 1000 becomes 255.
    if (settings_.maxPassword > kMaxLine - 1) settings_.maxPassword = kMaxLine - 1;
    log_ = "connected";
  }
  // A connection may drop at any stage, with a half-typed line or a password still held.
  ~TelnetFront() override {
    Wipe(line_);
    Wipe(password_);
    Wipe(firstPassword_);
  }

  std::string Start() override {
    std::string out;
    // Recorded as wantYes so that Negotiate takes the client's DO or WILL as the answer to these
    // offers and does not confirm it again.
    ours_[T::kOptEcho] = ours_[T::kOptSga] = Opt::wantYes;
    theirs_[kOptNaws] = Opt::wantYes;
    Command(out, T::kWill, T::kOptEcho);
    Command(out, T::kWill, T::kOptSga);
    Command(out, T::kDo, kOptNaws);
    out += "\r\n" + settings_.title + "\r\n\r\nName: ";
    return out;
  }

  FrontStep Feed(std::string_view in, std::string& out) override {
    if (stage_ == Stage::done) return final_;
    FrontStep step = FrontStep::more;
    for (const char ch : in) {
      // Later bytes of the same chunk must not hide a result: for "secret", CR, LF at the password
      // prompt, CR gives check and LF gives more, and the call still returns check.
      const FrontStep now = Decode(static_cast<uint8_t>(ch), out);
      if (now != FrontStep::more) step = now;
      // Nothing is answered after the last word.
      if (stage_ == Stage::done) break;
    }
    return step;
  }

  FrontStep Check(std::string& out) override {
    // Taken before the work starts, so that a job runs once; a Check with nothing pending changes
    // nothing.
    const Pending pending = pending_;
    pending_ = Pending::none;
    try {
      if (pending == Pending::login) return CheckLogin(out);
      if (pending == Pending::create) return CheckNewAccount(out);
    } catch (const std::exception& e) {
      // The exception may have come before the check's own wipe. The caller gets a general
      // sentence, the log the exception's text.
      Wipe(password_);
      Wipe(firstPassword_);
      return Refuse(out, "The server cannot check accounts just now; please call again later.",
                    std::string("the accounts cannot be used: ") + e.what());
    }
    return stage_ == Stage::done ? final_ : FrontStep::more;
  }

  const Admitted& admitted() const override { return admitted_; }

  // As the server's other fronts word theirs: the server adds where an admitted caller
  // came from.
  std::string logLine() const override {
    // For an admitted player log_ is only a suffix, empty or ", a new account"; otherwise it is
    // the whole reason.
    if (final_ == FrontStep::admitted) return "telnet player " + Shown(admitted_.player) + log_;
    if (final_ == FrontStep::refused) return "telnet refused from " + Shown(peer_) + ": " + log_;
    return "telnet from " + Shown(peer_) + ": " + log_;
  }

 private:
  // name leads to password and then checking; an unknown name goes on to confirm and checking
  // again. Failed tries go back to name, and done is final.
  enum class Stage { name, password, confirm, checking, done };
  enum class Pending { none, login, create };
  // no comes first, so the zero-initialized tables start with every option off. wantYes means
  // offered or asked for, with no answer yet.
  enum class Opt : uint8_t { no, yes, wantYes };
  enum class In : uint8_t { data, cr, iac, verb, sb, sbIac };

  static bool WeDo(uint8_t option) {
    return option == T::kOptEcho || option == T::kOptSga || option == T::kOptBinary;
  }
  static bool TheyMay(uint8_t option) {
    return option == kOptNaws || option == T::kOptSga || option == T::kOptBinary;
  }

  static void Command(std::string& out, uint8_t verb, uint8_t option) {
    out += static_cast<char>(T::kIac);
    out += static_cast<char>(verb);
    out += static_cast<char>(option);
  }

  // Takes one byte and keeps its place in in_, so a command or a CR LF may be split across two
  // calls of Feed.
  FrontStep Decode(uint8_t byte, std::string& out) {
    switch (in_) {
      case In::data:
        if (byte == T::kIac) {
          in_ = In::iac;
          return FrontStep::more;
        }
        if (byte == kCr) {
          in_ = In::cr;
          return EndLine(out);
        }
        if (byte == kLf) return EndLine(out);
        if (byte != 0) LineByte(byte, out);
        return FrontStep::more;
      case In::cr:
        // CR LF and CR NUL end one line, as CR alone does.
        in_ = In::data;
        if (byte == 0 || byte == kLf) return FrontStep::more;
        // The byte belongs to the next line or starts a command. in_ is data by now, so this goes
        // one level deep; CR CR ends two lines.
        return Decode(byte, out);
      case In::iac:
        in_ = In::data;
        // A doubled IAC stands for one data byte 255.
        if (byte == T::kIac) {
          LineByte(byte, out);
        } else if (byte == T::kWill || byte == T::kWont || byte == T::kDo || byte == T::kDont) {
          verb_ = byte;
          in_ = In::verb;
        } else if (byte == T::kSb) {
          sb_.clear();
          in_ = In::sb;
        }
        // Any other command (NOP, AYT, GA, ...) means nothing to a login.
        return FrontStep::more;
      case In::verb:
        in_ = In::data;
        Negotiate(verb_, byte, out);
        return FrontStep::more;
      case In::sb:
        if (byte == T::kIac) {
          in_ = In::sbIac;
        } else if (sb_.size() < kMaxSubnegotiation) {
          sb_ += static_cast<char>(byte);
        } else {
          // A subnegotiation without end must not swallow the caller's typing for ever.
          in_ = In::data;
        }
        return FrontStep::more;
      case In::sbIac:
        if (byte == T::kIac) {
          in_ = In::sb;
          // Doubling applies here too: a window 255 columns wide sends 255 twice, and both must
          // become one byte for the length test in Subnegotiation to hold.
          if (sb_.size() < kMaxSubnegotiation) sb_ += static_cast<char>(byte);
        } else {
          in_ = In::data;
          if (byte == T::kSe) Subnegotiation();
        }
        return FrontStep::more;
    }
    return FrontStep::more;
  }

  // DO and DONT speak of the server's side, WILL and WONT of the client's. A reply goes out only
  // for a change or a refusal, which keeps two ends from confirming each other for ever: the first
  // DO BINARY is answered WILL, a second finds yes and gets nothing. An unsupported option stays
  // no and is refused each time.
  void Negotiate(uint8_t verb, uint8_t option, std::string& out) {
    const bool enable = verb == T::kDo || verb == T::kWill;
    const bool oursSide = verb == T::kDo || verb == T::kDont;
    Opt& state = oursSide ? ours_[option] : theirs_[option];
    const bool supported = oursSide ? WeDo(option) : TheyMay(option);
    const uint8_t yes = oursSide ? T::kWill : T::kDo;
    const uint8_t no = oursSide ? T::kWont : T::kDont;
    if (enable) {
      if (state == Opt::wantYes) {
        state = Opt::yes;  // the answer to our own offer
      } else if (state == Opt::no) {
        if (supported) state = Opt::yes;
        Command(out, supported ? yes : no, option);
      }
    } else {
      if (state == Opt::yes) Command(out, no, option);
      state = Opt::no;
    }
  }

  void Subnegotiation() {
    // The option byte, then columns and rows with the high byte first: 31, 1, 4, 0, 50 means 1 *
    // 256 + 4 = 260 columns and 50 rows. A zero or too large value leaves that dimension as it
    // was.
    if (sb_.size() != 5 || static_cast<uint8_t>(sb_[0]) != kOptNaws) return;
    const auto at = [&](size_t i) { return static_cast<int>(static_cast<uint8_t>(sb_[i])); };
    const int columns = at(1) << 8 | at(2);
    const int rows = at(3) << 8 | at(4);
    if (columns > 0 && columns <= kMaxWindow) admitted_.columns = columns;
    if (rows > 0 && rows <= kMaxWindow) admitted_.rows = rows;
  }

  bool Typing() const {
    return stage_ == Stage::name || stage_ == Stage::password || stage_ == Stage::confirm;
  }

  void LineByte(uint8_t byte, std::string& out) {
    if (!Typing()) return;
    if (byte == kBs || byte == kDel) {
      // Bytes that were not kept are erased first: after 258 typed bytes dropped_ is 2, and two
      // backspaces make the line acceptable again.
      if (dropped_ > 0) {
        --dropped_;
      } else if (!line_.empty()) {
        const auto last = static_cast<uint8_t>(line_.back());
        // pop_back only shortens the string, and a later Wipe would not reach this byte of a
        // password.
        line_.back() = 0;
        line_.pop_back();
        // Back, blank, back: only for a character that was echoed, or the cursor would eat into
        // the prompt.
        if (stage_ == Stage::name && last >= 0x20 && last < 0x7F) out += "\b \b";
      }
      return;
    }
    if (line_.size() >= kMaxLine) {
      ++dropped_;
      return;
    }
    line_ += static_cast<char>(byte);
    // The name is echoed as typed (what can be shown of it); a password never is.
    if (stage_ == Stage::name && byte >= 0x20 && byte < 0x7F) out += static_cast<char>(byte);
  }

  FrontStep EndLine(std::string& out) {
    if (!Typing()) return FrontStep::more;
    out += "\r\n";
    std::string line;
    // The swap and the reset of dropped_ come before any return, so the next prompt starts with an
    // empty line.
    line.swap(line_);
    const bool tooLong = dropped_ > 0;
    dropped_ = 0;
    switch (stage_) {
      case Stage::name: {
        const size_t first = line.find_first_not_of(' ');
        const std::string name = first == std::string::npos
                                     ? ""
                                     : line.substr(first, line.find_last_not_of(' ') + 1 - first);
        // Enter alone, or only spaces, asks again without using up a try. In the trimming above, "
        // bob " has first 2 and last 4, so 4 + 1 - 2 = 3 characters are kept.
        if (name.empty() && !tooLong) {
          out += "Name: ";
          return FrontStep::more;
        }
        const NameFault fault = tooLong ? NameFault::tooLong : CheckAccountName(name);
        if (fault != NameFault::none) {
          out += NameFaultText(fault);
          out += "\r\n";
          return Failed(out, "gave a name that cannot be taken: \"" + Shown(name) + "\"");
        }
        name_ = name;
        stage_ = Stage::password;
        out += "Password: ";
        return FrontStep::more;
      }
      case Stage::password:
        if (tooLong || line.size() > settings_.maxPassword) {
          Wipe(line);
          out +=
              "A password is at most " + std::to_string(settings_.maxPassword) + " characters.\r\n";
          return Failed(out, "gave a password too long for " + Shown(name_));
        }
        password_.swap(line);
        // The slow work is left to Check; until it is done, the stage checking makes LineByte and
        // EndLine ignore what is typed.
        pending_ = Pending::login;
        stage_ = Stage::checking;
        return FrontStep::check;
      case Stage::confirm:
        // The way back for a caller who mistyped the name; it does not count as a failed try.
        if (line.empty() && !tooLong) {
          Wipe(firstPassword_);
          stage_ = Stage::name;
          out += "Name: ";
          return FrontStep::more;
        }
        if (tooLong || line != firstPassword_) {
          Wipe(line);
          Wipe(firstPassword_);
          out += "The two passwords differ.\r\n";
          return Failed(out, "typed two different passwords for a new account " + Shown(name_));
        }
        Wipe(line);
        // CheckNewAccount reads password_, which has been empty since CheckLogin moved the first
        // typing to firstPassword_.
        password_.swap(firstPassword_);
        pending_ = Pending::create;
        stage_ = Stage::checking;
        return FrontStep::check;
      case Stage::checking:
      case Stage::done:
        break;
    }
    return FrontStep::more;
  }

  FrontStep CheckLogin(std::string& out) {
    if (!limiter_.LoginAllowed(peer_)) {
      Wipe(password_);
      return Refuse(out, "Too many failed logins from your address; please try again later.",
                    "the address has used up its failed logins");
    }
    const std::optional<AccountStore::Account> account = accounts_.Find(name_);
    if (!account) {
      // The minimum is tested for unknown names only, so it never locks out an existing account.
      if (password_.size() < settings_.minPassword) {
        Wipe(password_);
        out += "There is no account named " + name_ +
               ". A new account needs a password of at least " +
               std::to_string(settings_.minPassword) + " characters.\r\n";
        return Failed(out, "gave a short password for a new account " + Shown(name_));
      }
      firstPassword_.swap(password_);
      stage_ = Stage::confirm;
      out += "There is no account named " + name_ +
             ".\r\nTo make it, type the same password again (or just Enter to go back): ";
      return FrontStep::more;
    }
    // The wait comes before the comparison, so a right password is slowed as well.
    const std::chrono::milliseconds wait = limiter_.WaitFor(name_);
    if (wait.count() > 0) {
      if (settings_.sleep)
        settings_.sleep(wait);
      else
        std::this_thread::sleep_for(wait);
    }
    const bool right = SecretMatches(account->hash, password_);
    Wipe(password_);
    if (!right) {
      limiter_.Failed(name_, peer_);
      out += "Wrong name or password.\r\n";
      return Failed(out, "wrong password for " + Shown(name_));
    }
    limiter_.Succeeded(name_);
    return Admit(out, account->name, "");
  }

  FrontStep CheckNewAccount(std::string& out) {
    if (!limiter_.NewAccountAllowed(peer_)) {
      Wipe(password_);
      return Refuse(out, "No more new accounts from your address for now; please try again later.",
                    "the address has made its new accounts for now");
    }
    const std::string hash = HashSecret(password_);
    Wipe(password_);
    // The caller typed the password again since Find saw the name free, and another connection may
    // have taken it meanwhile, so Add's answer decides. Created is reported only after success; a
    // lost name does not count as a new account.
    if (accounts_.Add(name_, hash) == AccountStore::Added::taken) {
      out += "The name " + name_ + " was taken a moment ago.\r\n";
      return Failed(out, "lost the new name " + Shown(name_) + " to another caller");
    }
    limiter_.Created(peer_);
    return Admit(out, name_, ", a new account");
  }

  FrontStep Admit(std::string& out, const std::string& name, const std::string& what) {
    admitted_.player = TaggedName(name, settings_.tag, settings_.style);
    stage_ = Stage::done;
    final_ = FrontStep::admitted;
    out += "Welcome, " + name + ".\r\n";
    log_ = what;
    return final_;
  }

  // A failed step: the name is asked again, unless the tries are used up.
  FrontStep Failed(std::string& out, const std::string& why) {
    // failures_ counts failed steps of every kind and is not reset: with tries at 3, two lead back
    // to the name and the third refuses. Callers wipe their passwords first, as this does not.
    log_ = why;
    if (++failures_ >= settings_.tries)
      return Refuse(out, "Too many failed tries. Goodbye.",
                    std::to_string(failures_) + " failed tries, the last: " + why);
    stage_ = Stage::name;
    out += "Name: ";
    return FrontStep::more;
  }

  FrontStep Refuse(std::string& out, std::string_view line, std::string why) {
    out += line;
    out += "\r\n";
    log_ = std::move(why);
    stage_ = Stage::done;
    final_ = FrontStep::refused;
    return final_;
  }

  AccountStore& accounts_;
  LoginLimiter& limiter_;
  // A copy, since the constructor may lower maxPassword.
  TelnetFrontSettings settings_;
  std::string peer_;

  In in_ = In::data;
  uint8_t verb_ = 0;
  std::string sb_;
  // Indexed by the option byte itself, so 256 entries cover any value a client sends.
  std::array<Opt, 256> ours_{};
  std::array<Opt, 256> theirs_{};

  Stage stage_ = Stage::name;
  Pending pending_ = Pending::none;
  FrontStep final_ = FrontStep::more;
  std::string line_;
  // Bytes typed past kMaxLine and not erased since; above zero, the line is too long.
  size_t dropped_ = 0;
  std::string name_;
  std::string password_;
  std::string firstPassword_;
  int failures_ = 0;
  Admitted admitted_;
  std::string log_;
};

}  // namespace

std::string TaggedName(std::string_view name, std::string_view tag, TagStyle style) {
  if (style == TagStyle::prefix) return "[" + std::string(tag) + "]" + std::string(name);
  return std::string(name) + "@" + std::string(tag);
}

// The front keeps references to accounts and limiter, so both must outlive it.
std::unique_ptr<Front> MakeTelnetFront(AccountStore& accounts, LoginLimiter& limiter,
                                       const TelnetFrontSettings& settings,
                                       std::string peerAddress) {
  return std::make_unique<TelnetFront>(accounts, limiter, settings, std::move(peerAddress));
}

}  // namespace hk::serve
