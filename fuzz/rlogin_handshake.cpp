// The RLogin front (the server's handshake reader) on arbitrary bytes.
//
// Input: one byte choosing the board (its field order, whether it glues a prefix before
// the names, the caller-name form), one byte for the size of the pieces the bytes arrive
// in, then the stream. Checked: the outcome and the caller do not depend on how the
// stream is cut; nothing changes once the front has decided; a caller is admitted only
// with the board's secret in the board's field, under a name that carries no control
// byte and none of the tag's marks; what is sent back is the one zero byte or the
// refusal line; the log line holds no control byte and never the secret (but inside the
// caller's name, when the board sent a name that holds it).

#include <string>
#include <vector>

#include "fuzz/fuzz_door.hpp"
#include "serve/rlogin_front.hpp"

namespace {

constexpr char kSecret[] = "fuzz-secret";

struct Outcome {
  hk::serve::FrontStep step = hk::serve::FrontStep::more;
  std::string out, player, log;
};

Outcome Feed(const hk::serve::Board& board, const hk::serve::RLoginSettings& settings,
             std::string_view bytes, size_t piece) {
  auto front = hk::serve::MakeRLoginFront({board}, settings, "192.0.2.1");
  Outcome o;
  o.out = front->Start();
  size_t at = 0;
  while (at < bytes.size() && o.step == hk::serve::FrontStep::more) {
    std::string out;
    o.step = front->Feed(bytes.substr(at, piece), out);
    o.out += out;
    at += piece;
  }
  if (o.step == hk::serve::FrontStep::check) {
    std::string out;
    o.step = front->Check(out);
    o.out += out;
  }
  // A decided front stays decided, whatever comes after.
  if (o.step != hk::serve::FrontStep::more) {
    std::string out;
    if (front->Feed(bytes, out) != o.step || !out.empty())
      hk::fuzz::Finding("a decided front changed its mind");
  }
  o.player = front->admitted().player;
  o.log = front->logLine();
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hk::fuzz::Input in(data, size);
  const uint8_t mode = in.Byte();
  const size_t piece = 1 + in.Byte();
  const std::string_view bytes = in.Rest();

  hk::serve::Board board;
  board.tag = "FZ";
  board.name = "Fuzz";
  board.addresses = {"192.0.2.1"};
  board.secret = kSecret;
  board.secretIsHash = false;
  board.secretInClientUser = (mode & 1) != 0;
  if ((mode & 2) != 0) board.namePrefix = "FZ";
  const hk::serve::RLoginSettings settings{"SPLITJACK", (mode & 4) != 0
                                                            ? hk::serve::CallerForm::tagInBrackets
                                                            : hk::serve::CallerForm::nameAtTag};

  const Outcome whole = Feed(board, settings, bytes, bytes.size() + 1);
  const Outcome cut = Feed(board, settings, bytes, piece);
  if (whole.step != cut.step || whole.player != cut.player || whole.out != cut.out)
    hk::fuzz::Finding("the handshake reads differently by how it is cut");

  for (const char c : whole.log) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) hk::fuzz::Finding("a control byte in the log line");
  }
  // The secret only where the board sent it inside a caller's name (which the log names).
  std::string log = whole.log;
  if (!whole.player.empty())
    for (size_t at; (at = log.find(whole.player)) != std::string::npos;)
      log.erase(at, whole.player.size());
  if (log.find(kSecret) != std::string::npos) hk::fuzz::Finding("the secret in the log line");

  using hk::serve::FrontStep;
  if (whole.step == FrontStep::admitted) {
    if (whole.out != std::string(1, '\0'))
      hk::fuzz::Finding("an admission that is not one zero byte");
    // The fields as the client sent them: the secret must be the board's.
    std::vector<std::string> fields(1);
    for (const char c : bytes.substr(1)) {
      if (c == '\0') {
        if (fields.size() == 3) break;
        fields.emplace_back();
      } else {
        fields.back() += c;
      }
    }
    if (fields.size() < 3) hk::fuzz::Finding("admitted before the handshake's end");
    const std::string& secret = board.secretInClientUser ? fields[0] : fields[1];
    if (secret != kSecret) hk::fuzz::Finding("admitted without the board's secret");
    std::string name = whole.player;
    const bool brackets = settings.form == hk::serve::CallerForm::tagInBrackets;
    if (brackets ? !name.starts_with("[FZ]") : !name.ends_with("@FZ"))
      hk::fuzz::Finding("a caller without the board's tag");
    name = brackets ? name.substr(4) : name.substr(0, name.size() - 3);
    if (name.empty() || name.size() > hk::serve::kMaxCallerName)
      hk::fuzz::Finding("a name out of bounds");
    for (const char c : name) {
      const auto b = static_cast<unsigned char>(c);
      if (b < 0x20 || b == 0x7F || c == '@' || c == '[' || c == ']')
        hk::fuzz::Finding("a name that could pose as another board's caller");
    }
  } else if (whole.step == FrontStep::refused) {
    if (!whole.out.empty() && whole.out != std::string(1, '\0') + "Access denied.\r\n")
      hk::fuzz::Finding("a refusal that says something else");
    if (!whole.player.empty()) hk::fuzz::Finding("a refused caller with a name");
  } else if (!whole.out.empty()) {
    hk::fuzz::Finding("the front spoke before deciding");
  }
  return 0;
}
