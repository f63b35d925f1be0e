// `splitjack serve` end to end: the built server on loopback, scripted RLogin callers of a
// listed board playing the built door through it, and the server's bounds under callers
// that cut their handshakes, hold connections open, come in a crowd or from elsewhere.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "serve/secret_hash.hpp"
#include "serve_site.hpp"

namespace hk::test {
namespace {

// The block around Bob bounds his connection, so the log, the record and the emptied node
// directory are looked at once his session is over. DOOR32.SYS has to be read while the door still
// waits at its menu, since the same directory is expected to be empty at the end.
TEST(Serve, ABoardsCallerPlaysAWholeGameOnANodeOfItsOwn) {
  ServeSite site;
  site.Configure("nodes = 3\nminutes = 25\n");
  ASSERT_TRUE(site.Start()) << site.Log();
  {
    RLoginCaller bob(site.port);
    ASSERT_TRUE(bob.Connected());
    bob.Handshake(kBoardSecret, "Bob Smith");
    // The one zero byte comes first, then the door.
    ASSERT_TRUE(bob.WaitFor("Quit before playing", 15000)) << bob.Output() << site.Log();
    // The length is given because a string made from a plain literal would end at the zero byte
    // and compare as empty.
    EXPECT_EQ(bob.Output().substr(0, 2), std::string("\0\x1B", 2));
    // The node's files, private to the server's user, name the caller and the minutes.
    const std::string node = site.game + "/nodes/1";
    struct stat st {};
    ASSERT_EQ(::stat(node.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, site.user);
    const std::string door32 = ReadFile(node + "/DOOR32.SYS");
    // Values from three places meet here: 57600 from the handshake's default terminal field
    // "ansi-bbs/57600", "Combat Net" from the board's name line, and 25 from the minutes setting
    // above. The tag CNET is the board's section name, joined to the caller's name with "@".
    EXPECT_EQ(door32,
              "2\r\n3\r\n57600\r\nCombat Net\r\n0\r\nBob Smith@CNET\r\nBob Smith@CNET\r\n10\r\n"
              "25\r\n1\r\n1\r\n");
    ASSERT_EQ(::stat((node + "/DOOR32.SYS").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // PlayWholeGame searches the output from offset 0, so the menu prompt that has already arrived
    // is found at once and "1" is sent without a second menu being needed.
    ASSERT_TRUE(PlayWholeGame(bob)) << bob.Output();
    EXPECT_TRUE(bob.WaitClosed(15000));
  }
  ASSERT_TRUE(site.WaitLog("ended: exit code", 10000)) << site.Log();
  const std::string& log = site.Log();
  EXPECT_NE(log.find("connection from 127.0.0.1 port"), std::string::npos) << log;
  EXPECT_NE(log.find("node 1: rlogin caller Bob Smith@CNET (board CNET"), std::string::npos) << log;
  EXPECT_NE(log.find("node 1: Bob Smith@CNET ended: exit code 0"), std::string::npos) << log;
  EXPECT_EQ(log.find(kBoardSecret), std::string::npos) << log;
  // The record is the game directory's, under the board's tag; the node's files are gone.
  EXPECT_NE(site.PlayerFile().find("Bob Smith@CNET"), std::string::npos) << site.PlayerFile();
  EXPECT_TRUE(std::filesystem::is_empty(site.game + "/nodes/1"));
  // With no game running, SIGTERM should end the server with status 0. Log() is called again on
  // the next line because "stopped" is written after the earlier checks.
  EXPECT_EQ(site.Stop(), 0) << site.Log();
  EXPECT_NE(site.Log().find("stopped"), std::string::npos);
}

TEST(Serve, TenCallersAtOncePlayOnTenNodesAndEachRecordIsKeptOnce) {
  constexpr int kCallers = 10;
  ServeSite site;
  site.Configure("nodes = 10\npending_per_address = 10\ncaller_name = [tag]name\n");
  ASSERT_TRUE(site.Start()) << site.Log();
  // Each thread writes its own int, which is free of data races. A vector<bool> packs its elements
  // into shared words, so the same writes would race.
  std::vector<int> played(kCallers, 0);
  std::vector<std::thread> threads;
  // The index is captured by value, as the loop changes it while the threads run. The threads make
  // no assertions; they leave their result in played, which is read after the joins.
  for (int i = 0; i < kCallers; ++i)
    threads.emplace_back([&, i] {
      RLoginCaller c(site.port);
      c.Handshake(kBoardSecret, "Player" + std::to_string(i));
      played[i] = PlayWholeGame(c, 30000) && c.WaitClosed(20000);
    });
  for (std::thread& t : threads) t.join();
  // The player file is read only after ten endings are logged, so no game is still under way when
  // the records are counted.
  ASSERT_TRUE(site.WaitLog("ended: exit code 0", 10000, kCallers)) << site.Log();
  const std::string file = site.PlayerFile();
  for (int i = 0; i < kCallers; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(played[i]);
    // Exactly one match shows that writing at the same time neither lost nor doubled a record. The
    // line end in the needle makes it match a whole name and not the start of a longer one.
    EXPECT_EQ(Count(file, "[CNET]Player" + std::to_string(i) + "\r\n"), 1u) << file;
  }
  // Every node was used and every one is free again: an eleventh caller gets node 1.
  const std::string& log = site.Log();
  // Which caller gets which node depends on timing, so the check goes by node number. The colon
  // keeps "node 1:" from matching a line about node 10.
  for (int n = 1; n <= kCallers; ++n)
    EXPECT_NE(log.find("node " + std::to_string(n) + ": rlogin caller"), std::string::npos) << n;
  RLoginCaller late(site.port);
  late.Handshake(kBoardSecret, "Late");
  ASSERT_TRUE(late.WaitFor("Quit before playing", 15000)) << site.Log();
  EXPECT_TRUE(site.WaitLog("node 1: rlogin caller [CNET]Late", 5000)) << site.Log();
}

TEST(Serve, WhenEveryNodeIsBusyTheCallerIsToldSoAndLetGo) {
  ServeSite site;
  site.Configure("nodes = 1\n");
  ASSERT_TRUE(site.Start());
  RLoginCaller first(site.port);
  first.Handshake(kBoardSecret, "First");
  // The first caller must be seen in the door before the second connects; otherwise the second
  // could take the single node.
  ASSERT_TRUE(first.WaitFor("Quit before playing", 15000));
  RLoginCaller second(site.port);
  second.Handshake(kBoardSecret, "Second");
  EXPECT_TRUE(second.WaitClosed(10000));
  // The zero byte that answers a handshake precedes a refusal too, so it is part of the expected
  // output.
  EXPECT_EQ(second.Output(),
            std::string(1, '\0') + "All 1 nodes are busy; please call again later.\r\n");
  EXPECT_TRUE(
      site.WaitLog("Second@CNET (board CNET, speed 57600) from 127.0.0.1: all nodes busy", 5000))
      << site.Log();
  // The first game goes on.
  first.Send("4");
  // Key "4" at the main menu leads to the connection being closed without a game; later tests end
  // their sessions the same way.
  EXPECT_TRUE(first.WaitClosed(15000));
}

TEST(Serve, RefusesWrongSecretsOtherDoorsAndUnlistedAddressesThenShutsTheAddressOut) {
  ServeSite site;
  site.Configure("failures_per_address = 3\nfailure_window_seconds = 600\n");
  ASSERT_TRUE(site.Start());
  {
    RLoginCaller wrong(site.port);
    wrong.Handshake("battery staple", "Mallory");
    EXPECT_TRUE(wrong.WaitClosed(10000));
    // The 17 bytes are the zero byte, the 14 characters of "Access denied." and CR LF. The length
    // must be given because of the leading zero.
    EXPECT_EQ(wrong.Output(), std::string("\0Access denied.\r\n", 17));
  }
  {
    RLoginCaller otherDoor(site.port);
    // The secret is right here; the terminal field alone causes the refusal. The caller reads the
    // same words as for a wrong secret, and the reason appears in the log.
    otherDoor.Handshake(kBoardSecret, "Bob", "xtrn=LORD/57600");
    EXPECT_TRUE(otherDoor.WaitClosed(10000));
    EXPECT_EQ(otherDoor.Output(), std::string("\0Access denied.\r\n", 17));
  }
  {
    // 127.0.0.2 is this machine too, but no board is listed there: nothing is read or said.
    RLoginCaller elsewhere(site.port, "127.0.0.2");
    // The connection itself succeeds, as the listener accepts before the caller's address is
    // judged. The refusal shows as a close that follows.
    ASSERT_TRUE(elsewhere.Connected());
    elsewhere.Handshake(kBoardSecret, "Bob");
    // Closing a socket with unread bytes may reset the connection. ReadSome takes a failed recv as
    // closed just like an orderly end, so either outcome passes.
    EXPECT_TRUE(elsewhere.WaitClosed(10000));
    EXPECT_EQ(elsewhere.Output(), "");
  }
  ASSERT_TRUE(site.WaitLog("wrong secret", 5000)) << site.Log();
  EXPECT_TRUE(site.WaitLog("the terminal field asks for another door", 5000)) << site.Log();
  EXPECT_TRUE(site.WaitLog("refused 127.0.0.2 port", 5000)) << site.Log();
  EXPECT_TRUE(site.WaitLog("no board is listed at this address", 5000)) << site.Log();
  // Two failures from 127.0.0.1: a third shuts it out, and then even the right secret is
  // not read.
  {
    RLoginCaller wrong(site.port);
    wrong.Handshake("guess", "Mallory");
    EXPECT_TRUE(wrong.WaitClosed(10000));
  }
  ASSERT_TRUE(site.WaitLog("127.0.0.1 is shut out for 600 s after 3 refused connections", 5000))
      << site.Log();
  RLoginCaller right(site.port);
  right.Handshake(kBoardSecret, "Bob");
  EXPECT_TRUE(right.WaitClosed(10000));
  // Empty output, without even the zero byte, tells a shut-out address from a refused handshake,
  // which gets the zero byte and "Access denied."
  EXPECT_EQ(right.Output(), "");
  EXPECT_TRUE(site.WaitLog("too many refused connections from this address", 5000)) << site.Log();
  const std::string& log = site.Log();
  // "Mallory" is a name and not a secret, yet it is checked as well: the name sent with a refused
  // secret must stay out of the log.
  for (const char* secret : {kBoardSecret, "battery staple", "guess", "Mallory"})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\n" << log;
}

TEST(Serve, HandshakesCutAtEveryByteLeaveTheServerReady) {
  ServeSite site;
  // Every cut connection comes from one address, so the limit is set far above their number to
  // keep the address from being shut out midway.
  site.Configure("failures_per_address = 100000\n");
  ASSERT_TRUE(site.Start());
  using namespace std::string_literals;
  // The s suffix keeps the zero bytes inside the literals. The whole is 30 bytes: a zero, the 13
  // of the secret, and 16 for the rest with its three zeros.
  const std::string whole = "\0"s + kBoardSecret + "\0Cut\0ansi/57600\0"s;
  // Cuts run from 0, a connection that sends nothing, to 29, which lacks just the closing zero.
  // The complete handshake is left for the caller after the loop.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    RLoginCaller c(site.port);
    c.Send(whole.substr(0, cut));
    c.HangUp();
    // The count grows with the loop: after cut 4 the log must hold five such lines. Waiting for
    // each line keeps the connections one at a time and ties a failure to its cut.
    ASSERT_TRUE(site.WaitLog("ended before it was admitted", 5000, cut + 1)) << cut << site.Log();
  }
  RLoginCaller whole1(site.port);
  whole1.Send(whole);
  EXPECT_TRUE(whole1.WaitFor("Quit before playing", 15000)) << site.Log();
  EXPECT_NE(site.Log().find("node 1: rlogin caller Cut@CNET"), std::string::npos);
}

TEST(Serve, SlowHandshakesHoldNoMoreThanTheirBoundAndOnlyUntilTheirDeadline) {
  ServeSite site;
  // The per-address bound of 3 is below the total of 5, so it is the one the fourth caller meets.
  site.Configure(
      "pending = 5\npending_per_address = 3\nhandshake_seconds = 2\nfailures_per_address = 1000\n");
  ASSERT_TRUE(site.Start());
  std::vector<std::unique_ptr<RLoginCaller>> slow;
  for (int i = 0; i < 3; ++i) {
    slow.push_back(std::make_unique<RLoginCaller>(site.port));
    // Four bytes, the zero and "cor", begin a handshake that is never finished. Without the length
    // the string would be empty.
    slow.back()->Send(std::string("\0cor", 4));
  }
  // The three must be known to the server before the fourth connects, or the fourth could take one
  // of their places.
  ASSERT_TRUE(site.WaitLog("connection from 127.0.0.1", 5000, 3));
  // A fourth from the same address is let go at once.
  const int64_t start = MonotonicMs();
  RLoginCaller fourth(site.port);
  fourth.Handshake(kBoardSecret, "Patient");
  // The limit of 1500 ms is below the 2 s handshake deadline, so a close within it comes from the
  // bound and not from the deadline.
  EXPECT_TRUE(fourth.WaitClosed(1500));
  EXPECT_LT(MonotonicMs() - start, 1500);
  EXPECT_TRUE(site.WaitLog("3 connections from this address are waiting already", 5000))
      << site.Log();
  // The slow ones are closed at their deadline; then a caller gets in.
  for (auto& s : slow) EXPECT_TRUE(s->WaitClosed(5000));
  EXPECT_TRUE(site.WaitLog("not admitted within 2 s", 5000, 3)) << site.Log();
  RLoginCaller after(site.port);
  after.Handshake(kBoardSecret, "Patient");
  EXPECT_TRUE(after.WaitFor("Quit before playing", 15000)) << site.Log();
}

TEST(Serve, AThousandConnectionsAtOnceAreBoundedAndTheServerStaysUp) {
  constexpr int kCrowd = 1000;
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < kCrowd + 200) {
    // The soft limit can be raised no further than the hard one without privilege. Each caller
    // holds a descriptor in this process, and 200 more are left for everything else; if the hard
    // limit is too low, the test is skipped.
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, kCrowd + 200);
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  if (files.rlim_cur < kCrowd + 200) GTEST_SKIP() << "too few descriptors";
  ServeSite site;
  site.Configure(
      "pending = 50\npending_per_address = 50\nhandshake_seconds = 2\nfailures_per_address = "
      "100000\n");
  ASSERT_TRUE(site.Start());
  std::vector<std::unique_ptr<RLoginCaller>> crowd;
  for (int i = 0; i < kCrowd; ++i) {
    crowd.push_back(std::make_unique<RLoginCaller>(site.port));
    crowd.back()->Send(std::string("\0", 1));
  }
  // Every one of them is closed: at once beyond the bound, at the deadline within it. (The
  // server's log is read meanwhile, so that its terminal never holds it up.)
  int closed = 0;
  // The count starts from zero on each pass, as Closed() keeps returning true for a connection
  // once it has ended. Adding to the old count would count the same caller again.
  for (const int64_t end = MonotonicMs() + 15000; closed < kCrowd && MonotonicMs() < end;) {
    site.Log(10);
    closed = 0;
    for (auto& c : crowd) closed += c->Closed() ? 1 : 0;
  }
  EXPECT_EQ(closed, kCrowd);
  const std::string& log = site.Log(200);
  // Both bounds are 50, so either message may be given. The needles cannot match the same line:
  // one needs "connections are", the other "connections from this address are".
  const size_t refused = Count(log, "50 connections are waiting already") +
                         Count(log, "connections from this address are waiting already");
  const size_t late = Count(log, "not admitted within 2 s");
  std::printf("1000 at once: %zu refused at once, %zu closed at their deadline\n", refused, late);
  EXPECT_LE(late, 50u) << log.substr(0, 2000);
  // Each connection must be logged with one outcome: with 50 closed at their deadline, for
  // example, 950 must have been refused at once.
  EXPECT_EQ(refused + late, static_cast<size_t>(kCrowd));
  crowd.clear();
  RLoginCaller after(site.port);
  after.Handshake(kBoardSecret, "After");
  EXPECT_TRUE(after.WaitFor("Quit before playing", 15000))
      << site.Log().substr(site.Log().size() - 2000);
}

TEST(Serve, AStopLetsTheGamesRunForTheGraceThenHangsThemUp) {
  ServeSite site;
  // Configure() has already written "grace = 2" ahead of this line. The later setting is the one
  // that counts, as the "1 s to end" in the log shows.
  site.Configure("grace = 1\n");
  ASSERT_TRUE(site.Start());
  RLoginCaller c(site.port);
  c.Handshake(kBoardSecret, "Stays");
  ASSERT_TRUE(c.WaitFor("Quit before playing", 15000));
  // The signal is sent directly because site.Stop() would also wait for the exit, leaving no
  // chance to observe the grace period.
  site.server->Signal(SIGTERM);
  ASSERT_TRUE(site.WaitLog("stopping: 1 games running, 1 s to end", 5000)) << site.Log();
  // No new caller gets in while the game ends.
  RLoginCaller late(site.port);
  // Either result is right: the connection fails if the listener is already gone, or is closed
  // soon after if it was still taken.
  EXPECT_TRUE(!late.Connected() || late.WaitClosed(5000));
  EXPECT_TRUE(c.WaitClosed(10000));
  // Having to hang up on a game does not make the stop a failure; the status is still 0.
  EXPECT_EQ(site.server->Wait(15000), 0) << site.Log();
  const std::string& log = site.Log();
  EXPECT_NE(log.find("node 1: Stays@CNET: the server is stopping; hanging up"), std::string::npos)
      << log;
  EXPECT_NE(log.find("node 1: Stays@CNET ended"), std::string::npos) << log;
  EXPECT_NE(log.find("stopped"), std::string::npos) << log;
}

TEST(Serve, TheWatcherListsAndReachesTheServersNodes) {
  ServeSite site;
  site.Configure();
  ASSERT_TRUE(site.Start());
  RLoginCaller c(site.port);
  c.Handshake(kBoardSecret, "Watched");
  ASSERT_TRUE(c.WaitFor("Quit before playing", 15000));
  // Root names the server's user; that user needs no word.
  std::vector<std::string> argv{SPLITJACK_BINARY, "watch"};
  if (::geteuid() == 0) argv.insert(argv.end(), {"--user", site.userName});
  // The command line names no directory, so the watcher is run inside the game directory. Without
  // a node number it prints its list and ends.
  PtyProcess list(argv, site.game);
  EXPECT_EQ(list.Wait(10000), 0) << list.Output();
  EXPECT_NE(list.Output().find("Watched@CNET"), std::string::npos) << list.Output();
  // Attached to node 1, the watcher sees the caller's screen.
  argv.push_back("1");
  PtyProcess watch(argv, site.game);
  EXPECT_TRUE(watch.WaitFor("Quit", 10000)) << watch.Output();
  // Byte 0x1D, Ctrl-] on a keyboard, makes the attached watcher leave with status 0.
  watch.Send("\x1D");
  EXPECT_EQ(watch.Wait(10000), 0);
}

// Runs `splitjack serve` with `words`, standard input `input`; its output and status.
std::pair<int, std::string> Serve(const std::vector<std::string>& words, const std::string& input,
                                  const std::string& cwd) {
  // The words, the input and the directory are put in single quotes, so none of them may contain
  // one. printf '%s' adds no newline, which lets a test decide whether the input ends with one.
  std::string command = std::string("cd '") + cwd + "' && printf '%s' '" + input + "' | " +
                        SPLITJACK_BINARY + " serve";
  for (const std::string& w : words) command += " '" + w + "'";
  // A pipeline's status is that of its last command, so $? is the server program's and not
  // printf's.
  command += " 2>&1; echo \"status=$?\"";
  const std::string out = CommandOutput(command);
  // The last "status=" is the one echo added, even if the program printed that text itself. Output
  // "abc\nstatus=2\n" gives 2 and "abc\n"; the 7 skips the word and its equals sign.
  const size_t at = out.rfind("status=");
  return {std::stoi(out.substr(at + 7)), out.substr(0, at)};
}

TEST(Serve, HashesASecretFromStandardInput) {
  TempDir dir;
  const auto [status, out] = Serve({"--hash-secret"}, "s3cret\n", dir.Path());
  ASSERT_EQ(status, 0) << out;
  const std::string hash = out.substr(0, out.find('\n'));
  EXPECT_TRUE(serve::SecretMatches(hash, "s3cret")) << hash;
  // The input ended in a newline, so this shows that the newline was dropped before hashing.
  EXPECT_FALSE(serve::SecretMatches(hash, "s3cret\n"));
  // An empty secret and one of 200 characters are both refused with status 2.
  EXPECT_EQ(Serve({"--hash-secret"}, "", dir.Path()).first, 2);
  EXPECT_EQ(Serve({"--hash-secret"}, std::string(200, 'x'), dir.Path()).first, 2);
  // An option it does not know is refused with the usage, unless a file has that name.
  const auto [unknown, usage] = Serve({"--hash"}, "", dir.Path());
  EXPECT_EQ(unknown, 2);
  EXPECT_NE(usage.find("Usage: splitjack serve CONFIG"), std::string::npos) << usage;
  dir.Write("--hash", "not a configuration\n");
  const auto [asFile, why] = Serve({"--hash"}, "", dir.Path());
  // Status 1 means the file was read and found wrong, where status 2 above meant the command line
  // was not understood.
  EXPECT_EQ(asFile, 1);
  EXPECT_NE(why.find("line 1: a setting is key = value"), std::string::npos) << why;
}

TEST(Serve, RefusesToStartWhereItCouldNotRunSafely) {
  ServeSite site;
  // The what text labels a failing case in the trace; why is a part of the message expected along
  // with "not started: ".
  struct Case {
    const char* what;
    std::string config;
    mode_t mode;
    std::string why;
  };
  // Only configurations the server refuses belong in this table: Serve() returns when the program
  // ends, and a server that started would keep it waiting.
  std::vector<Case> cases = {
      {"a secret in clear in a file others may read",
       "game = game\nuser = " + site.userName + "\n[board A]\naddress = 127.0.0.1\nsecret = pw\n",
       0644, "must be mode 0600 and the server user's own"},
      {"a game directory that is not there", "game = nowhere\nuser = " + site.userName + "\n", 0644,
       "cannot enter the game directory"},
  };
  // These two cases need a root process, so they are added only when the test runs as root.
  if (::geteuid() == 0) {
    cases.push_back(
        {"root without a user to become", "game = game\n", 0644, "does not run as root"});
    cases.push_back(
        {"root told to stay root", "game = game\nuser = root\n", 0644, "does not run as root"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = site.root.Write("bad.conf", c.config);
    ::chmod(path.c_str(), c.mode);
    const auto [status, out] = Serve({path}, "", site.root.Path());
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("not started: "), std::string::npos) << out;
    EXPECT_NE(out.find(c.why), std::string::npos) << out;
  }
  // The same secret in clear is taken from a file only the server's user can read.
  const std::string path =
      site.root.Write("plain.conf", "game = game\nuser = " + site.userName +
                                        "\nlisten = rlogin 127.0.0.1:" + std::to_string(site.port) +
                                        "\n[board A]\naddress = 127.0.0.1\nsecret = pw\n");
  ::chmod(path.c_str(), 0600);
  ::chown(path.c_str(), site.user, static_cast<gid_t>(-1));
  // This server is started from plain.conf and not through site.Start(), so the site does not know
  // of it and the test has to signal it and wait for it itself.
  PtyProcess server({SPLITJACK_BINARY, "serve", path}, site.root.Path());
  EXPECT_TRUE(server.WaitFor("listening for rlogin", 10000)) << server.Output();
  RLoginCaller c(site.port);
  c.Handshake("pw", "Plain");
  EXPECT_TRUE(c.WaitFor("Quit before playing", 15000)) << server.Output();
  c.Send("4");
  EXPECT_TRUE(c.WaitClosed(15000));
  server.Signal(SIGTERM);
  EXPECT_EQ(server.Wait(10000), 0);
}

}  // namespace
}  // namespace hk::test

namespace hk::test {
namespace {

TEST(Serve, TakesTheSocketsAServiceManagerPassesByTheirNames) {
  const char* activate = "/usr/bin/systemd-socket-activate";
  if (::access(activate, X_OK) != 0) GTEST_SKIP() << "no systemd-socket-activate";
  ServeSite site;
  const int telnetPort = FreePort();
  ::chown(site.root.Path().c_str(), site.user, static_cast<gid_t>(-1));
  // Both addresses are kept as text before site.port is replaced below, as the sockets are opened
  // on these and not on the new port.
  const std::string rlogin = "127.0.0.1:" + std::to_string(site.port);
  const std::string telnet = "127.0.0.1:" + std::to_string(telnetPort);
  // The configuration's own listen line (a port where nothing listens) is not used: the
  // passed sockets take its place.
  site.port = FreePort();
  site.Configure("accounts = accounts\n");
  // The names in --fdname follow the order of the -l options. Storing the process in site.server
  // lets Log() and the site's destructor work on it as after Start().
  site.server = std::make_unique<PtyProcess>(
      std::vector<std::string>{activate, "-l", rlogin, "-l", telnet, "--fdname=rlogin:telnet",
                               SPLITJACK_BINARY, "serve", site.config},
      site.root.Path());
  ASSERT_TRUE(site.server->WaitFor("Listening on " + rlogin, 10000)) << site.Log();
  // The manager starts the server at the first connection.
  RLoginCaller c(std::stoi(rlogin.substr(rlogin.rfind(':') + 1)));
  // The activator already holds the listening socket, so the connection succeeds before the server
  // runs, and the handshake waits in the kernel until the server reads it.
  ASSERT_TRUE(c.Connected());
  c.Handshake(kBoardSecret, "Activated");
  ASSERT_TRUE(c.WaitFor("Quit before playing", 15000)) << site.Log();
  const std::string& log = site.Log();
  EXPECT_NE(log.find("listening for rlogin on " + rlogin + " (passed as rlogin)"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("listening for telnet on " + telnet + " (passed as telnet)"),
            std::string::npos)
      << log;
  // site.port now holds the port of the configuration's listen line; its absence from the log
  // shows that the line was passed over.
  EXPECT_EQ(log.find("127.0.0.1:" + std::to_string(site.port)), std::string::npos) << log;
  c.Send("4");
  EXPECT_TRUE(c.WaitClosed(15000));
}

}  // namespace
}  // namespace hk::test
