#pragma once

// A whole door run, scripted and recorded as text: what the program does from its start-up
// to its exit code, run in-process on the fakes, so that the same script gives the same
// text every time. See corpus_test.cpp for how the recordings are kept and rewritten.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "support/test_door.hpp"

namespace hk::corpus {

// One thing that happens to the running door, at a time counted from the program's start
// on the door's monotonic clock (always after 0).
struct Step {
  enum Kind {
    kCaller,      // the caller's terminal sends `bytes`
    kKey,         // the sysop presses a key on the local keyboard (a key string)
    kWatch,       // a watcher connects to the node's socket and attaches
    kWatcherKey,  // the attached watcher sends a key string
    kHangUp,      // the caller's carrier goes away
    kScreen,      // the local screen is recorded here
  };
  double at;
  Kind kind;
  std::string bytes;
};

// One scripted run: the game directory before the program starts (the door's data files
// are always there), the command line, the environment and the start time of the clock.
struct RunScript {
  std::string commandLine = "SPLIT.CFG";
  std::map<std::string, std::string> files;  // path in the game directory -> bytes
  std::map<std::string, std::string> env;
  LocalTime start{2025, 3, 15, 19, 10, 0, 0};
  bool watchSeat = false;  // the program serves the sysop's seat (in <game>/watch)
  std::vector<Step> steps;
};

// Runs the program once on a fresh game directory and returns its recording: the line
// operations and bytes sent to the caller between the steps, the watcher's messages, the
// local screen at kScreen steps and at the end, the exit code, and every file of the game
// directory that the run made, changed or removed.
std::string RecordRun(const RunScript& script);

// The first difference between a recording and a new run's text, for a failure message;
// empty when they are equal.
std::string FirstDifference(const std::string& recorded, const std::string& replayed);

// Key strings for the scripts.
std::string ExtendedKey(uint8_t scan);

}  // namespace hk::corpus
