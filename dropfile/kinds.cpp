/*
 * Keeps one constant table of drop-file kinds and answers every question about them by scanning it
 * from the top: by path, by kind number, by error line, or as printable text. The number that path
 * matching yields can be handed to FindDropFileKind, whose entry then supplies the reader, writer
 * and companion. Nothing here changes after compilation, so the lookups need no set-up and no
 * order of calls.
 */
#include "dropfile/kinds.hpp"

#include <algorithm>
#include <string>

#include "dropfile/dropfiles.hpp"
#include "terminal/text.hpp"

namespace hk {

namespace {

// A reader that wants no time of day, in the table's form.
template <auto Reader>
void TakingNoTime(std::string_view bytes, DropFileRecord& s, const LocalTime&) {
  // Reader is a template argument, so each use is a plain function of its own whose address fits
  // the table's read pointer.
  Reader(bytes, s);
}

// The DOOR.SYS beside a USERINFO.DAT: the same directory, the last 12 characters replaced.
std::string DoorSysBesideUserinfo(std::string_view userinfoPath) {
  return drop::Left(userinfoPath, userinfoPath.size() - std::min<size_t>(12, userinfoPath.size())) +
         "DOOR.SYS";
}

// Members an entry leaves out take the defaults of kinds.hpp: the two record kinds have no reader
// or writer pointer, so check storage before calling through one. Moving an entry also changes the
// start-up's list.
constexpr DropFileKindEntry kKinds[] = {
    {.kind = kUsersSys,
     .listedName = "USERS.SYS",
     .sampleFile = "USERS.SYS",
     .fuzzName = "users_sys",
     .path = {"USERS.SYS"},
     .storage = DropStorage::kUsersSysRecord,
     .companion = {kPcboardSys, &PcbSysBesideUsersSys, true},
     .lines = {60, 61, 55},
     .errorsShownLocally = true},
    {.kind = kPcboardSys,
     .listedName = "PCBOARD.SYS",
     .sampleFile = "PCBOARD.SYS",
     .fuzzName = "pcboard_sys",
     .path = {"PCBOARD.SYS"},
     .storage = DropStorage::kPcboardSysRecord,
     .lines = {50, 51, 55},
     .errorsShownLocally = true},
    {.kind = kDoorSys,
     .listedName = "DOOR.SYS",
     .sampleFile = "DOOR.SYS",
     .fuzzName = "door_sys",
     .path = {"DOOR.SYS"},
     .read = &TakingNoTime<&ReadDoorSys>,
     .write = &WriteDoorSys,
     .lines = {30, 31},
     .errorsShownLocally = true},
    {.kind = kCallinfoBbs,
     .listedName = "CALLINFO.BBS",
     .sampleFile = "CALLINFO.BBS",
     .fuzzName = "callinfo",
     .path = {"CALLINFO.BBS"},
     .read = &TakingNoTime<&ReadCallinfo>,
     .write = &WriteCallinfo,
     .lines = {20, 21},
     .errorsShownLocally = true},
    // Read over the DOOR.SYS beside it; only that DOOR.SYS is written back.
    {.kind = kUserinfoDat,
     .listedName = "USERINFO.DAT",
     .sampleFile = "USERINFO.DAT",
     .fuzzName = "userinfo",
     .path = {"USERINFO.DAT"},
     .read = &TakingNoTime<&ReadUserinfo>,
     .companion = {kDoorSys, &DoorSysBesideUserinfo, true},
     .lines = {75, 0}},
    {.kind = kDorinfoDef,
     .listedName = "DORINFOx.DEF",
     .sampleFile = "DORINFO1.DEF",
     .fuzzName = "dorinfo",
     .path = {"DORINFO", true},
     .read = &ReadDorinfo,
     .write = &WriteDorinfo,
     .lines = {40, 41},
     .errorsShownLocally = true},
    {.kind = kSfdoorsDat,
     .listedName = "SFDOORS.DAT",
     .sampleFile = "SFDOORS.DAT",
     .fuzzName = "sfdoors",
     .path = {"SFDOORS.DAT"},
     .read = &ReadSfdoors,
     .write = &WriteSfdoors,
     .lines = {120, 121}},
    {.kind = kChainTxt,
     .listedName = "CHAIN.TXT",
     .sampleFile = "CHAIN.TXT",
     .fuzzName = "chain_txt",
     .path = {"CHAIN.TXT"},
     .read = &TakingNoTime<&ReadChainTxt>,
     .lines = {130, 0}},
    {.kind = kGtuserBbs,
     .listedName = "GTUSER.BBS",
     .sampleFile = "GTUSER.BBS",
     .fuzzName = "gtuser",
     .path = {"GTUSER.BBS"},
     .read = &ReadGtuser,
     .lines = {45, 0},
     .portAndNodeInConfiguration = true},
    {.kind = kTribbsSys,
     .listedName = "TRIBBS.SYS",
     .sampleFile = "TRIBBS.SYS",
     .fuzzName = "tribbs",
     .path = {"TRIBBS.SYS"},
     .read = &ReadTribbs,
     .write = &WriteTribbs,
     .lines = {73, 74}},
    {.kind = kDoor32Sys,
     .listedName = "DOOR32.SYS",
     .sampleFile = "DOOR32.SYS",
     .fuzzName = "door32_sys",
     .path = {"DOOR32.SYS"},
     .read = &ReadDoor32Sys,
     .lines = {140, 0},
     .namesCallerHandle = true},
};

// The names of the start-up's list on each line.
constexpr size_t kNamesPerLine = 5;

}  // namespace

std::span<const DropFileKindEntry> DropFileKinds() {
  return kKinds;
}

// The pointer leads into the constant table, so it stays valid for the whole run and is not the
// caller's to free.
const DropFileKindEntry* FindDropFileKind(int16_t kind) {
  for (const DropFileKindEntry& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

// The first kind whose path rule the path meets, in the table's order.
int16_t DropFileKindForPath(std::string_view path) {
  // The tails are stored in upper case, so a path such as c:\bbs\door.sys matches only after this.
  const std::string upper = ToUpper(path);
  for (const DropFileKindEntry& k : kKinds) {
    if (k.path.inLastTwelve) {
      // Twelve is the length of DORINFO1.DEF. The tail may lie anywhere in those characters, since
      // the node character and the extension follow it.
      if (drop::Right(upper, 12).find(k.path.tail) != std::string::npos) return k.kind;
    } else if (EndsWith(upper, k.path.tail)) {
      // No directory separator is asked for before the tail, so MYDOOR.SYS counts as DOOR.SYS.
      // DOOR32.SYS does not end in DOOR.SYS, so those two entries cannot be confused.
      return k.kind;
    }
  }
  return kLocalRun;
}

bool DropFileErrorShownLocally(int16_t line) {
  return std::any_of(std::begin(kKinds), std::end(kKinds), [line](const DropFileKindEntry& k) {
    // Only the read line counts: 30 gives true, but 31, the same kind's write line, gives false,
    // as does 75, whose entry lacks the flag.
    return k.errorsShownLocally && k.lines.read == line;
  });
}

std::string DropFileKindList() {
  std::string out;
  const size_t n = std::size(kKinds);
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) {
      // The separator goes before each name but the first, so nothing trails the last. With 11
      // names, i = 10 is both the last and a multiple of 5: the second line ends in "TRIBBS.SYS
      // or" and DOOR32.SYS stands alone on the third.
      out += i + 1 == n ? " or" : ",";
      out += i % kNamesPerLine == 0 ? "\r\n" : " ";
    }
    out += kKinds[i].listedName;
  }
  return out;
}

}  // namespace hk
