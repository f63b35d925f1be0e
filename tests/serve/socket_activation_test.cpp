/*
 * Checks that listening sockets handed over by a service manager are found through the LISTEN_
 * variables, verified and taken over. The parsing is tested directly with made-up values. Taking
 * the sockets changes descriptors and environment of the whole process, so those tests run in a
 * forked child through InChild, which prepares descriptor 3 and up, runs the code and sends back a
 * text to compare. The last test lets systemd's own tool start a probe program and asks it over
 * TCP what it received.
 */
#include "serve/socket_activation.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace hk::serve {
namespace {

TEST(SocketActivationTest, TheEnvironmentNamesTheDescriptorsFromThreeOn) {
  struct Case {
    const char *pid, *fds, *names;
    std::vector<std::pair<int, std::string>> expected;
  };
  // A null stands for a variable that is not set, and 4242 plays the process's own id. If the
  // number of names differs from the number of descriptors, no name is trusted and all become
  // "unknown". A different process id gives an empty list, not an error.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, {}},
      {nullptr, "2", "a:b", {}},  // no LISTEN_PID: nothing was passed
      {"4242", "2", nullptr, {{3, "unknown"}, {4, "unknown"}}},
      {"4242", "2", "rlogin:telnet", {{3, "rlogin"}, {4, "telnet"}}},
      {"4242", "1", "telnet", {{3, "telnet"}}},
      {"4242", "0", "", {}},
      {"4242", "2", "only-one", {{3, "unknown"}, {4, "unknown"}}},
      {"999", "2", "rlogin:telnet", {}},  // meant for another process, not inherited by us
  };
  for (const Case& c : cases) {
    std::string error;
    const auto got = ParseListenEnvironment(c.pid, c.fds, c.names, 4242, error);
    // An empty list counts as success, so this tests only that a result exists. Null texts are
    // printed as "-" because streaming a null char pointer is undefined.
    ASSERT_TRUE(got) << (c.pid ? c.pid : "-") << " " << (c.fds ? c.fds : "-") << ": " << error;
    std::vector<std::pair<int, std::string>> pairs;
    for (const Announced& a : *got) pairs.emplace_back(a.fd, a.name);
    EXPECT_EQ(pairs, c.expected) << (c.fds ? c.fds : "-") << " " << (c.names ? c.names : "-");
  }
  // Numbers must be whole and clean: a leading space or trailing letter is an error, though strtol
  // would let both pass. A process id without a descriptor count is an error too, while a missing
  // process id is not.
  const std::pair<const char*, const char*> malformed[] = {
      {"abc", "1"},   {"0", "1"},   {"4242", nullptr}, {"4242", "-1"},
      {"4242", "1x"}, {"4242", ""}, {"4242", "99999"}, {" 4242", "1"},
  };
  for (const auto& [pid, fds] : malformed) {
    std::string error;
    EXPECT_FALSE(ParseListenEnvironment(pid, fds, nullptr, 4242, error)) << pid;
    EXPECT_FALSE(error.empty()) << pid;
  }
}

// A listening TCP socket on the loopback address; its port.
int Listener(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed port asks the kernel for a free one, which getsockname then reads back, so tests
  // running side by side do not collide.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0)
    return -1;
  port = ntohs(a.sin_port);
  return fd;
}

// Runs `body` in a child process, the way a service manager starts a server: with
// descriptors 3 and up and the variables prepared by `prepare`; what the child reports
// comes back as text.
std::string InChild(const std::function<void()>& prepare,
                    const std::function<std::string()>& body) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    // The report's pipe out of the way of the descriptors from 3 on.
    const int report = fcntl(pipeFds[1], F_DUPFD_CLOEXEC, 20);
    // The original write end may sit on a number that prepare is about to use; from here on only
    // the copy at 20 or above is needed.
    close(pipeFds[1]);
    prepare();
    std::string text;
    // An exception leaving the child would unwind into its copy of the test runner, so it is
    // turned into report text.
    try {
      text = body();
    } catch (const std::exception& e) {
      text = std::string("threw: ") + e.what();
    }
    if (write(report, text.data(), text.size()) < 0) _exit(2);
    // _exit skips exit handlers and the flushing of stdio buffers copied from the parent, which
    // would otherwise print twice.
    _exit(0);
  }
  // While the parent holds its own write end open, the read loop below would never see the end of
  // the report.
  close(pipeFds[1]);
  std::string text;
  char buffer[512];
  ssize_t n;
  // Reading comes before waitpid, since a child with more to say than the pipe holds would block
  // while the parent waited for it.
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return text;
}

// Gives an empty string when all three variables are gone, so a test can append it to a report and
// have anything left over spoil the comparison.
std::string Environment() {
  std::string text;
  for (const char* name : {"LISTEN_PID", "LISTEN_FDS", "LISTEN_FDNAMES"})
    if (getenv(name) != nullptr) text += std::string(" ") + name + " still set";
  return text;
}

TEST(SocketActivationTest, InheritedListenersAreTakenCloseOnExecAndTheVariablesRemoved) {
  const std::string report = InChild(
      [] {
        int port3 = 0, port4 = 0;
        // Both made above 4 first, so that placing one cannot close the other.
        const int a = fcntl(Listener(port3), F_DUPFD, 30), b = fcntl(Listener(port4), F_DUPFD, 30);
        // A descriptor made by dup2 does not have close-on-exec set, so the "cloexec" in the
        // report can only come from TakeInheritedListeners.
        dup2(a, 3);
        dup2(b, 4);
        close(a);
        close(b);
        // This must run in the child: the id has to be that of the process that takes the sockets.
        setenv("LISTEN_PID", std::to_string(getpid()).c_str(), 1);
        setenv("LISTEN_FDS", "2", 1);
        setenv("LISTEN_FDNAMES", "rlogin:telnet", 1);
        // The ports are known only inside this lambda in the child, so they travel to the body
        // through the environment.
        setenv("EXPECTED_PORTS", (std::to_string(port3) + " " + std::to_string(port4)).c_str(), 1);
      },
      [] {
        const std::vector<InheritedSocket> got = TakeInheritedListeners();
        std::string text;
        for (const InheritedSocket& s : got) {
          text +=
              std::to_string(s.fd) + " " + s.name + " " + s.address + " " + std::to_string(s.port);
          text +=
              (fcntl(s.fd, F_GETFD) & FD_CLOEXEC) != 0 ? " cloexec; " : " inherited by children; ";
        }
        return text + "ports " + getenv("EXPECTED_PORTS") + Environment();
      });
  // The ports the child found are the ones it bound.
  const size_t ports = report.find("ports ");
  ASSERT_NE(ports, std::string::npos) << report;
  // Skips the six characters of "ports ". From "40001 40002" the split gives p3 = 40001 and p4 =
  // 40002; a variable still set would end up in p4, which then no longer equals the port listed
  // for descriptor 4.
  const std::string bound = report.substr(ports + 6);
  const std::string p3 = bound.substr(0, bound.find(' '));
  const std::string p4 = bound.substr(bound.find(' ') + 1);
  EXPECT_EQ(report, "3 rlogin 127.0.0.1 " + p3 + " cloexec; 4 telnet 127.0.0.1 " + p4 +
                        " cloexec; ports " + p3 + " " + p4);
}

TEST(SocketActivationTest, ADescriptorThatIsNoListeningSocketIsRefused) {
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* says;
  };
  // Each make leaves a different unsuitable thing, or nothing, on descriptor 3, the only one
  // announced.
  const Case cases[] = {
      {"a file", [] { dup2(open("/dev/null", O_RDONLY), 3); }, "is not a stream socket"},
      {"a socket that does not listen", [] { dup2(socket(AF_INET, SOCK_STREAM, 0), 3); },
       "is not listening"},
      {"a datagram socket", [] { dup2(socket(AF_INET, SOCK_DGRAM, 0), 3); },
       "is not a stream socket"},
      {"nothing open", [] { close(3); }, "is not open"},
  };
  for (const Case& c : cases) {
    const std::string report = InChild(
        [&] {
          c.make();
          setenv("LISTEN_PID", std::to_string(getpid()).c_str(), 1);
          setenv("LISTEN_FDS", "1", 1);
        },
        [] {
          std::string text;
          try {
            TakeInheritedListeners();
            text = "taken";
          } catch (const std::runtime_error& e) {
            text = e.what();
          }
          // Environment is asked after a refusal as well, so the variables must be gone even when
          // the call throws.
          return text + Environment();
        });
    EXPECT_EQ(report, std::string("inherited descriptor 3 (\"unknown\") ") + c.says) << c.what;
  }
  // Variables meant for another process (a parent's, passed on) are removed and ignored.
  const std::string report = InChild(
      [] {
        // Process 1 is never the child, so the announced descriptor is ignored, whatever it is.
        setenv("LISTEN_PID", "1", 1);
        setenv("LISTEN_FDS", "1", 1);
      },
      [] {
        const size_t taken = TakeInheritedListeners().size();
        return std::to_string(taken) + Environment();
      });
  EXPECT_EQ(report, "0");
}

// What a service manager does, done by systemd's own tool for it: it listens, and on the
// first connection starts the probe with the socket, which answers with the name it got.
TEST(SocketActivationTest, SystemdSocketActivateHandsTheProbeItsNamedListener) {
  if (access("/usr/bin/systemd-socket-activate", X_OK) != 0)
    GTEST_SKIP() << "systemd-socket-activate (Debian's systemd package) is not installed";
  int port = 0;
  const int probe = Listener(port);
  ASSERT_GE(probe, 0);
  close(probe);  // a free port, for the tool to listen on
  const std::string address = "127.0.0.1:" + std::to_string(port);
  const pid_t pid = fork();
  if (pid == 0) {
    execl("/usr/bin/systemd-socket-activate", "systemd-socket-activate", "-l", address.c_str(),
          "--fdname=telnet", LISTEN_PROBE, static_cast<char*>(nullptr));
    // Reached only if execl fails; the child must not carry on as a second copy of the tests.
    _exit(127);
  }
  std::string answer;
  // The tool may not be listening yet, so a failed connect is tried again after 50 ms, up to 100
  // times or about five seconds.
  for (int tries = 0; tries < 100 && answer.empty(); ++tries) {
    const int c = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      pollfd p{c, POLLIN, 0};
      char buffer[256];
      // The answer may come in pieces, so reading goes on until the probe closes the connection or
      // stays silent for five seconds.
      while (poll(&p, 1, 5000) == 1) {
        const ssize_t n = read(c, buffer, sizeof buffer);
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    close(c);
  }
  int status = 0;
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Zero means the child is still running after the wait. If the loop has already collected it,
  // this call returns -1 instead, so nothing is killed and status keeps the exit code.
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
  }
  EXPECT_EQ(answer, "3 telnet 127.0.0.1 " + std::to_string(port) + "\r\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace hk::serve
