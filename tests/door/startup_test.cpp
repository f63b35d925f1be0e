/*
 * Runs the door's start-up on fakes, from command line and configuration file to a filled
 * drop-file record and a chosen caller line, and then tests the ANSI probe by itself. A case first
 * writes a configuration whose first line names the drop file, and usually that drop file too; Run
 * then parses the command line and starts the door, and the checks read the record, the door's
 * line settings and the operations the fake line recorded. Each case has its own Rig, because a
 * start-up changes all of these. The probe's tests measure its wait on the fake clock.
 */
#include "door/startup.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "door_fixture.hpp"
#include "dropfile/dropfiles.hpp"

namespace hk::test {
namespace {

// DORINFO1.DEF of a caller on COM1 (or a local logon on COM0).
std::string Dorinfo(const std::string& port = "COM1") {
  // The BBS and sysop names differ from those Config writes, at least in case, so a check can tell
  // which file a name came from.
  return "TEST BBS\r\nJOE\r\nSYSOP\r\n" + port +
         "\r\n38400 BAUD,N,8,1\r\n0\r\nJOHN\r\nSMITH\r\nAUSTIN\r\n1\r\n100\r\n60\r\n";
}

struct StartUp : ::testing::Test {
  // A door before start-up: line closed.
  struct Rig : DoorRig {
    // The environment the door sees; a name that is not in the map reads as an empty string.
    std::map<std::string, std::string> env;
    Rig() {
      // The record is blanked and the line closed so that what a test finds after Run was put
      // there by the start-up.
      s = DropFileRecord{};
      t.line.ComClose();
      // The lambda holds this, so a Rig must stay where it was built: a copy would go on reading
      // the first one's map.
      d.getEnv = [this](const std::string& name) {
        auto it = env.find(name);
        return it == env.end() ? std::string() : it->second;
      };
    }
    void Config(const std::string& dropPath, const std::string& more = "",
                const std::string& file = "SPLIT.CFG") {
      // Lines two to four are the BBS name and the sysop's first and last names, with stray blanks
      // the start-up has to trim. What more holds begins at line five.
      t.dir.Write(file, dropPath + "\r\n  My BBS  \r\n Joe\r\nSysop \r\n" + more);
    }
    // Runs the start-up; the exit code when it ended the program, else -1.
    int Run(const std::string& commandLine) {
      // The start-up takes its command line from d.options, so the parsing has to come first.
      d.options = ParseCommandLine(commandLine);
      return EndingCode(d, [&] { DoorStartUp(d, ProgramIdentity{}); });
    }
    bool HasOp(const std::string& op) {
      // The whole recorded string must match, so an open with another port or IRQ is not found.
      const auto& ops = t.line.Ops();
      return std::find(ops.begin(), ops.end(), op) != ops.end();
    }
    std::string Screen() {
      std::string all;
      for (int row = 1; row <= 25; ++row) all += t.console.RowText(row) + "\n";
      return all;
    }
  };
};

TEST_F(StartUp, CommandLineIrqAndLocalWords) {
  struct Case {
    const char* commandLine;
    const char* irqEnv;
    int16_t irq;
    bool local;
  };
  // A digit after the slash counts alone, so /12 gives 1, while %IRQ% takes the whole number from
  // the environment and gives 12.
  const Case cases[] = {
      {"split.cfg /4", "", 4, false},
      {"SPLIT.CFG /12", "", 1, false},
      {"SPLIT.CFG /%IRQ%", "12", 12, false},
      {"  SPLIT.CFG", "", 0, false},
      {"LOCAL", "", 0, true},
      {"LOCALBBS\\SPLIT.CFG", "", 0, false},  // a path's letters make no keyword
      {"local/bbs/split.cfg /3", "", 3, false},
      {"SPLIT.CFG local", "", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine);
    Rig r;
    r.env["IRQ"] = c.irqEnv;
    r.t.dir.Write("DORINFO1.DEF", Dorinfo());
    r.Config("DORINFO1.DEF");
    // The same configuration goes to each path the table names. The lookup ignores case and takes
    // either slash, so LOCALBBS\SPLIT.CFG finds this file.
    r.Config("DORINFO1.DEF", "", "LOCALBBS/SPLIT.CFG");
    r.Config("DORINFO1.DEF", "", "local/bbs/split.cfg");
    EXPECT_EQ(r.Run(c.commandLine), -1);
    EXPECT_EQ(r.s.IrqNumber, c.irq);
    EXPECT_EQ(r.s.LocalMode, c.local ? 1 : 0);
    // A local run needs no configuration file and takes fixed values even when one is named: the
    // BBS is "Local", not "My BBS". The clock stands at 12:00, which is minute 12 * 60 = 720.
    if (c.local) {
      EXPECT_EQ(r.s.CallerName, "SysOp");
      EXPECT_EQ(r.s.TimeLeftMinutes, 999);
      EXPECT_EQ(r.s.BbsName, "Local");
      EXPECT_EQ(r.s.LogonTimeText, "12:00");
      EXPECT_EQ(r.s.LogonMinute, 720);
      EXPECT_EQ(r.s.LastCallDate, "061526");
      EXPECT_EQ(r.s.DropFileKind, kLocalRun);
      EXPECT_FALSE(r.t.line.IsOpen());
    } else {
      EXPECT_TRUE(r.HasOp("open 1 " + std::to_string(c.irq) + " 8 0 0 3"));
      EXPECT_TRUE(r.t.line.IsOpen());
      EXPECT_EQ(r.s.DropFileKind, kDorinfoDef);
      EXPECT_EQ(r.s.BbsName, "My BBS");
      EXPECT_EQ(r.s.SysopName, "Joe Sysop");
    }
    EXPECT_EQ(r.d.time.DoorStartMinute, 720);
    // The keyboard time-out counts from the end of the start-up, so time spent starting is not
    // held against the caller.
    EXPECT_EQ(r.d.time.LastKeyMicros, r.t.clock.MonotonicMicros());
    EXPECT_EQ(r.d.term.Crlf, "\r\n");
  }
}

TEST_F(StartUp, LineWordsMakeTheRunRemote) {
  struct Case {
    const char* commandLine;
    LineKind kind;
    int handle;
    int port;
    bool telnet;
    int16_t localMode;
  };
  // The drop file's COM0 asks for a local run. STDIO, HANDLE and TCP name a line and override it;
  // TELNET alone names none, so the run stays local.
  const Case cases[] = {
      {"SPLIT.CFG", LineKind::Serial, -1, 0, false, 1},
      {"SPLIT.CFG STDIO", LineKind::Stdio, -1, 0, false, 0},
      {"SPLIT.CFG handle=5", LineKind::Handle, 5, 0, false, 0},
      {"SPLIT.CFG TCP=2323 TELNET", LineKind::Tcp, -1, 2323, true, 0},
      {"SPLIT.CFG TELNET /3", LineKind::Serial, -1, 0, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine);
    Rig r;
    r.t.dir.Write("DORINFO1.DEF", Dorinfo("COM0"));  // the BBS says local
    r.Config("DORINFO1.DEF");
    EXPECT_EQ(r.Run(c.commandLine), -1);
    EXPECT_EQ(r.d.lineKind, c.kind);
    EXPECT_EQ(r.d.lineHandle, c.handle);
    EXPECT_EQ(r.d.tcpPort, c.port);
    EXPECT_EQ(r.d.telnet, c.telnet);
    EXPECT_EQ(r.s.LocalMode, c.localMode);
    EXPECT_EQ(r.t.line.IsOpen(), c.localMode == 0);
    EXPECT_EQ(r.s.ComPortText, "COM0");  // written back as it was read
  }
}

TEST_F(StartUp, Door32HandsOverTheCallersDescriptor) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  struct Case {
    std::string commType, handle;
    const char* commandLine;
    LineKind kind;
    int lineHandle;
    int16_t localMode;
  };
  // A HANDLE or STDIO word beats the drop file's descriptor. With line type 0, a connected
  // socket's number still gives a remote run, while -1 leaves a local one.
  const Case cases[] = {
      {"2", "7", "SPLIT.CFG", LineKind::Handle, 7, 0},
      {"2", "-1", "SPLIT.CFG STDIO", LineKind::Stdio, -1, 0},
      {"2", "7", "SPLIT.CFG HANDLE=3", LineKind::Handle, 3, 0},
      {"0", std::to_string(pair[0]), "SPLIT.CFG", LineKind::Handle, pair[0], 0},
      {"0", "-1", "SPLIT.CFG", LineKind::Serial, -1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commType + " " + c.handle + " " + c.commandLine);
    Rig r;
    r.t.dir.Write("DOOR32.SYS", c.commType + "\r\n" + c.handle +
                                    "\r\n38400\r\nTest BBS\r\n1\r\nJohn Smith\r\nJohnny\r\n"
                                    "100\r\n60\r\n1\r\n1\r\n");
    r.Config("DOOR32.SYS");
    EXPECT_EQ(r.Run(c.commandLine), -1);
    EXPECT_EQ(r.d.lineKind, c.kind);
    EXPECT_EQ(r.d.lineHandle, c.lineHandle);
    EXPECT_EQ(r.s.LocalMode, c.localMode);
    EXPECT_EQ(r.s.CallerFirstName, "John");
  }
  // Closed only after the loop, since one case carries this descriptor's number.
  close(pair[0]);
  close(pair[1]);
}

TEST_F(StartUp, DropFilePathIsExpandedAndSelectsTheReader) {
  struct Case {
    std::string line1;
    std::string drive, dir;
    std::string path;
    int16_t kind;
  };
  // The configured line is put in upper case but an inserted variable keeps its own, hence
  // sub\DORINFO3.DEF. An empty variable just disappears.
  const Case cases[] = {
      {"sub\\dorinfo1.def", "", "", "SUB\\DORINFO1.DEF", kDorinfoDef},
      {"%PCBDRIVE%%PCBDIR%DORINFO3.DEF", "", "sub\\", "sub\\DORINFO3.DEF", kDorinfoDef},
      {"%PCBDRIVE%\\PCB\\PCBOARD.SYS", "D:", "", "D:\\PCB\\PCBOARD.SYS", kPcboardSys},
      {"%PCBDRIVE%\\PCB\\PCBOARD.SYS", "", "", "\\PCB\\PCBOARD.SYS", kPcboardSys},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line1);
    Rig r;
    r.env["PCBDRIVE"] = c.drive;
    r.env["PCBDIR"] = c.dir;
    r.t.dir.Write("sub/DORINFO1.DEF", Dorinfo());
    r.t.dir.Write("sub/DORINFO3.DEF", Dorinfo());
    r.Config(c.line1);
    // The result is not checked, because the PCBOARD.SYS cases have no such file; their path and
    // kind are still set.
    r.Run("SPLIT.CFG");
    EXPECT_EQ(r.s.DropFilePath, c.path);
    EXPECT_EQ(DropFileKindForPath(r.s.DropFilePath), c.kind);
    if (c.kind == kDorinfoDef) {
      EXPECT_EQ(r.s.DropFileKind, kDorinfoDef);
      // The digit in the DORINFO name is the node number.
      EXPECT_EQ(r.s.NodeNumber, c.line1.find('3') != std::string::npos ? 3 : 1);
    }
  }
}

TEST_F(StartUp, UserinfoReadsTheDoorSysBesideItFirst) {
  Rig r;
  std::string doorSys;
  {
    std::FILE* f = std::fopen(FIXTURES_DIR "/dropfiles/expected/DOOR.SYS", "rb");
    ASSERT_NE(f, nullptr);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) doorSys.append(buf, n);
    std::fclose(f);
  }
  r.t.dir.Write("BBS/DOOR.SYS", doorSys);
  r.t.dir.Write("BBS/USERINFO.DAT", "Other Caller\r\n38400\r\n\r\nN\r\nY\r\n12:00\r\n\r\n45\r\n");
  r.Config("BBS\\USERINFO.DAT");
  EXPECT_EQ(r.Run("SPLIT.CFG"), -1);
  // Kind and path name USERINFO.DAT again, although DOOR.SYS was read on the way. Values present
  // in both files come from USERINFO.DAT, such as the 45 minutes.
  EXPECT_EQ(r.s.DropFileKind, kUserinfoDat);
  EXPECT_EQ(r.s.DropFilePath, "BBS\\USERINFO.DAT");
  EXPECT_EQ(r.s.CallerCity, "Austin, TX");  // only DOOR.SYS has it
  EXPECT_EQ(r.s.CallerName, "Other Caller");
  EXPECT_EQ(r.s.TimeLeftMinutes, 45);
}

TEST_F(StartUp, GtuserTakesPortAndNodeFromTheConfiguration) {
  struct Case {
    std::string more;
    int16_t port, node;
  };
  // Port and node are lines five and six of the configuration; a port of 0 or a missing line
  // becomes 1.
  const Case cases[] = {{"2\r\n5\r\n", 2, 5}, {"0\r\n", 1, 1}, {"", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.more);
    Rig r;
    r.Config("GTUSER.BBS", c.more);
    r.Run("SPLIT.CFG");  // the reader itself may refuse the missing file
    EXPECT_EQ(r.s.ComPort, c.port);
    EXPECT_EQ(r.s.NodeNumber, c.node);
  }
}

TEST_F(StartUp, ConfigurationErrors) {
  {
    SCOPED_TRACE("no configuration file named");
    Rig r;
    EXPECT_EQ(r.Run(""), 0);
    // The message has 41 characters and starts at column 20, which is index 19.
    EXPECT_EQ(r.t.console.RowText(20).substr(19, 41), "No Configuration file has been specified!");
    EXPECT_FALSE(r.t.dir.Has("HATCHKIT.ERR"));
    EXPECT_GE(r.t.clock.MonotonicMicros(), 5000000);
  }
  {
    SCOPED_TRACE("unknown drop-file name");
    Rig r;
    r.Config("C:\\BBS\\FOO.TXT");
    EXPECT_EQ(r.Run("SPLIT.CFG"), 0);
    const std::string screen = r.Screen();
    for (const char* line :
         {"Configuration error!  You must specify the path to one of the following:",
          "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,",
          "DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT, GTUSER.BBS, TRIBBS.SYS or", "DOOR32.SYS "})
      EXPECT_NE(screen.find(line), std::string::npos) << line;
    // A wrong setting is explained on the screen only; the log is for run-time errors like those
    // in the table below.
    EXPECT_FALSE(r.t.dir.Has("HATCHKIT.ERR"));
    EXPECT_FALSE(r.t.line.IsOpen());
  }
  struct Case {
    const char* name;
    bool write;
    std::string content;
    const char* logged;
  };
  const Case cases[] = {
      {"missing configuration file", false, "", "ERROR #  53 "},
      {"three lines only", true, "DORINFO1.DEF\r\nBBS\r\nJoe\r\n", "ERROR #  62 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig r;
    if (c.write) r.t.dir.Write("SPLIT.CFG", c.content);
    // Only the fact that the program ended matters here; the log tells which error it was. The
    // second file stops before the sysop's last name.
    EXPECT_NE(r.Run("SPLIT.CFG"), -1);
    EXPECT_NE(r.t.dir.Read("HATCHKIT.ERR").find(c.logged), std::string::npos);
  }
}

struct Ansi : DoorFixture {
  // Graphics start switched off, so finding them on proves that DetectAnsi did it.
  Ansi() { s.GraphicsOn = false; }
};

TEST_F(Ansi, AnsweredProbeEndsTheWaitEarly) {
  t.line.Deliver("\x1B[12;40R", 0.3);
  t.line.Deliver("1", 3);
  t.line.TakeSent();
  DetectAnsi(d);
  EXPECT_TRUE(s.GraphicsOn);
  EXPECT_EQ(t.line.Sent(), " \x1B[6n");
  EXPECT_LT(t.clock.MonotonicMicros(), 500000);
  // The whole answer must be taken from the line, or its rest would reach the next input as keys.
  EXPECT_FALSE(t.line.ComCharWaiting());
  // A key typed after the answer is the caller's.
  t.clock.AdvanceSeconds(3);
  EXPECT_EQ(t.line.ComReadChar(), '1');
}

TEST_F(Ansi, SilenceOrNoBracketKeepsTheDropFilesSetting) {
  for (const char* reply : {"", "abc"}) {
    SCOPED_TRACE(reply);
    DoorRig f;
    f.s.GraphicsOn = false;
    f.t.line.Deliver(reply, 0.5);
    DetectAnsi(f.d);
    EXPECT_FALSE(f.s.GraphicsOn);
    // Other characters neither shorten the wait nor survive it: abc arrives at 0.5 s, yet the
    // probe runs its full 1.978 s and discards them.
    EXPECT_NEAR(static_cast<double>(f.t.clock.MonotonicMicros()), 1.978e6, 0.01e6);
    EXPECT_FALSE(f.t.line.ComCharWaiting());
  }
}

TEST_F(Ansi, LateReplyWithinTheWaitCounts) {
  // Just inside the wait of about 1.978 s.
  t.line.Deliver("\x1B[1;1R", 1.9);
  DetectAnsi(d);
  EXPECT_TRUE(s.GraphicsOn);
}

TEST_F(Ansi, LocalRunAlwaysHasGraphics) {
  s.LocalMode = true;
  t.line.TakeSent();
  DetectAnsi(d);
  EXPECT_TRUE(s.GraphicsOn);
  // With no caller to ask, the probe is not sent at all.
  EXPECT_EQ(t.line.Sent(), "");
}

}  // namespace
}  // namespace hk::test
