#include "corpus/recorded_run.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <sstream>

#include "door/door.hpp"
#include "door/error_log.hpp"
#include "door/lock_wait.hpp"
#include "door/run_door.hpp"
#include "door/startup_options.hpp"
#include "door/sysop_seat.hpp"
#include "fakes/fake_caller_line.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/fake_keyboard.hpp"
#include "game/player_index.hpp"
#include "game/split_jack.hpp"
#include "platform/files.hpp"
#include "platform/keyboard.hpp"
#include "platform/watch_socket.hpp"
#include "terminal/console.hpp"
#include "terminal/cp437.hpp"
#include "terminal/watch_protocol.hpp"

namespace hk::corpus {

namespace {

// The escaped text of a byte block is cut into lines of at most this many characters (and
// after every line feed), so that a difference shows on a short line.
constexpr size_t kBlockWidth = 100;
// A run still going after this much of the door's time never ends by itself.
constexpr int64_t kRunawayMicros = 4LL * 3600 * 1000000;

struct Runaway {};

std::string Hex2(unsigned v) {
  char b[3];
  std::snprintf(b, sizeof b, "%02X", v & 0xFFu);
  return b;
}

// Seconds with milliseconds, as the step headers show them.
std::string Seconds(int64_t micros) {
  char b[32];
  std::snprintf(b, sizeof b, "%lld.%03lld", static_cast<long long>(micros / 1000000),
                static_cast<long long>(micros / 1000 % 1000));
  return b;
}

// One byte as the recordings write it: printable ASCII as it is, the rest escaped.
std::string EscapeByte(uint8_t c) {
  switch (c) {
    case '\\':
      return "\\\\";
    case 0x1B:
      return "\\e";
    case '\r':
      return "\\r";
    case '\n':
      return "\\n";
    case '\t':
      return "\\t";
    default:
      if (c >= 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
      return "\\x" + Hex2(c);
  }
}

// Bytes on one line, escaped (for short texts in headers).
std::string Escaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) out += EscapeByte(static_cast<uint8_t>(c));
  return out;
}

// A byte block: the label, the escaped bytes between bars line by line, then their count
// (after them, so that a difference in the bytes shows on the line where it is).
void AppendBlock(std::string& out, const std::string& label, std::string_view bytes) {
  out += label + "\n";
  std::string line;
  const auto flush = [&] {
    out += "  |" + line + "|\n";
    line.clear();
  };
  for (const char ch : bytes) {
    const std::string e = EscapeByte(static_cast<uint8_t>(ch));
    if (!line.empty() && line.size() + e.size() > kBlockWidth) flush();
    line += e;
    if (ch == '\n') flush();
  }
  if (!line.empty()) flush();
  out += "  = " + std::to_string(bytes.size()) + " bytes\n";
}

// A screen cell's character: the PC's glyph as UTF-8 (NUL, which the PC shows blank, as a
// visible sign of its own so that it differs from a space).
std::string Glyph(uint8_t ch) {
  return ch == 0 ? "\u2400" : Cp437ToUtf8(ch);
}

// The local screen: cursor, bells, 25 rows of glyphs, then each row's attributes as runs
// ("07*80": attribute 07 hexadecimal for 80 cells).
void AppendScreen(std::string& out, const Console& c) {
  const ScreenImage& im = c.Image();
  out += "screen cursor " + std::to_string(im.cursorRow) + "," + std::to_string(im.cursorCol) +
         (im.cursorVisible ? " shown" : " hidden") + ", bells " + std::to_string(c.BellCount()) +
         "\n";
  char num[8];
  for (int row = 1; row <= ScreenImage::kRows; ++row) {
    std::snprintf(num, sizeof num, "  %02d|", row);
    out += num;
    for (int col = 1; col <= ScreenImage::kCols; ++col) out += Glyph(im.At(row, col).ch);
    out += "|\n";
  }
  out += "attributes\n";
  for (int row = 1; row <= ScreenImage::kRows; ++row) {
    std::snprintf(num, sizeof num, "  %02d", row);
    out += num;
    for (int col = 1; col <= ScreenImage::kCols;) {
      const uint8_t attr = im.At(row, col).attr;
      int run = 0;
      while (col <= ScreenImage::kCols && im.At(row, col).attr == attr) {
        ++run;
        ++col;
      }
      out += " " + Hex2(attr) + "*" + std::to_string(run);
    }
    out += "\n";
  }
}

// The fake clock with the script's hooks: before every wait (the watcher reads what it
// was sent), after every move of the time (the steps it passed), and, when the door
// serves the seat, waits that look at the real descriptors without sleeping.
class ScriptClock : public FakeClock {
 public:
  std::function<void()> beforeWait;
  std::function<void(int64_t from, int64_t to)> passed;
  bool pollReal = false;

  bool WaitReadable(const std::vector<int>& fds, int timeoutMs) override {
    std::vector<int> ready;
    std::vector<int> hungUp;
    return WaitReady(fds, timeoutMs, ready, hungUp);
  }
  bool WaitReady(const std::vector<int>& fds, int timeoutMs, std::vector<int>& ready,
                 std::vector<int>& hungUp) override {
    if (beforeWait) beforeWait();
    if (pollReal && RealClock().WaitReady(fds, 0, ready, hungUp)) return true;
    const int64_t from = MonotonicMicros();
    FakeClock::WaitReadable(fds, timeoutMs);
    if (MonotonicMicros() > kRunawayMicros) throw Runaway{};
    if (passed) passed(from, MonotonicMicros());
    if (pollReal) return RealClock().WaitReady(fds, 0, ready, hungUp);
    // As the fake clock's own wait: nothing ready, every descriptor worth a look.
    ready = fds;
    hungUp = fds;
    return false;
  }
};

// The watcher of the sysop's seat: a connection of this process, read at every wait.
class ScriptWatcher {
 public:
  void Attach(const std::string& path, std::string& log) {
    std::string why;
    fd_ = ConnectToNode(path, why);
    if (fd_.Get() < 0) {
      log += "watcher not connected: " + why + "\n";
      return;
    }
    Send(watch::kAttach, {});
  }
  void Send(char type, std::string_view payload) {
    if (fd_.Get() < 0) return;
    std::string out;
    watch::AppendMessage(out, type, payload);
    ::send(fd_.Get(), out.data(), out.size(), MSG_NOSIGNAL);
  }
  // Takes every message waiting; true while the connection is open.
  bool Drain(std::string& log) {
    while (fd_.Get() >= 0) {
      pollfd p{fd_.Get(), POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) return true;
      const bool open = ReceiveSome(fd_.Get(), reader_);
      while (auto m = reader_.Next()) Log(*m, log);
      if (!open) {
        log += "watcher connection closed\n";
        fd_.Reset();
      }
    }
    return false;
  }

 private:
  static void Log(const watch::Message& m, std::string& log) {
    std::string name;
    switch (m.type) {
      case watch::kKeysTaken:
        name = "keys-taken";
        break;
      case watch::kFrame:
        name = "frame";
        break;
      case watch::kBell:
        name = "bell";
        break;
      case watch::kEnded:
        name = "ended";
        break;
      case watch::kRefused:
        name = "refused";
        break;
      case watch::kRunShell:
        name = "run-shell";
        break;
      case watch::kStatus:
        name = "status";
        break;
      default:
        name = "type " + Escaped(std::string(1, m.type));
    }
    if (m.type == watch::kFrame) {
      AppendBlock(log, "watcher got frame", m.payload);
    } else {
      log += "watcher got " + name + " \"" + Escaped(m.payload) + "\"\n";
    }
  }
  OwnedFd fd_;
  watch::MessageReader reader_{watch::kMaxToWatcher};
};

// What the caller's line did since the last look: line operations in order, the bytes of
// consecutive sends joined into one block.
class LineLog {
 public:
  explicit LineLog(FakeCallerLine& line) : line_(line) {}
  void Take(std::string& out) {
    const std::vector<std::string>& ops = line_.Ops();
    const std::string& sent = line_.Sent();
    std::string pending;
    const auto flush = [&] {
      // Sends on a closed line reach nobody; the fake line keeps them, and so does this.
      if (!pending.empty()) AppendBlock(out, open_ ? "sent" : "sent on the closed line", pending);
      pending.clear();
    };
    for (; opsDone_ < ops.size(); ++opsDone_) {
      const std::string& op = ops[opsDone_];
      if (op.rfind("send ", 0) == 0) {
        const size_t n = std::stoul(op.substr(5));
        pending += sent.substr(bytesDone_, n);
        bytesDone_ += n;
      } else {
        flush();
        out += "line " + op + "\n";
        if (op.rfind("open ", 0) == 0) open_ = true;
        if (op == "close") open_ = false;
      }
    }
    flush();
  }

 private:
  FakeCallerLine& line_;
  size_t opsDone_ = 0;
  size_t bytesDone_ = 0;
  bool open_ = false;
};

// A player index with the device, inode and times of its player file's stamp zeroed: they
// differ from run to run, while the size, the records and the rest must repeat. Other
// bytes are returned as they are.
std::string WithoutFileIdentity(const std::string& name, const std::string& bytes) {
  const std::filesystem::path path(name);
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  if (ext != ".idx") return bytes;
  std::optional<sj::PlayerIndex> index = sj::ReadIndexFileBytes(bytes);
  if (!index) return bytes;
  index->SetFileStamp({.size = index->Mark().stamp.size});
  return sj::IndexFileBytes(*index);
}

// The regular files under `root` by their path below it.
std::map<std::string, std::string> FilesUnder(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const std::string name = std::filesystem::relative(e.path(), root).string();
    files[name] = WithoutFileIdentity(name, test::ReadFile(e.path().string()));
  }
  return files;
}

void AppendFiles(std::string& out, const std::map<std::string, std::string>& before,
                 const std::map<std::string, std::string>& after) {
  for (const auto& [name, bytes] : after) {
    const auto was = before.find(name);
    if (was == before.end()) {
      AppendBlock(out, "file " + name + " made", bytes);
    } else if (was->second != bytes) {
      AppendBlock(out, "file " + name + " changed", bytes);
    } else {
      out += "file " + name + " unchanged\n";
    }
  }
  for (const auto& [name, bytes] : before)
    if (!after.contains(name)) out += "file " + name + " removed\n";
}

std::string StepHeader(const Step& s) {
  const int64_t us = static_cast<int64_t>(s.at * 1e6);
  std::string h = "@ " + Seconds(us) + " ";
  switch (s.kind) {
    case Step::kCaller:
      return h + "caller sends \"" + Escaped(s.bytes) + "\"";
    case Step::kKey:
      return h + "sysop key \"" + Escaped(s.bytes) + "\"";
    case Step::kWatch:
      return h + "watcher attaches";
    case Step::kWatcherKey:
      return h + "watcher key \"" + Escaped(s.bytes) + "\"";
    case Step::kHangUp:
      return h + "carrier drops";
    case Step::kScreen:
      return h + "local screen";
  }
  return h;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::string ExtendedKey(uint8_t scan) {
  return key::Extended(scan);
}

std::string RecordRun(const RunScript& script) {
  test::TempDir dir;
  test::CopyDoorData(dir);
  for (const auto& [path, bytes] : script.files) dir.Write(path, bytes);
  const std::map<std::string, std::string> before = FilesUnder(dir.Path());

  ScriptClock clock;
  clock.Set(script.start);
  FakeCallerLine line{clock};
  FakeKeyboard keyboard{clock};
  Console console;
  FileSystem fs{dir.Path()};
  const std::string watchDir = dir.Path() + "/watch";
  SysopSeat seat{watchDir};
  MergedKeyboard keys{keyboard, seat};
  Door door{line, console, script.watchSeat ? static_cast<LocalKeyboard&>(keys) : keyboard, clock,
            fs};
  // Wired as the program's main wires the real platform.
  if (script.watchSeat) door.seat = &seat;
  fs.SetNoteHandler([&door](const std::string& note) { AppendFileNote(door, note); });
  fs.SetLockWait(DoorLockWait(door));
  door.options = ParseCommandLine(script.commandLine);
  door.getEnv = [&script](const std::string& name) {
    const auto it = script.env.find(name);
    return it == script.env.end() ? std::string() : it->second;
  };
  clock.pollReal = script.watchSeat;

  std::vector<Step> steps = script.steps;
  std::stable_sort(steps.begin(), steps.end(),
                   [](const Step& a, const Step& b) { return a.at < b.at; });
  for (const Step& s : steps) {
    if (s.kind == Step::kCaller) line.Deliver(s.bytes, s.at);
    if (s.kind == Step::kKey) keyboard.Press(s.bytes, s.at);
    if (s.kind == Step::kHangUp) line.DropCarrier(s.at);
  }

  std::string out = "command line \"" + Escaped(script.commandLine) + "\"\n@ start\n";
  std::string watcherLog;
  LineLog lineLog{line};
  ScriptWatcher watcher;
  size_t next = 0;
  clock.beforeWait = [&] { watcher.Drain(watcherLog); };
  clock.passed = [&](int64_t, int64_t to) {
    for (; next < steps.size(); ++next) {
      const Step& s = steps[next];
      const int64_t at = static_cast<int64_t>(s.at * 1e6);
      if (at > to) break;
      lineLog.Take(out);
      out += watcherLog;
      watcherLog.clear();
      out += StepHeader(s) + "\n";
      if (s.kind == Step::kScreen) AppendScreen(out, console);
      if (s.kind == Step::kWatch)
        watcher.Attach(NodeSocketPath(watchDir, door.drop.NodeNumber), out);
      if (s.kind == Step::kWatcherKey) watcher.Send(watch::kKey, s.bytes);
    }
  };

  int code = 0;
  try {
    code = RunDoor(door, [](Door& d) { return sj::DoorEndAfter(sj::RunSplitJack(d)); });
    door.Present();
  } catch (const Runaway&) {
    out += "ABORTED: the run did not end within " + Seconds(kRunawayMicros) + " s\n";
  } catch (const std::exception& e) {
    out += std::string("ABORTED: ") + e.what() + "\n";
  } catch (...) {
    out += "ABORTED: an unknown exception\n";
  }
  clock.beforeWait = nullptr;
  clock.passed = nullptr;
  watcher.Drain(watcherLog);
  out += "@ end at " + Seconds(clock.MonotonicMicros()) + "\n";
  lineLog.Take(out);
  out += watcherLog;
  for (; next < steps.size(); ++next) out += "never reached: " + StepHeader(steps[next]) + "\n";
  out += "exit code " + std::to_string(code) + "\n";
  AppendScreen(out, console);
  AppendFiles(out, before, FilesUnder(dir.Path()));
  ReplaceAll(out, dir.Path(), "<game>");
  return out;
}

std::string FirstDifference(const std::string& recorded, const std::string& replayed) {
  if (recorded == replayed) return {};
  const auto lines = [](const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
  };
  const std::vector<std::string> a = lines(recorded);
  const std::vector<std::string> b = lines(replayed);
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  std::string where;
  std::string block;
  for (size_t k = 0; k < i && k < a.size(); ++k) {
    if (a[k].rfind("@ ", 0) == 0) where = a[k];
    if (!a[k].empty() && a[k][0] != ' ') block = a[k];
  }
  std::ostringstream msg;
  msg << "first difference at line " << i + 1 << " (recording " << a.size() << " lines, run "
      << b.size() << " lines)\n";
  msg << "  in step: " << (where.empty() ? "(none)" : where) << "\n";
  msg << "  in part: " << (block.empty() ? "(none)" : block) << "\n";
  for (size_t k = i >= 3 ? i - 3 : 0; k < i; ++k) msg << "    same: " << a[k] << "\n";
  const std::string ra = i < a.size() ? a[i] : "(the recording ends here)";
  const std::string rb = i < b.size() ? b[i] : "(the run ends here)";
  size_t col = 0;
  while (col < ra.size() && col < rb.size() && ra[col] == rb[col]) ++col;
  msg << "  recorded: " << ra << "\n";
  msg << "  replayed: " << rb << "\n";
  msg << "            " << std::string(col, ' ') << "^ byte " << col + 1 << " of the line\n";
  return msg.str();
}

}  // namespace hk::corpus
