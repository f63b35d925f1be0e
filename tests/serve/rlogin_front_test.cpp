/*
 * Runs the RLogin front through whole, cut and malformed handshakes and checks what it sends, whom
 * it admits and what it logs, then checks the hashed and plain secret comparisons on their own. A
 * test builds boards with PlainBoard and bytes with Handshake, and Handshook takes them through
 * one front: Start, then Feed until the step is no longer more, then Check if the front asks for
 * it. Result joins the output of those calls, so a test compares the whole exchange. The hashing
 * limits are set outside any object, so the test that lowers them sets them again at its end.
 */
#include "serve/rlogin_front.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "serve/secret_hash.hpp"

namespace hk::serve {
namespace {

using namespace std::string_literals;

// The board's address is not the caller address Handshook passes, so no admission here depends on
// the front matching addresses. The name prefix keeps its default; tests that need one set it
// afterwards.
Board PlainBoard(std::string tag, std::string secret, bool secretFirst = true) {
  Board b;
  b.tag = tag;
  b.name = tag + " BBS";
  b.addresses = {"127.0.0.1"};
  b.secret = std::move(secret);
  b.secretIsHash = false;
  b.secretInClientUser = secretFirst;
  return b;
}

std::string Handshake(const std::string& client, const std::string& server,
                      const std::string& term = "ansi/57600") {
  // The s suffix matters: a plain "\0" literal would be taken as an empty C string and the zero
  // bytes would vanish. Four zeros frame three fields: one leads, and one closes each field.
  return "\0"s + client + "\0"s + server + "\0"s + term + "\0"s;
}

struct Result {
  // A refused handshake leaves player empty, which the refusal tests rely on.
  FrontStep step = FrontStep::more;
  std::string out;  // everything the front said
  std::string player, board, log;
};

// Feeds `bytes` in pieces cut at `cuts`, runs the check when asked, as the server does.
Result Handshook(const std::vector<Board>& boards, const std::string& bytes,
                 std::vector<size_t> cuts = {}, CallerForm form = CallerForm::nameAtTag,
                 const std::string& code = "SPLITJACK") {
  auto front = MakeRLoginFront(boards, RLoginSettings{code, form}, "192.0.2.7");
  Result r;
  r.out = front->Start();
  // The end of the bytes is the last cut, so an empty list means one single Feed. Cuts must
  // ascend: for 23 bytes and a cut at 6, the pieces are bytes 0-5 and 6-22.
  cuts.push_back(bytes.size());
  size_t at = 0;
  for (const size_t cut : cuts) {
    std::string out;
    r.step = front->Feed(std::string_view(bytes).substr(at, cut - at), out);
    r.out += out;
    at = cut;
    // Once the front has decided or wants its check, the remaining pieces are not fed.
    if (r.step != FrontStep::more) break;
  }
  // Feed only reports that a check is due; the secret is judged in Check, whose step replaces
  // Feed's as the final result.
  if (r.step == FrontStep::check) {
    std::string out;
    r.step = front->Check(out);
    r.out += out;
  }
  r.player = front->admitted().player;
  r.board = front->admitted().board;
  r.log = front->logLine();
  return r;
}

TEST(RLoginFront, AdmitsTheBoardsCallerUnderItsTagAndAnswersOneZeroByte) {
  const std::vector<Board> boards{PlainBoard("CNET", "s3cret")};
  const Result r = Handshook(boards, Handshake("s3cret", "Bob Smith"));
  EXPECT_EQ(r.step, FrontStep::admitted);
  EXPECT_EQ(r.out, "\0"s);
  EXPECT_EQ(r.player, "Bob Smith@CNET");
  EXPECT_EQ(r.board, "CNET");
  EXPECT_EQ(Handshook(boards, Handshake("s3cret", "Bob"), {}, CallerForm::tagInBrackets).player,
            "[CNET]Bob");
}

TEST(RLoginFront, TakesTheFieldsInTheBoardsOrderAndItsGluedPrefixOff) {
  // The reverse order: the name in client-user, the secret in server-user.
  const std::vector<Board> reverse{PlainBoard("ALT", "pw", false)};
  EXPECT_EQ(Handshook(reverse, Handshake("Carol", "pw")).player, "Carol@ALT");
  // The same two values in the wrong order must fail, so the front may not try both orders.
  EXPECT_EQ(Handshook(reverse, Handshake("pw", "Carol")).step, FrontStep::refused);

  Board glued = PlainBoard("EN", "pw");
  glued.namePrefix = "EN";
  const Result r = Handshook({glued}, Handshake("pw", "ENdave"));
  EXPECT_EQ(r.step, FrontStep::admitted);
  EXPECT_EQ(r.player, "dave@EN");
  // A name without the board's prefix, or nothing after it, is not taken.
  EXPECT_EQ(Handshook({glued}, Handshake("pw", "dave")).step, FrontStep::refused);
  // Taking "EN" off "EN" leaves an empty name, which is refused like any other empty name.
  EXPECT_EQ(Handshook({glued}, Handshake("pw", "EN")).step, FrontStep::refused);
}

// The bytes a real board's door-server module sent (an RLogin client of the board's own,
// captured on loopback): the secret in client-user, the board's tag glued before the name
// in server-user, and the board's idea of the terminal with speed 57600.
TEST(RLoginFront, AdmitsTheHandshakeABoardsDoorServerModuleSent) {
  const std::string captured = "\0Rq8vTn3LpW\0CBN042carol\0unknown/57600\0"s;
  Board board = PlainBoard("CBN042", "Rq8vTn3LpW");
  // The server-user field is "CBN042carol"; with these six characters taken off, the player
  // becomes "carol" and the tag comes back only as the suffix.
  board.namePrefix = "CBN042";
  const Result r = Handshook({board}, captured);
  EXPECT_EQ(r.step, FrontStep::admitted);
  EXPECT_EQ(r.out, "\0"s);
  EXPECT_EQ(r.player, "carol@CBN042");
  EXPECT_EQ(r.log, "rlogin caller carol@CBN042 (board CBN042, speed 57600)");
  // Without the prefix set, the glued tag would stay in the name: the board's callers
  // would be recorded as CBN042carol@CBN042.
  EXPECT_EQ(Handshook({PlainBoard("CBN042", "Rq8vTn3LpW")}, captured).player, "CBN042carol@CBN042");
}

TEST(RLoginFront, TwoBoardsAtOneAddressAreToldApartByTheirSecrets) {
  // Both boards carry the same address, so the secret alone selects one. "second" has to be found
  // past a first board that does not match.
  const std::vector<Board> boards{PlainBoard("ONE", "first"), PlainBoard("TWO", "second")};
  EXPECT_EQ(Handshook(boards, Handshake("second", "Ann")).player, "Ann@TWO");
  EXPECT_EQ(Handshook(boards, Handshake("first", "Ann")).player, "Ann@ONE");
}

TEST(RLoginFront, AHandshakeCutAnywhereReadsTheSameAndAPartOneWaits) {
  const std::vector<Board> boards{PlainBoard("CNET", "s3cret")};
  const std::string whole = Handshake("s3cret", "Bob");
  // The handshake is 23 bytes long, so the cuts run from 1 to 22 and neither piece is empty. At 22
  // only the closing zero is missing, and the front must still wait for it.
  for (size_t cut = 1; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    const Result r = Handshook(boards, whole, {cut});
    EXPECT_EQ(r.step, FrontStep::admitted);
    EXPECT_EQ(r.player, "Bob@CNET");
    // Only the part before the cut: the front waits for more, says nothing.
    const Result part = Handshook(boards, whole.substr(0, cut));
    EXPECT_EQ(part.step, FrontStep::more);
    EXPECT_EQ(part.out, "");
  }
  // One byte at a time.
  std::vector<size_t> everyByte;
  for (size_t i = 1; i < whole.size(); ++i) everyByte.push_back(i);
  EXPECT_EQ(Handshook(boards, whole, everyByte).player, "Bob@CNET");
}

TEST(RLoginFront, RefusesMalformedAndOversizedHandshakesAsSoonAsTheyAreSeen) {
  const std::vector<Board> boards{PlainBoard("CNET", "s3cret")};
  struct Case {
    const char* what;
    std::string bytes;
    FrontStep step;
  };
  // The three oversized cases below leave the long field without its closing zero. The refusal
  // therefore has to come from the count of bytes, as byte 129 of a user field arrives, and not
  // from the end of the field; otherwise a caller could make the front store without limit.
  const std::string longest(kMaxUserField, 'x');
  const Case cases[] = {
      {"no leading zero", "s3cret\0Bob\0ansi/9600\0"s, FrontStep::refused},
      {"client-user over its bound, cut short", "\0"s + longest + "y", FrontStep::refused},
      {"server-user over its bound", "\0s3cret\0"s + longest + "y", FrontStep::refused},
      {"terminal over its bound", "\0s3cret\0Bob\0"s + std::string(kMaxTerminalField + 1, 't'),
       FrontStep::refused},
      {"terminal at its bound", Handshake("s3cret", "Bob", std::string(kMaxTerminalField, 't')),
       FrontStep::admitted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = Handshook(boards, c.bytes);
    EXPECT_EQ(r.step, c.step);
    if (c.step == FrontStep::refused) {
      EXPECT_EQ(r.player, "");
      // A refusal names no player but still has to leave a line in the log.
      EXPECT_NE(r.log, "");
    }
  }
  // A secret as long as the bound is taken; one byte more is not read at all.
  const std::vector<Board> longSecret{PlainBoard("L", longest)};
  EXPECT_EQ(Handshook(longSecret, Handshake(longest, "Bob")).step, FrontStep::admitted);
  const Result over = Handshook(longSecret, Handshake(longest + "x", "Bob"));
  EXPECT_EQ(over.step, FrontStep::refused);
  EXPECT_NE(over.log.find("client-user field over 128 bytes"), std::string::npos) << over.log;
}

TEST(RLoginFront, AWrongSecretIsRefusedAndNoFieldReachesTheLog) {
  const std::vector<Board> boards{PlainBoard("CNET", "s3cret")};
  // The wrong secrets are one character short, one character long, different in case only, and
  // empty, so a comparison of prefixes or one that ignores case would fail here.
  for (const std::string& given : {"s3cre"s, "s3crett"s, "S3CRET"s, ""s}) {
    SCOPED_TRACE(given);
    const Result r = Handshook(boards, Handshake(given, "Mallory"));
    EXPECT_EQ(r.step, FrontStep::refused);
    EXPECT_EQ(r.out, "\0Access denied.\r\n"s);
    EXPECT_EQ(r.player, "");
    EXPECT_NE(r.log.find("wrong secret"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Mallory"), std::string::npos) << r.log;
    // Searching for an empty string finds it at position 0 in any text, so the check would fail
    // for the empty secret whatever the log says.
    if (!given.empty()) {
      EXPECT_EQ(r.log.find(given), std::string::npos) << r.log;
    }
  }
  // A board that sends its fields the other way round puts the secret where the name is
  // looked for: the log holds neither.
  const Result swapped =
      Handshook({PlainBoard("CNET", "s3cret", false)}, Handshake("s3cret", "Bob"));
  EXPECT_EQ(swapped.step, FrontStep::refused);
  EXPECT_EQ(swapped.log.find("s3cret"), std::string::npos) << swapped.log;
  EXPECT_EQ(swapped.log.find("Bob"), std::string::npos) << swapped.log;
}

TEST(RLoginFront, TakesOnlyNamesThatCannotPoseAsAnotherBoardsCaller) {
  const std::vector<Board> boards{PlainBoard("CNET", "pw")};
  struct Case {
    std::string name;
    bool taken;
  };
  // The characters @, [ and ] build the two caller forms, so a name holding them could read as
  // another board's caller: "Bob@OTHER" would become "Bob@OTHER@CNET". Spaces are taken inside a
  // name but not at its ends, and the length is tried at the bound and one past it.
  const Case cases[] = {
      {"Bob", true},
      {"Mary Ann", true},
      {std::string(kMaxCallerName, 'n'), true},
      {std::string(kMaxCallerName + 1, 'n'), false},
      {"", false},
      {"Bob@OTHER", false},
      {"[OTHER]Bob", false},
      {"Bob]", false},
      {"Bob\r\nEvil", false},
      {"Bob\x1B[2J", false},
      {"Bob\x7F", false},
      {" Bob", false},
      {"Bob ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Handshook(boards, Handshake("pw", c.name)).step,
              c.taken ? FrontStep::admitted : FrontStep::refused);
  }
}

TEST(RLoginFront, AnXtrnTerminalFieldMustNameThisDoorsCode) {
  const std::vector<Board> boards{PlainBoard("CNET", "pw")};
  struct Case {
    std::string terminal;
    std::string code;
    FrontStep step;
  };
  // The code after "xtrn=" is compared whole and without regard to case, and the speed after the
  // slash may be absent. A door with an empty code refuses an xtrn request, while a field without
  // "xtrn=", even an empty one, is not held against the code.
  const Case cases[] = {
      {"xtrn=SPLITJACK/57600", "SPLITJACK", FrontStep::admitted},
      {"XTRN=splitjack", "SPLITJACK", FrontStep::admitted},
      {"xtrn=LORD/57600", "SPLITJACK", FrontStep::refused},
      {"xtrn=SPLITJAC", "SPLITJACK", FrontStep::refused},
      {"xtrn=/57600", "SPLITJACK", FrontStep::refused},
      {"xtrn=SPLITJACK", "", FrontStep::refused},
      {"ansi-bbs/57600", "SPLITJACK", FrontStep::admitted},
      {"", "SPLITJACK", FrontStep::admitted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.terminal + " / " + c.code);
    const Result r =
        Handshook(boards, Handshake("pw", "Bob", c.terminal), {}, CallerForm::nameAtTag, c.code);
    EXPECT_EQ(r.step, c.step);
    if (c.step == FrontStep::refused) {
      EXPECT_EQ(r.out, "\0Access denied.\r\n"s);
    }
  }
}

TEST(SecretHash, AHashMatchesItsOwnSecretOnly) {
  SetHashLimits(HashLimits::minimum);
  // The salt makes two hashes of one secret differ, so a stored hash can be checked only through
  // SecretMatches, never by hashing again and comparing the texts.
  const std::string hash = HashSecret("board secret");
  ASSERT_TRUE(LooksLikeSecretHash(hash)) << hash;
  EXPECT_EQ(hash.find("board secret"), std::string::npos);
  EXPECT_TRUE(SecretMatches(hash, "board secret"));
  EXPECT_FALSE(SecretMatches(hash, "board secreT"));
  EXPECT_FALSE(SecretMatches(hash, ""));
  // Each hash has its own salt.
  EXPECT_NE(HashSecret("board secret"), hash);
  // Texts that are no hash never match, not even the secret itself.
  EXPECT_FALSE(SecretMatches("board secret", "board secret"));
  // A shortened or lengthened hash has to give a plain false, since such text can come from a
  // damaged setting.
  EXPECT_FALSE(SecretMatches(hash.substr(0, hash.size() - 4), "board secret"));
  EXPECT_FALSE(SecretMatches(hash + std::string(200, 'A'), "board secret"));

  Board b = PlainBoard("H", "");
  b.secret = hash;
  // The flag decides how the secret is read. Left false, the hash text itself would be taken as
  // the plain secret.
  b.secretIsHash = true;
  EXPECT_EQ(Handshook({b}, Handshake("board secret", "Eve")).player, "Eve@H");
  EXPECT_EQ(Handshook({b}, Handshake("board secreT", "Eve")).step, FrontStep::refused);
  // Later tests in the same process would otherwise go on with the minimum limits.
  SetHashLimits(HashLimits::interactive);
}

TEST(SecretHash, PlainSecretsCompareWholly) {
  EXPECT_TRUE(PlainSecretMatches("abc", "abc"));
  EXPECT_FALSE(PlainSecretMatches("abc", "ab"));
  EXPECT_FALSE(PlainSecretMatches("abc", "abcd"));
  EXPECT_FALSE(PlainSecretMatches("abc", "abd"));
  // An empty stored secret matches nothing, not even an empty given one, so a board without a
  // secret admits nobody.
  EXPECT_FALSE(PlainSecretMatches("", ""));
}

}  // namespace
}  // namespace hk::serve
