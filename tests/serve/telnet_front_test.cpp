#include "serve/telnet_front.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "serve/secret_hash.hpp"
#include "serve_test_util.hpp"

namespace hk::serve {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using test::Bytes;
using test::TempDir;

const std::string kOffers = Bytes({255, 251, 1, 255, 251, 3, 255, 253, 31});
const std::string kPrompt = "Name: ";

// One connection's login: what the front sent, and where it stands.
struct Session {
  std::unique_ptr<Front> front;
  std::string sent;
  FrontStep step = FrontStep::more;

  // The client's bytes, and the checks they lead to run at once.
  std::string Send(std::string_view bytes) {
    std::string out;
    step = front->Feed(bytes, out);
    while (step == FrontStep::check) {
      std::string more;
      step = front->Check(more);
      out += more;
    }
    sent += out;
    return out;
  }
  // The same bytes one at a time, as reads may cut them anywhere.
  std::string SendByByte(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) out += Send(std::string_view(&c, 1));
    return out;
  }
};

class TelnetFrontTest : public ::testing::Test {
 protected:
  TelnetFrontTest()
      : accounts_(dir_.File("accounts")), limiter_(LimiterSettings{}, [this] { return now_; }) {
    SetHashLimits(HashLimits::minimum);
    settings_.sleep = [this](milliseconds wait) {
      waits_.push_back(wait);
      now_ += wait;
    };
  }

  Session Connect(const std::string& address = "192.0.2.7") {
    Session s;
    s.front = MakeTelnetFront(accounts_, limiter_, settings_, address);
    s.sent = s.front->Start();
    return s;
  }

  void MakeAccount(const std::string& name, const std::string& password) {
    ASSERT_EQ(accounts_.Add(name, HashSecret(password)), AccountStore::Added::added);
  }

  std::string AccountsFile() const {
    std::ifstream in(dir_.File("accounts"), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  TempDir dir_;
  AccountStore accounts_;
  LoginLimiter::Clock::time_point now_{seconds(5000)};
  LoginLimiter limiter_;
  TelnetFrontSettings settings_;
  std::vector<milliseconds> waits_;
};

TEST_F(TelnetFrontTest, OffersToEchoAndSuppressGoAheadAsksTheWindowAndPromptsForAName) {
  Session s = Connect();
  EXPECT_EQ(s.sent, kOffers + "\r\nSplit Jack\r\n\r\nName: ");
  // The client's answers to the offers get no answer back; its window size is taken.
  EXPECT_EQ(s.Send(Bytes({255, 253, 1, 255, 253, 3, 255, 251, 31})), "");
  EXPECT_EQ(s.Send(Bytes({255, 250, 31, 0, 132, 0, 50, 255, 240})), "");
  EXPECT_EQ(s.step, FrontStep::more);

  // What the client asks for on its own: what a login does is accepted, the rest refused,
  // and an option turned off is acknowledged once.
  struct Case {
    std::string asked, answer;
  };
  const Case cases[] = {
      {Bytes({255, 253, 0}), Bytes({255, 251, 0})},    // DO BINARY: WILL
      {Bytes({255, 251, 0}), Bytes({255, 253, 0})},    // WILL BINARY: DO
      {Bytes({255, 253, 24}), Bytes({255, 252, 24})},  // DO TTYPE: WONT
      {Bytes({255, 251, 24}), Bytes({255, 254, 24})},  // WILL TTYPE: DONT
      {Bytes({255, 253, 5}), Bytes({255, 252, 5})},    // DO STATUS: WONT
      {Bytes({255, 254, 1}), Bytes({255, 252, 1})},    // DONT ECHO: WONT, once
      {Bytes({255, 254, 1}), ""},
      {Bytes({255, 252, 24}), ""},        // WONT of what was never on
      {Bytes({255, 241, 255, 246}), ""},  // NOP, AYT
  };
  for (const Case& c : cases) EXPECT_EQ(s.Send(c.asked), c.answer);

  MakeAccount("Alice", "wonderland");
  s.Send("Alice\r\nwonderland\r\n");
  ASSERT_EQ(s.step, FrontStep::admitted);
  EXPECT_EQ(s.front->admitted().columns, 132);
  EXPECT_EQ(s.front->admitted().rows, 50);
  EXPECT_TRUE(s.front->admitted().telnet);
}

// The same client bytes give the same login however the reads cut them: commands in the
// middle of the name, a window size split over reads with a 255 doubled in it, a CR
// and its LF in two reads, and a 255 in the password.
TEST_F(TelnetFrontTest, CommandsSplitAcrossReadsAreTakenOutWhereverTheyFall) {
  MakeAccount("Bob", std::string("pass\xff"
                                 "word",
                                 9));
  const std::string client = "B" + Bytes({255, 241}) + "o" +
                             Bytes({255, 250, 31, 0, 255, 255, 0, 40}) + Bytes({255, 240}) + "b" +
                             Bytes({255, 251, 31}) + "\r\n" + "pass" + Bytes({255, 255}) +
                             "word\r" + Bytes({0});
  Session whole = Connect();
  whole.Send(client);
  Session cut = Connect();
  cut.SendByByte(client);
  for (Session* s : {&whole, &cut}) {
    EXPECT_EQ(s->step, FrontStep::admitted);
    EXPECT_EQ(s->front->admitted().player, "Bob@TN");
    EXPECT_EQ(s->front->admitted().columns, 255);
    EXPECT_EQ(s->front->admitted().rows, 40);
  }
  EXPECT_EQ(whole.sent, cut.sent);
  EXPECT_EQ(whole.sent,
            kOffers + "\r\nSplit Jack\r\n\r\nName: Bob\r\nPassword: \r\nWelcome, Bob.\r\n");
}

TEST_F(TelnetFrontTest, BackspaceAndDeleteEraseTheNameAsTyped) {
  MakeAccount("Bob", "builder1");
  Session s = Connect();
  EXPECT_EQ(s.Send("Bxx\x7f\x08ob"), "Bxx\b \b\b \bob");
  // Erasing past the start erases nothing.
  EXPECT_EQ(s.Send("\x08\x08\x08\x08\x08"
                   "Bob\r"),
            "\b \b\b \b\b \bBob\r\nPassword: ");
  // The password's erasing shows nothing either.
  EXPECT_EQ(s.Send("builder12\x7f\n"), "\r\nWelcome, Bob.\r\n");
  EXPECT_EQ(s.step, FrontStep::admitted);
  EXPECT_EQ(s.front->admitted().player, "Bob@TN");
}

TEST_F(TelnetFrontTest, NamesThatCouldPoseAsABoardsCallerOrHoldControlBytesAreRefused) {
  struct Case {
    std::string typed, said;
  };
  const Case cases[] = {
      {"Bob@BBS", "A name cannot hold @, [ or ]."},
      {"[BBS]Bob", "A name cannot hold @, [ or ]."},
      {"Bob]", "A name cannot hold @, [ or ]."},
      {"Bo\x01"
       "b",
       "A name cannot hold control characters."},
      {"Bob\x1b[A", "A name cannot hold control characters."},
      {std::string(26, 'x'), "A name is at most 25 characters."},
      {std::string(400, 'x'), "A name is at most 25 characters."},
      {"Jos\xc3\xa9", "A name is letters, digits, spaces and punctuation of plain ASCII."},
  };
  for (const Case& c : cases) {
    Session s = Connect();
    const std::string out = s.Send(c.typed + "\r\n");
    EXPECT_NE(out.find("\r\n" + c.said + "\r\nName: "), std::string::npos)
        << c.typed << ": " << out;
    EXPECT_EQ(out.find("Password"), std::string::npos) << c.typed;
    EXPECT_EQ(s.step, FrontStep::more);
  }
  // The third refused name ends the call; nothing in the log is a raw control byte.
  Session s = Connect();
  s.Send("a@b\r\n[x]\r\n");
  EXPECT_EQ(s.step, FrontStep::more);
  // Nothing after the last word is answered, not even a telnet command.
  EXPECT_EQ(
      s.Send("Evil\x1b]0;x\x07\r\n" + Bytes({255, 253, 99})),
      "Evil]0;x\r\nA name cannot hold control characters.\r\nToo many failed tries. Goodbye.\r\n");
  EXPECT_EQ(s.step, FrontStep::refused);
  const std::string log = s.front->logLine();
  EXPECT_NE(log.find("Evil\\x1b]0;x\\x07"), std::string::npos) << log;
  // Spaces around a name are not part of it; an empty line asks again.
  MakeAccount("Bob", "builder1");
  Session spaced = Connect();
  EXPECT_EQ(spaced.Send("\r\n   \r\n"), "\r\nName:    \r\nName: ");
  spaced.Send("  Bob \r\nbuilder1\r\n");
  EXPECT_EQ(spaced.front->admitted().player, "Bob@TN");
}

TEST_F(TelnetFrontTest, AWrongPasswordTwiceIsSlowedAndTheRightOneStillGetsIn) {
  MakeAccount("Alice", "wonderland");
  Session s = Connect();
  EXPECT_EQ(s.Send("Alice\r\n"), "Alice\r\nPassword: ");
  EXPECT_EQ(s.Send("looking-glass\r\n"), "\r\nWrong name or password.\r\nName: ");
  EXPECT_EQ(s.Send("Alice\r\nrabbit-hole\r\n"),
            "Alice\r\nPassword: \r\nWrong name or password.\r\nName: ");
  EXPECT_EQ(s.step, FrontStep::more);
  EXPECT_EQ(s.Send("alice\r\nwonderland\r\n"), "alice\r\nPassword: \r\nWelcome, Alice.\r\n");
  EXPECT_EQ(s.step, FrontStep::admitted);
  // The name as the account has it, with the telnet players' tag.
  EXPECT_EQ(s.front->admitted().player, "Alice@TN");
  EXPECT_EQ(s.front->admitted().board, "TN");
  // The first try waited for nothing, each later one longer; a success ends the slowing.
  EXPECT_EQ(waits_, (std::vector<milliseconds>{milliseconds(1000), milliseconds(2000)}));
  EXPECT_EQ(limiter_.WaitFor("Alice"), milliseconds(0));
  // No password is ever sent back or logged.
  for (const char* password : {"looking-glass", "rabbit-hole", "wonderland"}) {
    EXPECT_EQ(s.sent.find(password), std::string::npos) << password;
    EXPECT_EQ(s.front->logLine().find(password), std::string::npos) << password;
  }
}

TEST_F(TelnetFrontTest, ThreeWrongPasswordsEndTheCall) {
  MakeAccount("Alice", "wonderland");
  Session s = Connect("198.51.100.1");
  s.Send("Alice\r\nx1\r\n");
  s.Send("Alice\r\nx2\r\n");
  EXPECT_EQ(s.step, FrontStep::more);
  EXPECT_EQ(
      s.Send("Alice\r\nx3\r\n"),
      "Alice\r\nPassword: \r\nWrong name or password.\r\nToo many failed tries. Goodbye.\r\n");
  EXPECT_EQ(s.step, FrontStep::refused);
  EXPECT_EQ(s.front->logLine(),
            "telnet refused from 198.51.100.1: 3 failed tries, the last: wrong password for Alice");
  // A front that has ended takes nothing more.
  std::string out;
  EXPECT_EQ(s.front->Feed("Alice\r\nwonderland\r\n", out), FrontStep::refused);
  EXPECT_EQ(out, "");
}

// Failures from many addresses slow the name, never lock its player out; one address
// that fails too often is refused while the others are not.
TEST_F(TelnetFrontTest, FailuresSlowANameAndBoundAnAddressButLockNobodyOut) {
  MakeAccount("Alice", "wonderland");
  for (int i = 0; i < 12; ++i) {
    Session guess = Connect("203.0.113." + std::to_string(i));
    guess.Send("Alice\r\nguess" + std::to_string(i) + "\r\n");
    ASSERT_EQ(guess.step, FrontStep::more) << i;
  }
  for (const milliseconds w : waits_) EXPECT_LE(w, milliseconds(16000));
  waits_.clear();
  // Without waiting for the slowing to pass, the player gets in, after the bounded wait.
  Session owner = Connect("192.0.2.50");
  owner.Send("Alice\r\nwonderland\r\n");
  EXPECT_EQ(owner.step, FrontStep::admitted);
  EXPECT_EQ(waits_, std::vector<milliseconds>{milliseconds(16000)});

  // One address's failed logins, on any names, are bounded (10 by default).
  MakeAccount("Bob", "builder1");
  for (int i = 0; i < 10; ++i) {
    Session guess = Connect("203.0.113.200");
    guess.Send("Name" + std::to_string(i) + "x\r\nguess123\r\n");  // no account: no failure
    guess.Send("\r\n");  // back from the new-account question
    guess.Send("Bob\r\nguess" + std::to_string(i) + "\r\n");
    ASSERT_EQ(guess.step, FrontStep::more) << i;
  }
  Session over = Connect("203.0.113.200");
  EXPECT_EQ(
      over.Send("Bob\r\nbuilder1\r\n"),
      "Bob\r\nPassword: \r\nToo many failed logins from your address; please try again later.\r\n");
  EXPECT_EQ(over.step, FrontStep::refused);
  EXPECT_NE(over.front->logLine().find("used up its failed logins"), std::string::npos);
  Session elsewhere = Connect("192.0.2.51");
  elsewhere.Send("Bob\r\nbuilder1\r\n");
  EXPECT_EQ(elsewhere.step, FrontStep::admitted);
}

TEST_F(TelnetFrontTest, ANewNameMakesAnAccountWhenItsPasswordIsTypedTwice) {
  Session s = Connect("192.0.2.9");
  EXPECT_EQ(s.Send("Carol\r\nhunter22\r\n"),
            "Carol\r\nPassword: \r\nThere is no account named Carol.\r\n"
            "To make it, type the same password again (or just Enter to go back): ");
  EXPECT_EQ(s.step, FrontStep::more);
  EXPECT_FALSE(accounts_.Find("Carol"));
  EXPECT_EQ(s.Send("hunter22\r\n"), "\r\nWelcome, Carol.\r\n");
  EXPECT_EQ(s.step, FrontStep::admitted);
  EXPECT_EQ(s.front->admitted().player, "Carol@TN");
  EXPECT_EQ(s.front->logLine(), "telnet player Carol@TN, a new account");

  // The file holds the hash, never the password, and the account works from then on,
  // in any case of its letters.
  const std::string file = AccountsFile();
  EXPECT_NE(file.find("\nCarol\t$argon2id$"), std::string::npos) << file;
  EXPECT_EQ(file.find("hunter22"), std::string::npos);
  settings_.style = TagStyle::prefix;
  Session again = Connect();
  again.Send("CAROL\r\nhunter22\r\n");
  EXPECT_EQ(again.step, FrontStep::admitted);
  EXPECT_EQ(again.front->admitted().player, "[TN]Carol");
  Session wrong = Connect();
  EXPECT_EQ(wrong.Send("carol\r\nhunter23\r\n"),
            "carol\r\nPassword: \r\nWrong name or password.\r\nName: ");
}

TEST_F(TelnetFrontTest, ANewAccountNeedsTwoEqualPasswordsOfTheLeastLength) {
  Session s = Connect();
  EXPECT_EQ(
      s.Send("Dave\r\nabc\r\n"),
      "Dave\r\nPassword: \r\nThere is no account named Dave. A new account needs a password of at "
      "least 6 characters.\r\nName: ");
  s.Send("Dave\r\nopen-pod\r\n");
  EXPECT_EQ(s.Send("open-bay\r\n"), "\r\nThe two passwords differ.\r\nName: ");
  s.Send("Dave\r\nopen-pod\r\n");
  // Enter alone goes back to the name without counting as a failed try.
  EXPECT_EQ(s.Send("\r\n"), "\r\nName: ");
  EXPECT_EQ(s.step, FrontStep::more);
  EXPECT_FALSE(accounts_.Find("Dave"));
  s.Send("Dave\r\nopen-pod\r\n");
  EXPECT_EQ(s.Send("open-pod\r\n"), "\r\nWelcome, Dave.\r\n");
  EXPECT_EQ(s.step, FrontStep::admitted);
  EXPECT_TRUE(accounts_.Find("Dave"));
}

// Two callers making one name at once: the second finds it taken, not overwritten.
TEST_F(TelnetFrontTest, ANameMadeMeanwhileByAnotherCallerIsNotTakenOver) {
  Session first = Connect();
  Session second = Connect();
  first.Send("Erin\r\nfirst-pw\r\n");
  second.Send("erin\r\nsecond-pw\r\n");
  first.Send("first-pw\r\n");
  ASSERT_EQ(first.step, FrontStep::admitted);
  EXPECT_EQ(second.Send("second-pw\r\n"), "\r\nThe name erin was taken a moment ago.\r\nName: ");
  EXPECT_EQ(second.step, FrontStep::more);
  EXPECT_TRUE(SecretMatches(accounts_.Find("Erin")->hash, "first-pw"));
}

// The server runs checks on worker threads: logins and new accounts at once on one store
// and one limiter lose no account and admit every player.
TEST_F(TelnetFrontTest, ChecksOnManyThreadsAtOnceLoseNoAccount) {
  constexpr int kThreads = 8, kEach = 5;  // an address makes 5 new accounts at most
  settings_.sleep = [](milliseconds) {};
  std::vector<std::thread> threads;
  std::atomic<int> admitted{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string name = "T" + std::to_string(t) + "n" + std::to_string(i);
        for (int pass = 0; pass < 2; ++pass) {
          Session s;
          s.front =
              MakeTelnetFront(accounts_, limiter_, settings_, "10.9." + std::to_string(t) + ".1");
          s.front->Start();
          s.Send(name + "\r\npw-" + name + "\r\n");
          if (pass == 0) s.Send("pw-" + name + "\r\n");
          if (s.step == FrontStep::admitted && s.front->admitted().player == name + "@TN")
            ++admitted;
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(admitted, 2 * kThreads * kEach);
  EXPECT_EQ(accounts_.Count(), static_cast<size_t>(kThreads * kEach));
}

// What is typed ahead of a password's answer is dropped (its telnet commands still
// count), as a login prompt drops typeahead after a wrong password.
TEST_F(TelnetFrontTest, TypeaheadBeforeACheckIsDropped) {
  MakeAccount("Alice", "wonderland");
  Session s = Connect();
  std::string out;
  EXPECT_EQ(
      s.front->Feed("Alice\r\nwrong-one\r\nAlice\r\nwonderland\r\n" + Bytes({255, 253, 24}), out),
      FrontStep::check);
  EXPECT_EQ(out, "Alice\r\nPassword: \r\n" + Bytes({255, 252, 24}));
  out.clear();
  EXPECT_EQ(s.front->Check(out), FrontStep::more);
  EXPECT_EQ(out, "Wrong name or password.\r\nName: ");
  EXPECT_EQ(s.Send("Alice\r\nwonderland\r\n"), "Alice\r\nPassword: \r\nWelcome, Alice.\r\n");
}

TEST_F(TelnetFrontTest, AnAccountsFileThatCannotBeReadRefusesTheLoginAndSaysWhyInTheLog) {
  MakeAccount("Alice", "wonderland");
  Session s = Connect();
  s.Send("Alice\r\n");
  {
    std::ofstream damage(dir_.File("accounts"), std::ios::app);
    damage << "no tab here\n";
  }
  EXPECT_EQ(s.Send("wonderland\r\n"),
            "\r\nThe server cannot check accounts just now; please call again later.\r\n");
  EXPECT_EQ(s.step, FrontStep::refused);
  const std::string log = s.front->logLine();
  EXPECT_NE(log.find("accounts: line 3 is not a name, a tab and a hash"), std::string::npos) << log;
  EXPECT_EQ(log.find("wonderland"), std::string::npos);
}

}  // namespace
}  // namespace hk::serve
