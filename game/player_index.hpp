#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "game/records.hpp"
#include "platform/files.hpp"

namespace sj {

// What the game needs of the player file, kept beside it so that a game reads and writes
// in proportion to the players, not to the records: each name's last record, the leader,
// the number of records and where the file stood when this was made of it. Pure: the
// player file's unit reads and writes it.

// One player: the total and the date of the name's last record.
struct PlayerEntry {
  std::string name;
  int32_t total = 0;
  std::string date;
};

// The player file as the index last saw it: its size, the end of its last whole record,
// its last bytes (at most kMarkTailBytes) and its stamp when the index was made of it or
// brought up to date with it (all zero when not known). An index is used only while the
// file still has that stamp; where that cannot tell a change (see the player file's unit),
// also that size and those last bytes.
struct PlayerFileMark {
  uint64_t size = 0;
  uint64_t recordsEnd = 0;
  std::string tail;
  hk::FileStamp stamp;
};
inline constexpr size_t kMarkTailBytes = 256;

class PlayerIndex {
 public:
  // The players in the scoreboard's order: highest last total first, equal totals in the
  // order of their last records in the file. A name that is empty is here too (it can
  // match a caller) but on no scoreboard.
  const std::vector<PlayerEntry>& Players() const { return players_; }
  // The player of that exact name (case, blanks and length count); null when none.
  const PlayerEntry* Find(std::string_view name) const;
  uint64_t RecordCount() const { return recordCount_; }
  // The highest total of any record, old ones included, and the name of the first record
  // that holds it; 0 and empty when no total is above 0.
  int32_t BestTotal() const { return bestTotal_; }
  const std::string& BestName() const { return bestName_; }
  const PlayerFileMark& Mark() const { return mark_; }

  // Where the next record goes in the file this index was made of (FindRecordsEnd).
  RecordsEnd AppendPoint() const;
  // The records of `text`, written at AppendPoint() when it adds no line end; `before` is
  // the file's content just before that point (its last kMarkTailBytes or all of it). The
  // stamp is then unknown until SetFileStamp.
  void Append(std::string_view before, std::string_view text);
  // The stamp of the player file this index is of (FileReader::Stamp).
  void SetFileStamp(const hk::FileStamp& stamp) { mark_.stamp = stamp; }

  friend bool operator==(const PlayerIndex&, const PlayerIndex&);

 private:
  friend class PlayerIndexBuilder;
  friend std::optional<PlayerIndex> ReadIndexFileBytes(std::string_view bytes);

  // Counts one record that comes after every other.
  void Add(std::string_view name, int32_t total, std::string_view date);
  void NoteBest(std::string_view name, int32_t total);

  std::vector<PlayerEntry> players_;
  uint64_t recordCount_ = 0;
  int32_t bestTotal_ = 0;
  std::string bestName_;
  PlayerFileMark mark_;
};

inline bool operator==(const PlayerEntry& a, const PlayerEntry& b) {
  return a.name == b.name && a.total == b.total && a.date == b.date;
}
inline bool operator==(const PlayerFileMark& a, const PlayerFileMark& b) {
  return a.size == b.size && a.recordsEnd == b.recordsEnd && a.tail == b.tail && a.stamp == b.stamp;
}

// Builds the index of a player file read from its start, piece by piece, holding one
// entry per name.
class PlayerIndexBuilder {
 public:
  PlayerIndexBuilder();
  PlayerIndexBuilder(const PlayerIndexBuilder&) = delete;
  PlayerIndexBuilder& operator=(const PlayerIndexBuilder&) = delete;
  void Feed(std::string_view bytes);
  // The index of everything fed; the builder is spent.
  PlayerIndex Finish();

 private:
  struct Last {
    int32_t total = 0;
    std::string date;
    uint64_t record = 0;  // the record's number in the file, for the order of equal totals
  };
  // Names looked up as views, without a copy per record.
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, Last, NameHash, std::equal_to<>> last_;
  PlayerIndex index_;
  PlayerRecordReader reader_;
};

// The index as its file holds it: a binary file of our own (little-endian numbers,
// length-counted byte strings, a checksum at the end), so that names of any bytes are
// kept exactly.
std::string IndexFileBytes(const PlayerIndex& index);
// The index a file's bytes hold; nothing when they are not an intact index file (wrong
// kind or version, cut short, checksum or consistency wrong).
std::optional<PlayerIndex> ReadIndexFileBytes(std::string_view bytes);
// The checksum an index file ends with (8 bytes, little-endian), of all the bytes before
// it: any change of a single 8-byte word of them alters it.
uint64_t IndexFileChecksum(std::string_view bytes);

// The scoreboard file from the index: the same bytes as ScoreboardText of the records it
// was made of.
std::string ScoreboardText(const PlayerIndex& index);

}  // namespace sj
