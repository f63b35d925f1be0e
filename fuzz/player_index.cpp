// The reader of the index file beside the player file (ReadIndexFileBytes) on arbitrary
// bytes, with its properties checked: what it accepts it writes back byte for byte, its
// scoreboard has a line for each named player, and a record appended to it keeps the
// players in the scoreboard's order and is found again.
//
// Input: one control byte, then the file's bytes. With bit 0 of the control byte set the
// last 8 bytes are replaced by the right checksum, so that the checks behind it are
// reached.

#include <algorithm>
#include <string>

#include "fuzz/fuzz_door.hpp"
#include "game/player_index.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if ((data[0] & 1) != 0 && bytes.size() >= 8) {
    bytes.resize(bytes.size() - 8);
    const uint64_t sum = sj::IndexFileChecksum(bytes);
    for (int i = 0; i < 8; ++i) bytes += static_cast<char>((sum >> (8 * i)) & 0xFF);
  }
  std::optional<sj::PlayerIndex> index = sj::ReadIndexFileBytes(bytes);
  if (!index) return 0;

  if (sj::IndexFileBytes(*index) != bytes)
    hk::fuzz::Finding("an accepted index writes back otherwise");
  const std::string board = sj::ScoreboardText(*index);
  const size_t named =
      static_cast<size_t>(std::count_if(index->Players().begin(), index->Players().end(),
                                        [](const sj::PlayerEntry& p) { return !p.name.empty(); }));
  if (static_cast<size_t>(std::count(board.begin(), board.end(), '\n')) < named + 1)
    hk::fuzz::Finding("a named player has no scoreboard line");

  if (!index->AppendPoint().lineEnd.empty()) return 0;
  const uint64_t records = index->RecordCount();
  const std::string name = index->Players().empty() ? "FUZZ" : index->Players().back().name;
  const sj::PlayerFileMark mark = index->Mark();
  // The file's bytes before the append point: the tail when nothing is cut, else bytes
  // of the right length (their content is not known here and not checked).
  const std::string before =
      mark.recordsEnd == mark.size
          ? mark.tail
          : std::string(std::min<uint64_t>(mark.recordsEnd, sj::kMarkTailBytes), 'x');
  index->Append(before, sj::PlayerRecordText(name, 777, "06-15-2026"));
  const auto& players = index->Players();
  if (!std::is_sorted(players.begin(), players.end(),
                      [](const auto& a, const auto& b) { return a.total > b.total; }))
    hk::fuzz::Finding("an appended record put the players out of order");
  if (index->RecordCount() != records + 1) hk::fuzz::Finding("the record was not counted");
  // A name is read back cut to a line's length, as the index keeps it.
  const sj::PlayerEntry* found = index->Find(name.substr(0, hk::kMaxLineBytes));
  if (found == nullptr || found->total != 777 || found->date != "06-15-2026")
    hk::fuzz::Finding("the appended record is not found");
  if (sj::ReadIndexFileBytes(sj::IndexFileBytes(*index)) != *index)
    hk::fuzz::Finding("the appended index does not read back");
  return 0;
}
