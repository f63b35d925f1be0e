#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "door/door.hpp"
#include "fakes/fake_caller_line.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/fake_keyboard.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/keyboard.hpp"
#include "terminal/console.hpp"

namespace hk::test {

// A scratch directory, removed with everything in it when the test ends.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return path_; }
  // The full path of a file in it.
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Writes a file (binary) and returns its full path.
  std::string Write(const std::string& name, const std::string& content) const;
  std::string Read(const std::string& name) const;
  bool Has(const std::string& name) const;

 private:
  std::string path_;
};

// The whole content of a file (empty when it cannot be read).
std::string ReadFile(const std::string& path);

// What a shell command writes to its standard output.
std::string CommandOutput(const std::string& command);
// Copies the files the door ships with (data/) into a scratch directory, as a game
// directory holds them.
void CopyDoorData(const TempDir& dir);

// The error number of the RuntimeError a call throws; 0 when it throws none.
int ErrorOf(const std::function<void()>& call);

// The temporary files of FileSystem::WriteAtomic (.hk<pid>-<n>.tmp) anywhere under `dir`,
// by name.
std::vector<std::string> Leftovers(const std::string& dir);

// A Door built from fakes, on a scratch directory: the fake clock (06-15-2026 12:00:00),
// a caller line that records what is sent, a scripted keyboard and an in-memory console.
// The door state starts as a remote ANSI caller would have it after start-up
// (LocalDisplayOn, GraphicsOn and AnsiRequested on, LocalMode off, line open, Crlf set,
// cursor 1,1) unless the test changes it.
struct TestDoor {
  TestDoor();
  TempDir dir;
  FakeClock clock;
  FakeCallerLine line{clock};
  FakeKeyboard keyboard{clock};
  Console console;
  FileSystem fs{dir.Path()};
  Door door{line, console, keyboard, clock, fs};
  DropFileRecord& s() { return door.drop; }
};

// Runs `body` as the program's body under RunDoor and returns the exit code of the ending
// RunDoor carries out. A body that returns a BodyEnd ends that way; one that returns
// nothing must end the door run by itself: the test fails (and -999 is returned) when it
// returns.
template <typename F>
int ExpectProgramEnd(Door& door, F&& body);
// Runs `body`; when it ends the door run (throws an ending), RunDoor carries the ending out
// and its exit code is returned; -1 when the body returns.
template <typename F>
int EndingCode(Door& door, F&& body);

}  // namespace hk::test

#include "support/test_door_inl.hpp"
