#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "door/door.hpp"
#include "door/run_door.hpp"
#include "fakes/fake_caller_line.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/fake_keyboard.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/keyboard.hpp"
#include "terminal/console.hpp"
#include "terminal/telnet_line.hpp"
#include "tests/support/remote_caller.hpp"

namespace hk::fuzz {

// One scratch directory for the whole fuzzing process, removed when the process ends.
// Every input empties it first, so files of one input never reach the next one.
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "splitjack-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return path_; }

  // Removes everything the previous input left behind.
  void Clear() const {
    for (const auto& entry : std::filesystem::directory_iterator(path_))
      std::filesystem::remove_all(entry.path());
  }

  // Writes a file (binary) and returns its full path.
  std::string Write(const std::string& name, std::string_view content) const {
    std::string full = path_ + "/" + name;
    std::ofstream out(full, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return full;
  }

 private:
  std::string path_;
};

// The process's scratch directory, emptied.
inline const ScratchDir& FreshScratch() {
  static ScratchDir dir;
  dir.Clear();
  return dir;
}

// A Door on fakes in the scratch directory, started the way a remote ANSI caller's door
// is: the fake clock (06-15-2026 12:00:00), a recording caller line that is open (with
// the telnet layer over it when asked), no keys on the local keyboard, the in-memory
// console and an empty environment.
struct FuzzDoor {
  explicit FuzzDoor(const std::string& dir, bool telnet = false)
      : line(MakeLine(clock, telnet, fake)), fs(dir) {
    test::PrepareRemoteAnsiCaller(door, "Fuzz BBS");
    line->ComOpen(1, 0, 8, 0, 0, 3);
    door.getEnv = [](const std::string&) { return std::string(); };
  }

  FakeClock clock;
  FakeCallerLine* fake = nullptr;  // the scripted line, below telnet when there is telnet
  std::unique_ptr<CallerLine> line;
  FakeKeyboard keyboard{clock};
  Console console;
  FileSystem fs;
  Door door{*line, console, keyboard, clock, fs};

 private:
  static std::unique_ptr<CallerLine> MakeLine(Clock& clock, bool telnet, FakeCallerLine*& fake) {
    auto scripted = std::make_unique<FakeCallerLine>(clock);
    fake = scripted.get();
    if (!telnet) return scripted;
    return std::make_unique<TelnetLine>(std::move(scripted));
  }
};

// Reports a broken property of the code under test and ends the run as a crash, so the
// fuzzer keeps the input.
[[noreturn]] inline void Finding(const char* what) {
  std::fprintf(stderr, "FINDING: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

// Runs `body` as the program's body under RunDoor: the door's endings (a lost carrier,
// the time limits, run-time errors, the start-up's failures) are expected outcomes of
// hostile input and are carried out there. Anything else that escapes, and every
// sanitizer report, is a finding.
template <typename F>
void RunToEnd(Door& door, F&& body) {
  RunDoor(door, [&](Door&) {
    body();
    return BodyEnd::Close;
  });
}

// Splits fuzz input into leading control bytes and the rest.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : bytes_(reinterpret_cast<const char*>(data), size) {}
  // The next control byte (0 once the input is used up).
  uint8_t Byte() {
    if (bytes_.empty()) return 0;
    uint8_t b = static_cast<uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return b;
  }
  std::string_view Rest() const { return bytes_; }

 private:
  std::string_view bytes_;
};

// Hands `bytes` to `feed` in chunks of 1 to 9 bytes whose sizes follow from `seed`, the
// way reads cut a stream.
template <typename F>
void InChunks(std::string_view bytes, uint8_t seed, F&& feed) {
  uint32_t state = seed;
  while (!bytes.empty()) {
    state = state * 1103515245u + 12345u;
    const size_t n = bytes.size() < 9 ? bytes.size() : 9;
    const size_t take = 1 + (state >> 16) % n;
    feed(bytes.substr(0, take));
    bytes.remove_prefix(take);
  }
}

}  // namespace hk::fuzz
