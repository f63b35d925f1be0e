// One drop-file reader, then the writer of the kind it found, on an arbitrary file.
//
// Built once per kind: FUZZ_DROP_KIND is the drop-file kind, FUZZ_DROP_FILE the file's
// name. The reader runs through the kinds table as the start-up runs it, and whatever it
// took is written back as the exit writes it. Ending through the error report or another
// ending of the door run is an expected outcome; a crash, a sanitizer report or an escaping
// standard exception is a finding.
//
// Input: for the text formats the whole drop file. PCBOARD.SYS: its 128-byte record,
// then the PCBOARD user file. USERS.SYS: the 128-byte PCBOARD.SYS beside it, its own
// 258-byte record, then the user file. For both, PCBOARD.DAT is a fixed one naming the
// user file and the caller log in the scratch directory. USERINFO.DAT: the file itself,
// with a fixed DOOR.SYS beside it (DOOR.SYS has a target of its own).

#include <string>
#include <string_view>
#include <vector>

#include "door/drop_files.hpp"
#include "fuzz/fuzz_door.hpp"

#ifndef FUZZ_DROP_KIND
#error "FUZZ_DROP_KIND and FUZZ_DROP_FILE name the drop-file kind under test"
#endif

namespace {

constexpr int16_t kKind = FUZZ_DROP_KIND;
constexpr size_t kPcbSysSize = 128;
constexpr size_t kUsersSysSize = 258;

// A PCBOARD.DAT of 119 lines with the user file and the caller log on lines 29 and 30.
std::string PcboardDat() {
  std::string dat;
  for (int line = 1; line <= 119; ++line) {
    if (line == 29) {
      dat += "USERS\r\n";
    } else if (line == 30) {
      dat += "CALLER\r\n";
    } else {
      dat += "x\r\n";
    }
  }
  return dat;
}

// A complete DOOR.SYS of 52 lines, for USERINFO.DAT to sit beside.
std::string DoorSys() {
  std::string s = "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nN\r\nN\r\nN\r\nJOHN SMITH\r\n";
  for (int line = 11; line <= 52; ++line) s += std::to_string(line) + "\r\n";
  return s;
}

// The part of `in` from `at`, at most `n` bytes ("" past the end).
std::string_view Part(std::string_view in, size_t at, size_t n = std::string_view::npos) {
  return at >= in.size() ? std::string_view() : in.substr(at, n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const hk::fuzz::ScratchDir& dir = hk::fuzz::FreshScratch();
  if (kKind == hk::kPcboardSys) {
    dir.Write(FUZZ_DROP_FILE, Part(in, 0, kPcbSysSize));
    dir.Write("USERS", Part(in, kPcbSysSize));
    dir.Write("PCBOARD.DAT", PcboardDat());
  } else if (kKind == hk::kUsersSys) {
    dir.Write("PCBOARD.SYS", Part(in, 0, kPcbSysSize));
    dir.Write(FUZZ_DROP_FILE, Part(in, kPcbSysSize, kUsersSysSize));
    dir.Write("USERS", Part(in, kPcbSysSize + kUsersSysSize));
    dir.Write("PCBOARD.DAT", PcboardDat());
  } else if (kKind == hk::kUserinfoDat) {
    dir.Write(FUZZ_DROP_FILE, in);
    dir.Write("DOOR.SYS", DoorSys());
  } else {
    dir.Write(FUZZ_DROP_FILE, in);
  }

  hk::fuzz::FuzzDoor t(dir.Path());
  t.door.drop.DropFilePath = FUZZ_DROP_FILE;
  t.door.identity.ProgramTitle = "Split Jack";
  hk::fuzz::RunToEnd(t.door, [&] {
    if (!hk::ReadDropFile(t.door, kKind)) hk::fuzz::Finding("the kind has no reader");
    if (t.door.drop.DropFileKind != kKind) hk::fuzz::Finding("the reader set another kind");
    hk::WriteDropFile(t.door);
  });
  return 0;
}
