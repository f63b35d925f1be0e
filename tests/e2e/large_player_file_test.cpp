// The built door with a player file far past any cap and too little memory: a 100 MB file
// is read as a stream in an address space of 256 MB, so a caller whose record of today is
// at its very end is refused (then through the index it left); memory that runs out is
// run-time error 7 in HATCHKIT.ERR, with the normal end and no drop-file write-back.
// An address-space limit does not go with the sanitizers' shadow memory: these cases run
// in the plain build only.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/player_file.hpp"
#include "game/records.hpp"
#include "support/game_node.hpp"

namespace hk::test {
namespace {

// Today's date as the door writes it (MM-DD-YYYY, local time).
std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

// Writes at least `bytes` bytes of records, the name of record i from `name(i)`, then
// `last`; returns the file's size.
template <typename Name>
uint64_t WritePlayerFile(const std::string& path, uint64_t bytes, Name name,
                         const std::string& last) {
  std::ofstream out(path, std::ios::binary);
  std::string chunk;
  uint64_t size = 0;
  for (uint64_t i = 0; size < bytes; ++i) {
    chunk += sj::PlayerRecordText(name(i), 1000 + static_cast<int32_t>(i % 7) * 100, "06-01-2026");
    if (chunk.size() > (1u << 20)) {
      out << chunk;
      size += chunk.size();
      chunk.clear();
    }
  }
  out << chunk << last;
  return size + chunk.size() + last.size();
}

// The built door for a caller on standard input/output, in an address space of `kb` KB.
PtyProcess StartWithAddressSpace(const GameNode& node, int kb) {
  return PtyProcess({"/bin/sh", "-c", "ulimit -v " + std::to_string(kb) + " && exec \"$0\" \"$@\"",
                     SPLITJACK_BINARY, node.config, "STDIO"},
                    node.dir.Path());
}

class LargePlayerFile : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit does not go with AddressSanitizer";
#endif
  }
};

TEST_F(LargePlayerFile, TodaysRecordAtTheEndOf100MbRefusesTheCallerIn256MbOfAddressSpace) {
  GameNode node;
  const std::string path = node.dir.Path() + "/sjscor.dat";
  const uint64_t size = WritePlayerFile(
      path, 100u << 20, [](uint64_t i) { return "Player " + std::to_string(i % 50000); },
      sj::PlayerRecordText("Night Owl", 2500, Today()));
  ASSERT_GT(size, 100u << 20);
  const std::string doorSys = node.dir.Read("DOOR.SYS");

  for (const char* run : {"made the index", "read the index"}) {
    SCOPED_TRACE(run);
    PtyProcess door = StartWithAddressSpace(node, 256 * 1024);
    size_t at = 0;
    ASSERT_TRUE(Answer(door, at, "Quit before playing", "1")) << door.Output();
    ASSERT_TRUE(door.WaitFor("Sorry! You may only use this door once a day!", 30000, at))
        << door.Output().substr(at);
    EXPECT_EQ(door.Wait(10000), 0);
    EXPECT_EQ(std::filesystem::file_size(path), size);
    EXPECT_FALSE(node.dir.Has("HATCHKIT.ERR")) << node.dir.Read("HATCHKIT.ERR");
    EXPECT_EQ(node.dir.Read("DOOR.SYS"), doorSys);
    EXPECT_TRUE(node.dir.Has(std::string(sj::kPlayerIndexFile)));
  }
}

TEST_F(LargePlayerFile, MemoryThatRunsOutIsError7WithTheNormalEndAndNoWriteBack) {
  GameNode node;
  // A million players: their index does not fit in 48 MB.
  const std::string path = node.dir.Path() + "/sjscor.dat";
  const uint64_t size = WritePlayerFile(
      path, 36u << 20, [](uint64_t i) { return "Player " + std::to_string(i); }, "");
  const std::string doorSys = node.dir.Read("DOOR.SYS");

  PtyProcess door = StartWithAddressSpace(node, 48 * 1024);
  size_t at = 0;
  ASSERT_TRUE(Answer(door, at, "Quit before playing", "1")) << door.Output();
  EXPECT_EQ(door.Wait(30000), 0);
  const std::string log = node.dir.Read("HATCHKIT.ERR");
  EXPECT_EQ(log.rfind("Hatchkit: ERROR #  7  in Line 0 ", 0), 0u) << log;
  EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
  EXPECT_EQ(node.dir.Read("DOOR.SYS"), doorSys);
  EXPECT_EQ(std::filesystem::file_size(path), size);
  EXPECT_FALSE(node.dir.Has(std::string(sj::kPlayerIndexFile)));
  // Nothing of it reaches the caller.
  EXPECT_EQ(door.Output().find("Out of Memory", at), std::string::npos);
}

}  // namespace
}  // namespace hk::test
