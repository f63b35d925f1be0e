#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "dropfile/drop_test.hpp"

namespace hk::test {
namespace {

std::string Door32(const std::string& commType, const std::string& handle,
                   const std::string& emulation, const std::string& node) {
  return CrlfLines({commType, handle, "38400", "My Cool BBS 1.0", "7", "John Smith", "Night Owl",
                    "50", "45", emulation, node});
}

TEST(Door32Sys, ReadOnlyElevenLines) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  struct Case {
    std::string commType, handle, emulation, node;
    const char* speed;
    int16_t graphics;
    int16_t nodeNumber;
  };
  const std::string sock = std::to_string(pair[0]);
  const Case cases[] = {
      {"2", sock, "1", "3", "38400", -1, 3},
      {"1", "4", "4", "1", "38400", -1, 1},
      {"0", "0", "0", "0", "LOCAL", 0, 1},   // descriptor 0 is no socket here
      {"0", sock, "2", "", "38400", -1, 1},  // comm type 0 but a live socket: remote
  };
  for (const Case& c : cases) {
    DropDoor t;
    t.s().GraphicsOn = 0;
    t.s().AnsiRequested = 0;
    const std::string file = Door32(c.commType, c.handle, c.emulation, c.node);
    t.dir.Write("node1/door32.sys", file);
    t.s().DropFilePath = "NODE1/DOOR32.SYS";
    ASSERT_TRUE(ReadDropFile(t.door, DropFileKindForPath(t.s().DropFilePath)));
    const DoorState& s = t.s();
    EXPECT_EQ(s.DropFileKind, kDoor32Sys);
    EXPECT_EQ(s.Door32CommType, std::stoi(c.commType));
    EXPECT_EQ(s.Door32Handle, std::stoi(c.handle));
    EXPECT_EQ(s.ConnectSpeed, c.speed) << c.commType << " " << c.handle;
    EXPECT_EQ(s.CallerName, "John Smith");
    EXPECT_EQ(s.CallerAlias, "Night Owl");
    EXPECT_EQ(s.UserRecordNumber, 7);
    EXPECT_EQ(s.SecurityLevel, 50);
    EXPECT_EQ(s.TimeLeftMinutes, 45);
    EXPECT_EQ(s.GraphicsOn, c.graphics);
    EXPECT_EQ(s.AnsiRequested, c.graphics);
    EXPECT_EQ(s.NodeNumber, c.nodeNumber);
    EXPECT_EQ(s.LastCallDate, "01-01-80");
    EXPECT_EQ(s.LogonTimeText, "19:10");
    EXPECT_EQ(s.TimesOn, 1);
    EXPECT_TRUE(WriteDropFile(t.door));
    EXPECT_EQ(t.dir.Read("node1/door32.sys"), file);
  }
  EXPECT_TRUE(IsOpenSocket(pair[1]));
  close(pair[0]);
  close(pair[1]);
  EXPECT_FALSE(IsOpenSocket(pair[0]));
  EXPECT_FALSE(IsOpenSocket(-1));
}

TEST(NameCase, Examples) {
  const std::pair<const char*, const char*> cases[] = {
      {"JOHN SMITH III", "John Smith III"},
      {"john smith iv", "John Smith IV"},
      {"JOHN SMITH II", "John Smith II"},
      {"BOB II", "Bob Ii"},
      {"MARY ANN VII", "Mary Ann Vii"},
      {"JOHN SMITH JR", "John Smith Jr"},
      {"O'NEIL", "O'Neil"},
      {"JEAN-LUC", "Jean-Luc"},
      {"MCDONALD", "Mcdonald"},
      {"3RD", "3Rd"},
      {"", ""},
      {"   ", "   "},
      {"J\x8ERGEN", "J\x8ERgen"},  // bytes above 127 end a word and stay as they are
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(NameCase(in), out) << in;
}

}  // namespace
}  // namespace hk::test
