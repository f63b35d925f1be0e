#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "door/door.hpp"
#include "door/error_log.hpp"
#include "door/lock_wait.hpp"
#include "door/run_door.hpp"
#include "door/selected_line.hpp"
#include "door/sysop_seat.hpp"
#include "game/split_jack.hpp"
#include "game/start_check.hpp"
#include "platform/clock.hpp"
#include "platform/console_view.hpp"
#include "platform/descriptors.hpp"
#include "platform/files.hpp"
#include "platform/keyboard.hpp"
#include "platform/process.hpp"
#include "platform/serial_line.hpp"
#include "platform/signals.hpp"
#include "platform/system_log.hpp"
#include "platform/watch_socket.hpp"
#include "serve/server.hpp"
#include "terminal/caller_encoding.hpp"
#include "terminal/console.hpp"
#include "terminal/text.hpp"
#include "watch/watch_client.hpp"

namespace {

// The system log's facility and level of a run-time error's notes: user, error.
constexpr int kUserError = 8 + 3;

// The usage text. The caller encodings' words, and what each says, come from their table.
std::string Usage() {
  std::string words;
  std::string lines;
  for (const hk::CallerEncodingRule& r : hk::CallerEncodingRules()) {
    if (!words.empty()) words += " | ";
    words += r.word;
    lines += "  " + std::string(r.word) +
             std::string(r.word.size() < 10 ? 11 - r.word.size() : 1, ' ') + std::string(r.usage) +
             "\n";
  }
  return std::string(
             "Split Jack 2.01, a betting card game door for bulletin-board systems.\n"
             "\n"
             "Usage: splitjack CONFIG [STDIO | HANDLE=n | TCP=port] [TELNET] [") +
         words + "]\n" +
         "                        [/n | /%IRQ%]\n"
         "       splitjack LOCAL\n"
         "       splitjack watch [--user NAME] [NODE]\n"
         "       splitjack check CONFIG [words]\n"
         "       splitjack serve CONFIG | --hash-secret\n"
         "       splitjack --help | --version\n"
         "\n"
         "  CONFIG     the door configuration file: drop-file path, BBS name,\n"
         "             sysop first name, sysop last name (one a line)\n"
         "  STDIO      the caller is on standard input and output\n"
         "  HANDLE=n   the caller is on the inherited descriptor n (a socket or tty)\n"
         "  TCP=port   connect to the BBS on 127.0.0.1 (else ::1) at that port\n"
         "  TELNET     the caller's line carries raw telnet\n" +
         lines +
         "  /n         the serial port's IRQ as one digit (kept for BBSes that pass it;\n"
         "             a Linux serial device needs none)\n"
         "  /%IRQ%     the IRQ from the environment variable IRQ\n"
         "  LOCAL      a local game for the sysop, without drop file or caller\n"
         "  watch      list the running nodes, or watch node NODE from this terminal\n"
         "             (sockets in $SPLITJACK_WATCH_DIR, else ./watch); as root,\n"
         "             --user NAME (or $SPLITJACK_WATCH_USER) says whose nodes to trust\n"
         "  check      read CONFIG and its drop file as the start-up would, with the\n"
         "             words of the door entry, and say what the door found (writes\n"
         "             nothing; splitjack check --help)\n"
         "  serve      the door game server: listens for the callers of the boards\n"
         "             CONFIG lists and runs this door for each on its own node;\n"
         "             --hash-secret prints the hash of a board's secret (from stdin)\n"
         "  --help     this text\n"
         "  --version  the door's version\n"
         "\n"
         "Without STDIO, HANDLE= or TCP= the drop file's port n selects the serial\n"
         "device named by HATCHKIT_COM<n> (default /dev/ttyS<n-1>).\n"
         "\n"
         "Exit status 2: a command line the door does not take (no words, or a word\n"
         "beginning with -- that it does not know and that names no file).\n";
}

// True when descriptor `a` and descriptor `b` are the same terminal or file.
bool SameFile(int a, int b) {
  struct stat sa {
  }, sb{};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && sa.st_rdev == sb.st_rdev;
}

// True when descriptor `fd` is the terminal that one of the serial ports names, so that a
// door started by a getty on its modem line never draws the sysop's screen to the caller.
bool IsSerialPortDevice(int fd) {
  struct stat sf {};
  if (fstat(fd, &sf) != 0 || !S_ISCHR(sf.st_mode)) return false;
  for (int port = 1; port <= 4; ++port) {
    struct stat sp {};
    const std::string path = hk::SerialLine::SerialDevicePath(port, hk::EnvOrEmpty);
    if (!path.empty() && stat(path.c_str(), &sp) == 0 && sp.st_rdev == sf.st_rdev) return true;
  }
  return false;
}

// True when standard error is the caller's line as well, as far as the command line shows:
// the same file as the descriptor HANDLE= names, the caller's socket on standard input or
// output too (a door started as an inetd service is), or a serial port's terminal (a
// getty's modem line).
bool StandardErrorIsCaller(const hk::StartupOptions& options) {
  if (options.handle && *options.handle >= 0 && SameFile(STDERR_FILENO, *options.handle))
    return true;
  struct stat se {};
  if (fstat(STDERR_FILENO, &se) == 0 && S_ISSOCK(se.st_mode) &&
      (SameFile(STDERR_FILENO, STDIN_FILENO) || SameFile(STDERR_FILENO, STDOUT_FILENO)))
    return true;
  return IsSerialPortDevice(STDERR_FILENO);
}

// Runs the sysop's interactive shell on the local terminal and waits for it.
void RunShell(hk::TerminalView& view) {
  view.Suspend();
  const pid_t pid = hk::StartShell({SIGINT, SIGQUIT, SIGPIPE});
  if (pid > 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  view.Resume();
}

// Whether standard input is the caller's line: STDIO, the handle given, or the serial
// port the drop file names.
bool CallerOnStandardInput(const hk::StartupOptions& options) {
  if (options.stdio) return true;
  if (options.handle && *options.handle >= 0 && SameFile(*options.handle, STDIN_FILENO))
    return true;
  return options.NamedLine() == hk::LineKind::Serial && !options.local &&
         IsSerialPortDevice(STDIN_FILENO);
}

// The program's other commands, which run no door: `splitjack watch [NODE]` (the sysop's
// side of the seat), `splitjack check CONFIG [words]` (the start-up as a dry run) and
// `splitjack serve CONFIG` (the door game server, which starts this program per caller).
// Their exit code; nothing when the first word names none of them.
std::optional<int> RunCommandWord(int argc, char** argv) {
  const std::string word = argv[1];
  const std::vector<std::string> rest(argv + 2, argv + argc);
  if (word == "watch") return hk::RunWatch(rest);
  if (word == "check") return hk::RunCheck(rest, sj::SplitJackCheck());
  if (word == "serve") return hk::serve::RunServe(rest);
  return std::nullopt;
}

// Sets standard error up for the run; true when it may take the notes of a run-time error
// (the BBS may log it): it is neither the caller's line nor missing.
bool TakeStandardError(const hk::StartupOptions& options) {
  if (options.stdio) {
    // Standard output and error belong to the caller: nothing else may reach them.
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) {
      dup2(devnull, STDERR_FILENO);
      close(devnull);
    }
    return false;
  }
  if (fcntl(STDERR_FILENO, F_GETFD) < 0) {
    // None was given: /dev/null takes its place, so that no file the door opens becomes
    // its standard error.
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0 && devnull != STDERR_FILENO) {
      dup2(devnull, STDERR_FILENO);
      close(devnull);
    }
    return false;
  }
  return !StandardErrorIsCaller(options);
}

}  // namespace

int main(int argc, char** argv) {
  // No BBS starts a door without words; a sysop trying the door does, and gets the usage.
  if (argc < 2) {
    std::fputs(Usage().c_str(), stderr);
    return 2;
  }
  if (const std::optional<int> code = RunCommandWord(argc, argv)) return *code;

  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  const hk::StartupOptions options = hk::ParseCommandLine(commandLine);
  // A word beginning with "--" in the configuration file's place is an option, unless a
  // file has that name: "--help", "--version", or one the door does not know, refused
  // before anything (HATCHKIT.ERR included) is written.
  const std::string& first = options.configPath;
  if (first.starts_with("--") && access(first.c_str(), F_OK) != 0) {
    if (first == "--help" || first == "--version") {
      std::fputs(first == "--version" ? "splitjack 2.01\n" : Usage().c_str(), stdout);
      return 0;
    }
    std::fprintf(stderr, "splitjack: unknown option %s\n\n", first.c_str());
    std::fputs(Usage().c_str(), stderr);
    return 2;
  }
  const bool standardErrorFree = TakeStandardError(options);

  hk::ProcessHangupSignals hangup;
  // A file size limit makes a write fail (the write-back then keeps the old file and
  // removes its temporary one) instead of killing the door in the middle of it.
  signal(SIGXFSZ, SIG_IGN);
  int code = 0;
  {
    hk::RealClock clock;
    hk::Console console;
    hk::FileSystem fs(".");
    hk::SelectedLine line;

    // The sysop's terminal: standard input and output, when they are a terminal that is
    // not the caller's line.
    std::unique_ptr<hk::TerminalView> view;
    std::unique_ptr<hk::LocalKeyboard> keyboard;
    if (!CallerOnStandardInput(options) && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
      view = std::make_unique<hk::TerminalView>(STDOUT_FILENO, clock);
      keyboard = std::make_unique<hk::TerminalKeyboard>(STDIN_FILENO, clock);
    } else {
      keyboard = std::make_unique<hk::NoKeyboard>();
    }

    // The sysop's seat on the node's socket; its watchers' keys come after the local ones.
    hk::SysopSeat seat(hk::WatchDirectory(hk::EnvOrEmpty));
    hk::MergedKeyboard keys(*keyboard, seat);

    hk::Door door(line, console, keys, clock, fs);
    door.seat = &seat;
    fs.SetNoteHandler([&door](const std::string& note) { hk::AppendFileNote(door, note); });
    // A run-time error's notes: on standard error once the door's screens are gone; in the
    // system log at once.
    std::vector<std::string> standardErrorNotes;
    door.noteToStandardError = [&](const std::string& note) {
      if (standardErrorFree && !line.StandardErrorIsLine()) standardErrorNotes.push_back(note);
    };
    door.noteToSystemLog = [&](const std::string& note) {
      const std::string socket = hk::EnvOrEmpty("HATCHKIT_SYSLOG_SOCKET");
      hk::SendToSystemLog(
          socket.empty() ? hk::kSystemLogSocket : socket,
          hk::SystemLogMessage(kUserError, clock.Now(), "splitjack", getpid(), note));
    };
    fs.SetLockWait(hk::DoorLockWait(door));
    line.Attach(door);
    door.view = view.get();
    door.hangup = &hangup;
    door.options = options;
    door.getEnv = hk::EnvOrEmpty;
    // F5 runs the shell where it was pressed: in a watcher's terminal or on the local one.
    door.runShell = [&] {
      if (keys.LastKeyWasRemote()) {
        seat.RunShell(door);
      } else if (view) {
        RunShell(*view);
      }
    };

    try {
      // The game has no trap of its own: what it raises ends in RunDoor, memory that ran
      // out included (error 7).
      code = hk::RunDoor(door, [](hk::Door& d) { return sj::DoorEndAfter(sj::RunSplitJack(d)); });
    } catch (const std::bad_alloc&) {
      // RunDoor reports memory that runs out in the game or in an ending as error 7; this
      // is memory that ran out after that (the last flush, the watchers' goodbye): the
      // door still ends as it normally does.
      code = door.exitCode;
    }
    door.Present();
    // What the door said last ("Returning you to DOS", an error) stays readable after
    // the alternate screen is gone.
    if (view) view->Leave(console);
    for (const std::string& note : standardErrorNotes)
      hk::WriteAll(STDERR_FILENO, "splitjack: " + note + "\n");
  }
  return code;
}
