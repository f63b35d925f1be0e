#pragma once

// A site of `splitjack serve` for end-to-end tests: a game directory with the door's data
// files, the server's configuration with one board (CNET at 127.0.0.1, its secret stored
// as a hash), the server on a pseudo-terminal (its log is that terminal's output), and a
// scripted RLogin caller. Header-only, as it needs the paths the test binary is built with.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/user_database.hpp"
#include "serve/secret_hash.hpp"
#include "support/pty_process.hpp"
#include "support/test_door.hpp"

namespace hk::test {

inline constexpr char kBoardSecret[] = "correct horse";

// A loopback port no one listens on now.
inline int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// The scripted caller of a board: a TCP connection to the server that sends the RLogin
// handshake and plays the door, answering its cursor-position requests as an ANSI
// terminal does.
class RLoginCaller {
 public:
  explicit RLoginCaller(int port, const char* from = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &a.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RLoginCaller() { HangUp(); }
  RLoginCaller(const RLoginCaller&) = delete;
  RLoginCaller& operator=(const RLoginCaller&) = delete;

  bool Connected() const { return connected_; }
  void Send(std::string_view bytes) {
    if (fd_ >= 0) ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
  void Handshake(const std::string& client, const std::string& server,
                 const std::string& terminal = "ansi-bbs/57600") {
    using namespace std::string_literals;
    Send("\0"s + client + "\0"s + server + "\0"s + terminal + "\0"s);
  }
  // Reads until the output holds `needle` after `from`; false on time-out or the end.
  bool WaitFor(const std::string& needle, int timeoutMs, size_t from = 0) {
    const int64_t end = MonotonicMs() + timeoutMs;
    while (out_.find(needle, from) == std::string::npos) {
      if (MonotonicMs() > end || closed_) return false;
      ReadSome(10);
    }
    return true;
  }
  // Waits for the server to close the connection; true when it did within `timeoutMs`.
  bool WaitClosed(int timeoutMs) {
    const int64_t end = MonotonicMs() + timeoutMs;
    while (!closed_ && MonotonicMs() < end) ReadSome(10);
    return closed_;
  }
  // Reads what is there without waiting; true once the server has closed the connection.
  bool Closed() {
    if (!closed_) ReadSome(0);
    return closed_;
  }
  const std::string& Output() const { return out_; }
  void HangUp() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  void ReadSome(int ms) {
    if (fd_ < 0) {
      closed_ = true;
      return;
    }
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return;
    char buf[8192];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      closed_ = true;
      return;
    }
    out_.append(buf, static_cast<size_t>(n));
    for (size_t at; (at = out_.find("\x1B[6n", scanned_)) != std::string::npos;) {
      scanned_ = at + 4;
      Send("\x1B[1;1R");
    }
  }
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
  size_t scanned_ = 0;
  std::string out_;
};

// Plays from the main menu to the end of a game (menu "1", the first deal, "q" at the
// bet, the key after GAME OVER, no top ten, the key after the scoreboard): the door has
// written the record and ends.
template <class Caller>
bool PlayWholeGame(Caller& c, int timeoutMs = 15000) {
  size_t from = 0;
  for (const auto& [prompt, keys] : std::vector<std::pair<std::string, std::string>>{
           {"Quit before playing", "1"},
           {"PRESS ANY KEY TO START PLAY", " "},
           {"\x1B[20;73f", "q"},
           {"GAME OVER.....PRESS ANY KEY", " "},
           {"Would you like to see the Top Ten List?", "n"},
           {"PRESS ANY KEY TO RETURN TO", " "}}) {
    if (!c.WaitFor(prompt, timeoutMs, from)) return false;
    from = c.Output().find(prompt, from) + prompt.size();
    c.Send(keys);
  }
  return true;
}

// How many times `needle` appears in `text`.
inline size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

struct ServeSite {
  TempDir root;
  std::string game, config;
  int port = FreePort();
  uid_t user = ::geteuid();
  std::string userName;
  std::unique_ptr<PtyProcess> server;

  ServeSite() {
    namespace fs = std::filesystem;
    ::chmod(root.Path().c_str(), 0755);
    game = root.Path() + "/game";
    fs::create_directory(game);
    for (const auto& e : fs::directory_iterator(std::string(SPLITJACK_SOURCE_DIR) + "/data"))
      fs::copy_file(e.path(), game + "/" + e.path().filename().string());
    // Run as root, the server becomes an unprivileged user: nobody, whose game this is.
    if (user == 0) {
      user = 65534;
      for (const auto& e : fs::recursive_directory_iterator(game))
        ::chown(e.path().c_str(), user, user);
      ::chown(game.c_str(), user, user);
    }
    userName = LocalUserName(user);
    config = root.Path() + "/serve.conf";
  }
  ~ServeSite() { Stop(); }

  // The configuration: the site's own lines, then `extra` (more settings), then the board
  // (its lines `boardExtra`).
  void Configure(const std::string& extra = "", const std::string& boardExtra = "") {
    serve::SetHashLimits(serve::HashLimits::minimum);
    const std::string hash = serve::HashSecret(kBoardSecret);
    serve::SetHashLimits(serve::HashLimits::interactive);
    root.Write("serve.conf", "game = game\nuser = " + userName + "\nlisten = rlogin 127.0.0.1:" +
                                 std::to_string(port) + "\nsysop = Pat Sysop\ngrace = 2\n" + extra +
                                 "\n[board CNET]\nname = Combat Net\naddress = 127.0.0.1\n"
                                 "secret_hash = " +
                                 hash + "\n" + boardExtra);
  }
  // Starts the server; true once it listens.
  bool Start() {
    server = std::make_unique<PtyProcess>(
        std::vector<std::string>{SPLITJACK_BINARY, "serve", config}, root.Path());
    return server->WaitFor("listening for rlogin", 10000);
  }
  // The server's log so far (what it wrote to its terminal).
  const std::string& Log(int drainMs = 50) {
    server->Drain(drainMs);
    return server->Output();
  }
  // Waits until the log holds `needle` `times` times.
  bool WaitLog(const std::string& needle, int timeoutMs, size_t times = 1) {
    const int64_t end = MonotonicMs() + timeoutMs;
    while (Count(Log(20), needle) < times)
      if (MonotonicMs() > end) return false;
    return true;
  }
  // Stops the server as a service manager does; its exit status (-1 when it did not end).
  int Stop(int timeoutMs = 20000) {
    if (!server || !server->Running()) return server ? server->Wait(0) : -1;
    server->Signal(SIGTERM);
    return server->Wait(timeoutMs);
  }
  // The player file, whatever the case of its name.
  std::string PlayerFile() const {
    for (const auto& e : std::filesystem::directory_iterator(game)) {
      std::string name = e.path().filename().string();
      for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (name == "sjscor.dat") return ReadFile(e.path().string());
    }
    return "";
  }
};

}  // namespace hk::test
