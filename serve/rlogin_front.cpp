/*
 * Reads the RLogin handshake byte by byte and decides which board, if any, a caller belongs to.
 * Feed gathers the fields across however many reads they take, and Parsed then looks at the
 * terminal field and asks for Check. Check tries the boards in their order and ends in admitted or
 * refused, both of which are final. The object has no lock, so Feed and Check must not run on it
 * at the same time.
 */
#include "serve/rlogin_front.hpp"

#include <string>
#include <utility>

#include "serve/secret_hash.hpp"

namespace hk::serve {

namespace {

// What a refused caller sees: the handshake's zero byte, then one line.
const std::string kRefusedLine = std::string(1, '\0') + "Access denied.\r\n";

// Folds ASCII letters only, whatever the locale; other bytes must match exactly.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) return false;
  for (size_t i = 0; i < start.size(); ++i)
    if (Lower(text[i]) != Lower(start[i])) return false;
  return true;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

// A name a caller may carry: no control bytes, and none of the characters that mark a
// board's tag in a recorded name, so that no caller can pose as another board's.
bool FitName(std::string_view name) {
  if (name.empty() || name.size() > kMaxCallerName) return false;
  if (name.front() == ' ' || name.back() == ' ') return false;
  for (const char c : name) {
    // Compared as unsigned, since where char is signed a byte above 0x7F would be negative and be
    // taken for a control byte. Such bytes are allowed in names.
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || c == '@' || c == '[' || c == ']') return false;
  }
  return true;
}

class RLoginFront final : public Front {
 public:
  RLoginFront(std::vector<Board> boards, const RLoginSettings& settings, std::string peer)
      : boards_(std::move(boards)), settings_(settings), peer_(std::move(peer)) {}

  std::string Start() override { return {}; }

  FrontStep Feed(std::string_view in, std::string& out) override {
    out.clear();
    // Once the fields are complete, further bytes are dropped and the last step is returned again.
    if (state_ != State::reading) return state_ == State::refused ? FrontStep::refused : step_;
    for (const char c : in) {
      if (field_ < 0) {
        // The handshake's first byte: a zero.
        if (c != '\0') return Refuse("malformed handshake (no leading zero byte)");
        field_ = 0;
        continue;
      }
      if (c == '\0') {
        // The third terminator ends the handshake, and returning here keeps field_ from indexing
        // past fields_. What is left of `in` is dropped.
        if (++field_ == 3) return Parsed(out);
        continue;
      }
      std::string& f = fields_[field_];
      const size_t bound = field_ == 2 ? kMaxTerminalField : kMaxUserField;
      // Tested before appending, so a user field of 128 bytes passes and the 129th byte refuses
      // the connection.
      if (f.size() >= bound) {
        static const char* const kNames[] = {"client-user", "server-user", "terminal"};
        return Refuse(std::string("malformed handshake (") + kNames[field_] + " field over " +
                      std::to_string(bound) + " bytes)");
      }
      f += c;
    }
    return FrontStep::more;
  }

  FrontStep Check(std::string& out) override {
    out.clear();
    // Does nothing unless Feed has asked for the check, so a repeated call gives the same step
    // without hashing again.
    if (state_ != State::checking) return state_ == State::refused ? FrontStep::refused : step_;
    bool nameFits = true;
    for (const Board& b : boards_) {
      const std::string& secret = b.secretInClientUser ? fields_[0] : fields_[1];
      std::string_view name = b.secretInClientUser ? fields_[1] : fields_[0];
      const bool match =
          b.secretIsHash ? SecretMatches(b.secret, secret) : PlainSecretMatches(b.secret, secret);
      if (!match) continue;
      // A matching secret with an unfit name does not end the search, as a later board may share
      // the secret and take the name. With the prefix "AB-", the name "ab-Ann" goes on as "Ann".
      if (!b.namePrefix.empty()) {
        if (!StartsWithNoCase(name, b.namePrefix)) {
          nameFits = false;
          continue;
        }
        name.remove_prefix(b.namePrefix.size());
      }
      // Tested after the prefix is gone, so a name that was nothing but the prefix is empty and is
      // not taken.
      if (!FitName(name)) {
        nameFits = false;
        continue;
      }
      admitted_.board = b.tag;
      admitted_.player = CallerRecordName(name, b.tag, settings_.form);
      admitted_.telnet = false;
      log_ = "rlogin caller " + admitted_.player + " (board " + b.tag + ", speed " + speed_ + ")";
      state_ = State::admitted;
      step_ = FrontStep::admitted;
      out.assign(1, '\0');
      return step_;
    }
    // The fields are never logged: a board that sends them in the other order would
    // put its secret where the name is looked for.
    const FrontStep s = Refuse(
        nameFits ? "wrong secret" : "a name the door does not take, or without the board's prefix");
    out = kRefusedLine;
    return s;
  }

  const Admitted& admitted() const override { return admitted_; }
  std::string logLine() const override { return log_; }

 private:
  enum class State { reading, checking, admitted, refused };

  // Sets the state and the log line but leaves `out` alone; a caller that wants the peer to see a
  // reason fills it itself.
  FrontStep Refuse(std::string why) {
    state_ = State::refused;
    step_ = FrontStep::refused;
    log_ = "rlogin refused from " + peer_ + ": " + std::move(why);
    return step_;
  }

  // All three fields are in: the terminal field says which door; then the secret.
  FrontStep Parsed(std::string& out) {
    std::string_view term = fields_[2];
    // "ansi/9600" gives the type "ansi" and the speed "9600". Without a slash, find returns npos
    // and the whole field is the type.
    const size_t slash = term.find('/');
    std::string_view type = term.substr(0, slash);
    if (slash != std::string_view::npos) {
      std::string_view speed = term.substr(slash + 1);
      // The speed is used only in the log line, so client text gets there only as 1 to 9 digits;
      // otherwise the default stays.
      bool digits = !speed.empty() && speed.size() <= 9;
      for (const char c : speed) digits = digits && c >= '0' && c <= '9';
      if (digits) speed_ = std::string(speed);
    }
    if (StartsWithNoCase(type, "xtrn=")) {
      const std::string_view code = type.substr(5);
      // A type without "xtrn=" needs no code. With an empty doorCode, every "xtrn=" request is
      // refused.
      if (settings_.doorCode.empty() || !EqualNoCase(code, settings_.doorCode)) {
        out = kRefusedLine;
        return Refuse("the terminal field asks for another door");
      }
    }
    state_ = State::checking;
    step_ = FrontStep::check;
    return step_;
  }

  std::vector<Board> boards_;
  RLoginSettings settings_;
  std::string peer_;
  State state_ = State::reading;
  FrontStep step_ = FrontStep::more;
  // While reading, 0 to 2 index fields_: client-user, server-user, terminal.
  int field_ = -1;  // -1 before the leading zero byte, then the field being read
  std::string fields_[3];
  std::string speed_ = "57600";
  Admitted admitted_;
  std::string log_;
};

}  // namespace

std::string CallerRecordName(std::string_view name, std::string_view tag, CallerForm form) {
  if (form == CallerForm::nameAtTag) return std::string(name) + "@" + std::string(tag);
  return "[" + std::string(tag) + "]" + std::string(name);
}

std::unique_ptr<Front> MakeRLoginFront(std::vector<Board> boards, const RLoginSettings& settings,
                                       std::string peerAddress) {
  return std::make_unique<RLoginFront>(std::move(boards), settings, std::move(peerAddress));
}

}  // namespace hk::serve
