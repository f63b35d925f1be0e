// One drop-file reader, then the writer of the kind it found, on an arbitrary file.
//
// Built once per kind: FUZZ_DROP_NAME is the fuzz name of the kind's entry in the kinds
// table, whose file name the drop file gets. The reader runs through the kinds table as
// the start-up runs it, and whatever it took is written back as the exit writes it.
// Ending through the error report or another ending of the door run is an expected
// outcome; a crash, a sanitizer report or an escaping standard exception is a finding.
//
// Input: for the text formats the whole drop file, with a fixed companion file beside it
// where the kind reads one (USERINFO.DAT's DOOR.SYS; DOOR.SYS has a target of its own).
// PCBOARD.SYS: its 128-byte record, then the PCBOARD user file. USERS.SYS: the 128-byte
// PCBOARD.SYS beside it, its own 258-byte record, then the user file. For both,
// PCBOARD.DAT is a fixed one naming the user file and the caller log in the scratch
// directory.

#include <string>
#include <string_view>
#include <vector>

#include "door/drop_files.hpp"
#include "dropfile/kinds.hpp"
#include "fuzz/fuzz_door.hpp"

#ifndef FUZZ_DROP_NAME
#error "FUZZ_DROP_NAME names the drop-file kind under test"
#endif

namespace {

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

// A complete DOOR.SYS of 52 lines, for a kind that reads one beside it.
std::string DoorSys() {
  std::string s = "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nN\r\nN\r\nN\r\nJOHN SMITH\r\n";
  for (int line = 11; line <= 52; ++line) s += std::to_string(line) + "\r\n";
  return s;
}

// The fixed companion file of a text kind: a whole file of the companion's kind.
std::string FixedCompanion(int16_t kind) {
  if (kind == hk::kDoorSys) return DoorSys();
  hk::fuzz::Finding("no fixed companion file of this kind");
  return {};
}

// The part of `in` from `at`, at most `n` bytes ("" past the end).
std::string_view Part(std::string_view in, size_t at, size_t n = std::string_view::npos) {
  return at >= in.size() ? std::string_view() : in.substr(at, n);
}

// The entry of the kind under test.
const hk::DropFileKindEntry& KindUnderTest() {
  static const hk::DropFileKindEntry* const entry = [] {
    for (const hk::DropFileKindEntry& k : hk::DropFileKinds())
      if (k.fuzzName == FUZZ_DROP_NAME) return &k;
    hk::fuzz::Finding("no drop-file kind of this fuzz name");
    return static_cast<const hk::DropFileKindEntry*>(nullptr);
  }();
  return *entry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const hk::DropFileKindEntry& k = KindUnderTest();
  const std::string file(k.sampleFile);
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const hk::fuzz::ScratchDir& dir = hk::fuzz::FreshScratch();
  switch (k.storage) {
    case hk::DropStorage::kPcboardSysRecord:
      dir.Write(file, Part(in, 0, kPcbSysSize));
      dir.Write("USERS", Part(in, kPcbSysSize));
      dir.Write("PCBOARD.DAT", PcboardDat());
      break;
    case hk::DropStorage::kUsersSysRecord:
      dir.Write(k.companion.path(file), Part(in, 0, kPcbSysSize));
      dir.Write(file, Part(in, kPcbSysSize, kUsersSysSize));
      dir.Write("USERS", Part(in, kPcbSysSize + kUsersSysSize));
      dir.Write("PCBOARD.DAT", PcboardDat());
      break;
    case hk::DropStorage::kTextLines:
      dir.Write(file, in);
      if (k.companion.kind != hk::kLocalRun)
        dir.Write(k.companion.path(file), FixedCompanion(k.companion.kind));
      break;
  }

  hk::fuzz::FuzzDoor t(dir.Path());
  t.door.drop.DropFilePath = file;
  t.door.identity.ProgramTitle = "Split Jack";
  hk::fuzz::RunToEnd(t.door, [&] {
    if (!hk::ReadDropFile(t.door, k.kind)) hk::fuzz::Finding("the kind has no reader");
    if (t.door.drop.DropFileKind != k.kind) hk::fuzz::Finding("the reader set another kind");
    hk::WriteDropFile(t.door, false);
  });
  return 0;
}
