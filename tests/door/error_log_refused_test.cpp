// The error log when its place holds something the door refuses to write into, and the
// file layer's notes in it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "door/error_log.hpp"
#include "door/exit.hpp"
#include "platform/program_end.hpp"
#include "support/test_door.hpp"

namespace hk {
namespace {

using test::ExpectProgramEnd;
using test::TestDoor;

TEST(ErrorLogRefused, AFifoLogIsShownLocallyAndSkippedNeverReportedAgain) {
  TestDoor t;
  const std::string fifo = t.dir.Path() + "/HATCHKIT.ERR";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // A reader is there, so a plain open for writing would succeed and feed it.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(ExpectProgramEnd(t.door, [&] { throw RuntimeError{53, 20}; }), 0);
  EXPECT_EQ(t.console.RowText(20).substr(19, 14), "File not found");
  EXPECT_EQ(t.console.RowText(22).substr(19, 50),
            "HATCHKIT.ERR not written: Path/File access error  ");

  // An error still pending at an exit: the log's refusal is no new error (the exit ends
  // normally, without the report's screen).
  TestDoor exit;
  ASSERT_EQ(::mkfifo((exit.dir.Path() + "/HATCHKIT.ERR").c_str(), 0644), 0);
  exit.s().DropFileKind = 5;  // CHAIN.TXT: nothing is written back
  exit.door.pendingErrorNumber = 61;
  exit.door.pendingErrorLine = 31;
  EXPECT_EQ(ExpectProgramEnd(exit.door, [&] { ExitDoor(exit.door, "N"); }), 0);
  EXPECT_EQ(exit.console.RowText(22).substr(19, 48),
            "HATCHKIT.ERR not written: Path/File access error");
  EXPECT_EQ(exit.console.RowText(20).find("Aborting"), std::string::npos);

  char byte = 0;
  EXPECT_EQ(::read(reader, &byte, 1), 0) << "bytes reached the FIFO";
  ::close(reader);
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(ErrorLogRefused, NotesOfTheFileLayerGoToTheLogWithDateAndTime) {
  TestDoor t;
  t.fs.SetNoteHandler([&t](const std::string& note) { AppendFileNote(t.door, note); });
  t.dir.Write("sjscor.dat", "a");
  t.dir.Write("SJSCOR.DAT", "b");
  EXPECT_EQ(t.fs.ReadAll("sjscor.dat"), "b");
  EXPECT_EQ(t.fs.ReadAll("sjscor.dat"), "b");
  EXPECT_EQ(t.dir.Read("HATCHKIT.ERR"), "Hatchkit: NOTE in " + t.dir.Path() +
                                            " SJSCOR.DAT and sjscor.dat differ only in case; "
                                            "SJSCOR.DAT is used ON 06-15-2026 AT 12:00:00\r\n");
}

}  // namespace
}  // namespace hk
