// The note beside a run-time error's line in HATCHKIT.ERR: what it names, where it goes
// (the log, standard error, the system log) and when the system log hears of it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/error_log.hpp"
#include "platform/program_end.hpp"
#include "platform/user_database.hpp"
#include "support/test_door.hpp"
#include "terminal/text.hpp"

namespace hk {
namespace {

using test::ExpectProgramEnd;
using test::TestDoor;

// A door whose notes to standard error and the system log are kept.
struct NotedDoor : TestDoor {
  std::vector<std::string> standardError, systemLog;
  NotedDoor() {
    door.noteToStandardError = [this](const std::string& n) { standardError.push_back(n); };
    door.noteToSystemLog = [this](const std::string& n) { systemLog.push_back(n); };
  }
  // Runs `fail`, whose run-time error the door reports.
  template <typename F>
  void Fail(F&& fail) {
    EXPECT_EQ(ExpectProgramEnd(door, [&] { fail(); }), 0);
  }
};

// The errors of real file operations, each with the note it gets.
TEST(ErrorNoteTest, NamesTheFileTheCauseAndTheNodeOfWhatTheFileSystemRaised) {
  const std::string runsAs = "; the door runs as user " + LocalUserName(::geteuid()) + " (uid " +
                             std::to_string(::geteuid()) + ", gid " + std::to_string(::getegid()) +
                             ")";
  struct Case {
    const char* what;
    std::string (*setUp)(const TestDoor&);  // makes the files, returns the name to open
    bool write;
    std::string error;  // the report line's number and the note after the path
    const char* cause;
  };
  const Case cases[] = {
      {"a missing file", [](const TestDoor&) { return std::string("SJSCOR.DAT"); }, false, "53",
       ": No such file or directory"},
      {"a missing directory", [](const TestDoor&) { return std::string("NOWHERE/SJSCOR.DAT"); },
       false, "76", ": No such file or directory"},
      {"a file where a directory should be",
       [](const TestDoor& t) {
         t.dir.Write("PLAIN", "");
         return std::string("PLAIN/SJSCOR.DAT");
       },
       true, "76", ": Not a directory"},
      {"a directory to write to",
       [](const TestDoor& t) {
         t.dir.Write("SJSCOR.DAT/x", "");
         return std::string("SJSCOR.DAT");
       },
       true, "75", ": Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NotedDoor t;
    const std::string name = c.setUp(t);
    t.Fail([&] {
      if (c.write) {
        t.fs.Append(name, "x");
      } else {
        t.fs.ReadAll(name);
      }
    });
    const std::string path = t.dir.Path() + "/" + name;
    const std::string note = "node 1: error " + c.error + " (" +
                             (c.error == "53"   ? "File not found"
                              : c.error == "76" ? "Path not found"
                                                : "Path/File access error") +
                             ") at line 0: " + path + c.cause;
    EXPECT_EQ(t.dir.Read("HATCHKIT.ERR"),
              "Hatchkit: ERROR #  " + c.error + "  in Line 0  ON 06-15-2026 AT 12:00:02\r\n" +
                  "Hatchkit: NOTE " + note + " ON 06-15-2026 AT 12:00:02\r\n");
    EXPECT_EQ(t.standardError, std::vector<std::string>{note});
    EXPECT_TRUE(t.systemLog.empty());  // the log took it
  }
  // Refused by the system: who the door runs as is what the sysop needs to fix it.
  NotedDoor t;
  t.Fail([] { throw RuntimeError{.number = 70, .line = 0, .path = "/srv/x", .sysErr = EACCES}; });
  ASSERT_EQ(t.standardError.size(), 1u);
  EXPECT_EQ(t.standardError[0],
            "node 1: error 70 (Permission denied) at line 0: /srv/x: Permission denied" + runsAs);
}

TEST(ErrorNoteTest, AMissingDropFileOrConfigurationSaysWhichFileNamesIt) {
  NotedDoor t;
  t.door.options.configPath = t.dir.Write("node2.cfg", "");
  t.s().NodeNumber = 0;  // not read yet
  t.s().DropFilePath = "NODE2\\DOOR.SYS";
  const std::string config = t.dir.Path() + "/node2.cfg";
  EXPECT_EQ(ErrorNote(t.door, t.fs.ReadFailure(t.s().DropFilePath)),
            "node unknown, configuration " + config +
                ": error 76 (Path not found) at line 0: " + t.dir.Path() +
                "/NODE2/DOOR.SYS: No such file or directory; line 1 of " + config + " names it");
  // A configuration that is not there (the start-up reads it as named, upper-cased).
  t.door.options.configPath = t.dir.Path() + "/node3.cfg";
  t.s().NodeNumber = 0;
  EXPECT_EQ(ErrorNote(t.door, t.fs.ReadFailure(ToUpper(t.door.options.configPath))),
            "node unknown: error 53 (File not found) at line 0: " + t.dir.Path() +
                "/NODE3.CFG: No such file or directory; the door's command line names it");
}

TEST(ErrorNoteTest, AnErrorOfNoFileKeepsTheLogAsItWasAndStillTellsStandardError) {
  NotedDoor t;
  t.Fail([] { throw RuntimeError{7, 211}; });
  EXPECT_EQ(t.dir.Read("HATCHKIT.ERR"),
            "Hatchkit: ERROR #  7  in Line 211  ON 06-15-2026 AT 12:00:02\r\n");
  EXPECT_EQ(t.standardError,
            std::vector<std::string>{"node 1: error 7 (Out of Memory) at line 211"});
  EXPECT_TRUE(t.systemLog.empty());
}

// HATCHKIT.ERR is a directory: the screen says so as before, standard error and the system
// log get the error's note and the log's own failure.
TEST(ErrorNoteTest, ALogThatCannotBeWrittenGoesToTheSystemLog) {
  NotedDoor t;
  t.dir.Write("HATCHKIT.ERR/blocker", "");
  t.Fail([&] { t.fs.ReadAll("SJINSTRU.DAT"); });
  EXPECT_NE(t.console.RowText(22).find("HATCHKIT.ERR not written: Path/File access error"),
            std::string::npos);
  const std::vector<std::string> notes = {
      "node 1: error 53 (File not found) at line 0: " + t.dir.Path() +
          "/SJINSTRU.DAT: No such file or directory",
      "node 1: HATCHKIT.ERR not written: " + t.dir.Path() + "/HATCHKIT.ERR: Is a directory"};
  EXPECT_EQ(t.standardError, notes);
  EXPECT_EQ(t.systemLog, notes);
}

}  // namespace
}  // namespace hk
