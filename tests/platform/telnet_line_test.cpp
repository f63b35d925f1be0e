#include "terminal/telnet_line.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "fakes/fake_clock.hpp"
#include "line_test_util.hpp"
#include "platform/fd_line.hpp"
#include "platform/program_end.hpp"
#include "platform/signals.hpp"
#include "platform/tcp_line.hpp"

namespace hk {
namespace {

using test::ReadFor;
using test::SocketPair;
using test::WaitForChar;
using test::WriteAll;

// Bytes from a list of codes (telnet sequences read best as numbers).
std::string Bytes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s += static_cast<char>(c);
  return s;
}

const std::string kOffers =
    Bytes({255, 251, 1, 255, 251, 3, 255, 253, 3, 255, 251, 0, 255, 253, 0});

// A telnet line over one end of a socket pair, opened as the door opens it; the offers
// it sends at open are already taken off the peer's side.
class TelnetLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    line_.ComOpen(1, 0, 8, 0, 0, 3);
    line_.Flush();
    ASSERT_EQ(ReadFor(sockets_.peer, kOffers.size()), kOffers);
  }
  void TearDown() override { hangup_.Forget(); }
  // Sends client bytes, each piece in a read of its own, and returns the decoded data.
  std::string Feed(std::initializer_list<std::string> pieces) {
    std::string got;
    for (const std::string& piece : pieces) {
      WriteAll(sockets_.peer, piece);
      test::AwaitInput(line_, 1000);
      while (line_.ComCharWaiting()) got += static_cast<char>(line_.ComReadChar().value());
    }
    return got;
  }
  // What the door has sent to the client since the last look.
  std::string Replies(size_t want) {
    line_.Flush();
    return ReadFor(sockets_.peer, want, want == 0 ? 30 : 1000);
  }
  RealClock clock_;
  ProcessHangupSignals hangup_;
  SocketPair sockets_;
  TelnetLine line_{std::make_unique<DescriptorLine>(clock_, hangup_, sockets_.ours, sockets_.ours)};
};

TEST_F(TelnetLineTest, CommandsAreAnsweredAndNeverDelivered) {
  const std::string got = Feed({"a" + Bytes({255, 253, 1}) +   // DO ECHO: the answer to our offer
                                "b" + Bytes({255, 253, 24}) +  // DO TERMINAL-TYPE
                                Bytes({255, 251, 31}) +        // WILL NAWS
                                Bytes({255, 251, 0, 255, 253, 0, 255, 251, 3}) +  // answers
                                Bytes({255, 255}) + "c" + Bytes({255, 241}) +     // IAC IAC, NOP
                                Bytes({255, 250, 24, 0, 255, 255, 'v', 255, 240}) + "d" +
                                Bytes({13, 0}) + "e" + Bytes({13, 10}) + "f" + Bytes({13})});
  EXPECT_EQ(got,
            "ab\xFF"
            "cd\re\rf\r");
  EXPECT_EQ(Replies(6), Bytes({255, 252, 24, 255, 254, 31}));
  EXPECT_EQ(Replies(0), "") << "answers to our own offers get no reply";
}

TEST_F(TelnetLineTest, OptionsCanBeTurnedOffAndOnAgain) {
  struct Case {
    std::string client;
    std::string reply;
  } cases[] = {
      {Bytes({255, 253, 1}), ""},                    // DO ECHO: our offer taken
      {Bytes({255, 254, 1}), Bytes({255, 252, 1})},  // DONT ECHO -> WONT ECHO
      {Bytes({255, 254, 1}), ""},                    // already off
      {Bytes({255, 253, 1}), Bytes({255, 251, 1})},  // DO ECHO -> WILL ECHO
      {Bytes({255, 253, 1}), ""},                    // already on
      {Bytes({255, 251, 3}), ""},                    // WILL SGA: our request granted
      {Bytes({255, 252, 3}), Bytes({255, 254, 3})},  // WONT SGA -> DONT SGA
      {Bytes({255, 251, 3}), Bytes({255, 253, 3})},  // WILL SGA -> DO SGA
      {Bytes({255, 254, 0}), ""},                    // DONT BINARY: our offer refused
      {Bytes({255, 253, 0}), Bytes({255, 251, 0})},  // DO BINARY -> WILL BINARY
      {Bytes({255, 252, 0}), ""},                    // WONT BINARY: our request refused
      {Bytes({255, 251, 0}), Bytes({255, 253, 0})},  // WILL BINARY -> DO BINARY
      {Bytes({255, 251, 1}), Bytes({255, 254, 1})},  // WILL ECHO (client echo) -> DONT
      {Bytes({255, 253, 19}), Bytes({255, 252, 19})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Feed({c.client}), "");
    EXPECT_EQ(Replies(c.reply.size()), c.reply) << static_cast<int>(c.client[2]);
  }
}

TEST_F(TelnetLineTest, SequencesSplitAcrossReads) {
  const std::string got =
      Feed({"x", Bytes({255}), Bytes({253}), Bytes({24}), "y", Bytes({13}), Bytes({10}),
            Bytes({13}), Bytes({0}), Bytes({255}), Bytes({255}), Bytes({255, 250}), Bytes({31, 0}),
            Bytes({80, 255}), Bytes({240}), "z"});
  EXPECT_EQ(got, "xy\r\r\xFFz");
  EXPECT_EQ(Replies(3), Bytes({255, 252, 24}));
}

// Flushing the input drops the caller's data, not the telnet commands among it: a request
// is still refused, also when the flush falls between its bytes.
TEST_F(TelnetLineTest, FlushDropsDataButAnswersCommands) {
  WriteAll(sockets_.peer, "ab" + Bytes({255, 253}));
  test::AwaitInput(line_, 1000);
  line_.ComFlushInput();
  EXPECT_FALSE(line_.ComCharWaiting());
  EXPECT_EQ(Feed({Bytes({24}) + "c"}), "c");
  EXPECT_EQ(Replies(3), Bytes({255, 252, 24}));
}

TEST_F(TelnetLineTest, SubnegotiationWithoutEndIsBounded) {
  const std::string got =
      Feed({Bytes({255, 250, 24}) + std::string(TelnetLine::kMaxSubnegotiation + 10, 'x') + "ok"});
  // At most kMaxSubnegotiation bytes are swallowed; the rest is the caller's again.
  ASSERT_GE(got.size(), 2u);
  EXPECT_LE(got.size(), 12u);
  EXPECT_EQ(got.substr(got.size() - 2), "ok");
}

// A flood of commands that yield no data byte: each look at the line decodes at most one
// receive buffer's worth and returns, saying that more is pending (so the door's wait does
// not sleep); the caller's key behind the flood still arrives.
TEST_F(TelnetLineTest, CommandFloodIsDecodedABufferAtATime) {
  std::string flood;
  for (size_t i = 0; i < 8 * TelnetLine::kReceiveBufferBytes; ++i) flood += Bytes({255, 241});
  WriteAll(sockets_.peer, flood + "k");
  test::AwaitInput(line_, 1000);
  int looks = 0;
  while (!line_.ComCharWaiting()) {
    ASSERT_TRUE(line_.InputPending()) << "after " << looks << " looks";
    ASSERT_LT(++looks, 1000);
    line_.InputMayHaveArrived();
  }
  // 64 KiB of commands took one look per buffer's worth, or near it.
  EXPECT_GE(looks, 15);
  EXPECT_EQ(line_.ComReadChar(), 'k');
  EXPECT_FALSE(line_.InputPending());
}

TEST_F(TelnetLineTest, DataByte255IsDoubled) {
  line_.ComSend(
      "a\xFF"
      "b");
  EXPECT_EQ(Replies(4),
            "a\xFF\xFF"
            "b");
}

TEST_F(TelnetLineTest, XonXoffOnDecodedData) {
  EXPECT_EQ(Feed({Bytes({19})}), "");
  line_.ComSend("held");
  EXPECT_EQ(Replies(0), "");
  EXPECT_EQ(Feed({Bytes({17})}), "");
  EXPECT_EQ(Replies(4), "held");
  // Option 19 inside a command is not XOFF.
  EXPECT_EQ(Feed({Bytes({255, 251, 19})}), "");
  line_.ComSend("go");
  EXPECT_EQ(Replies(5), Bytes({255, 254, 19}) + "go");
}

TEST_F(TelnetLineTest, CarrierLossIsReportedByTheDoorsOperations) {
  EXPECT_FALSE(line_.ComCarrierLost());
  sockets_.ClosePeer();
  EXPECT_TRUE(line_.ComCarrierLost());
  EXPECT_TRUE(test::ReportsLoss([&] { line_.ComCharWaiting(); }));
  EXPECT_TRUE(test::ReportsLoss([&] { line_.ComSend("x"); }));
  // The telnet layer's own reads and sends below never report it by throwing.
  EXPECT_FALSE(test::ReportsLoss([&] {
    line_.ComReadChar();
    line_.ComFlushInput();
    line_.Flush();
    line_.ComSetDtr(false);
    line_.ComClose();
  }));
}

TEST_F(TelnetLineTest, IdleReopenSendsNoNewOffers) {
  line_.ComClose();
  line_.ComOpen(1, 0, 8, 0, 0, 3);
  line_.ComSend("k");
  EXPECT_EQ(Replies(1), "k");
  EXPECT_EQ(Feed({"y"}), "y");
}

TEST(TcpLine, ConnectsToTheLoopbackPort) {
  RealClock clock;
  const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(server, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(server, 1), 0);
  ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const int port = ntohs(addr.sin_port);
  {
    TcpLine line(clock, NoHangupSignals(), port);
    const int bbs = ::accept(server, nullptr, nullptr);
    ASSERT_GE(bbs, 0);
    line.ComOpen(1, 0, 8, 0, 0, 3);
    WriteAll(bbs, "hi");
    ASSERT_TRUE(WaitForChar(line));
    EXPECT_EQ(line.ComReadChar(), 'h');
    line.ComSend("yo");
    line.Flush();
    EXPECT_EQ(ReadFor(bbs, 2), "yo");
    ::close(bbs);
    EXPECT_TRUE(line.ComCarrierLost());
  }
  ::close(server);
  // Nobody listens there any more.
  for (int bad : {port, 0, 70000}) {
    try {
      TcpLine line(clock, NoHangupSignals(), bad);
      ADD_FAILURE() << "connected to port " << bad;
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number, 75);
    }
  }
}

// A hang-up signal that arrives once the clock has passed a moment.
class HangupAt : public HangupSignals {
 public:
  HangupAt(Clock& clock, int64_t atMicros) : clock_(clock), at_(atMicros) {}
  bool Arrived() const override { return clock_.MonotonicMicros() >= at_; }

 private:
  Clock& clock_;
  int64_t at_;
};

// A listener whose backlog is full (it never accepts): a further connect is never answered.
struct FullBacklog {
  int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::vector<int> clients;
  int port = 0;
  FullBacklog() {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    EXPECT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(server, 0), 0);
    EXPECT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    port = ntohs(addr.sin_port);
    for (int i = 0; i < 4; ++i) {
      const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      (void)::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      clients.push_back(c);
    }
    ::usleep(100000);  // the handshakes that can complete have completed
  }
  ~FullBacklog() {
    for (const int c : clients) ::close(c);
    ::close(server);
  }
};

// A connect to a full backlog gives up after the bound with the error a refused connect
// gives, or at once as a lost carrier when a hang-up signal arrives.
TEST(TcpLine, FullBacklogGivesUpAfterTheBoundOrAtAHangup) {
  struct Case {
    const char* name;
    int64_t hangupAt;  // monotonic microseconds
    int64_t endsAfter;
    bool carrierLoss;
  };
  const Case cases[] = {
      {"no hang-up", INT64_MAX, TcpLine::kConnectTimeoutMicros, false},
      {"hang-up after a second", 1000000, 1000000, true},
  };
  FullBacklog listener;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeClock clock;
    HangupAt hangup(clock, c.hangupAt);
    try {
      TcpLine line(clock, hangup, listener.port);
      ADD_FAILURE() << "connected";
    } catch (const RuntimeError& e) {
      EXPECT_FALSE(c.carrierLoss);
      EXPECT_EQ(e.number, 75);
    } catch (const CarrierLoss&) {
      EXPECT_TRUE(c.carrierLoss);
    }
    EXPECT_GE(clock.MonotonicMicros(), c.endsAfter);
    EXPECT_LE(clock.MonotonicMicros(), c.endsAfter + 1000000);
  }
}

}  // namespace
}  // namespace hk
