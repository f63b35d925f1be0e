#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sj {

// One record of the player file: who played, the total after that game, the date.
struct PlayerRecord {
  std::string name;
  int32_t total = 0;
  std::string date;
};

// The records of a player file's text, a whole line per field (a name may hold commas
// or quotes). A record cut short at the end of the text is ignored.
std::vector<PlayerRecord> ParsePlayerRecords(std::string_view text);
// One record as the three lines it is stored as.
std::string PlayerRecordText(std::string_view name, int32_t total, std::string_view date);

// Reads a player file's text in pieces of any size, exactly as ParsePlayerRecords reads it
// whole, holding no more than the line being read: each whole record is handed on when its
// third line ends (or, at Finish, when the text ends inside it without a last line end).
class PlayerRecordReader {
 public:
  using OnRecord = std::function<void(std::string_view name, int32_t total, std::string_view date)>;
  explicit PlayerRecordReader(OnRecord onRecord) : onRecord_(std::move(onRecord)) {}
  void Feed(std::string_view bytes);
  // The end of the text: a last piece without a line end is its last line.
  void Finish();
  // The bytes fed, and where the last whole record among them ends (after its last line
  // end, or at the end of the text when that line has none).
  uint64_t Size() const { return size_; }
  uint64_t RecordsEnd() const { return recordsEnd_; }

 private:
  void EndLine(std::string_view line, bool hadLineEnd);

  OnRecord onRecord_;
  std::string line_;  // the start of a line that runs on into the next piece
  std::string name_;
  int32_t total_ = 0;
  int field_ = 0;  // the line of the record being read: 0 name, 1 total, 2 date
  uint64_t size_ = 0;
  uint64_t recordsEnd_ = 0;
};

// Where a player file's text must end for the next record to start on a record
// boundary: the bytes up to the end of its last whole record stay (a record cut short by a
// crash or a full disk after it is dropped), and a last record whose final line has no
// line end gets one.
struct RecordsEnd {
  size_t keep = 0;
  std::string lineEnd;
};
RecordsEnd FindRecordsEnd(std::string_view text);
// The same for a text of `size` bytes whose last whole record ends at `recordsEnd` and
// whose last byte is `lastByte`.
RecordsEnd RecordsEndAt(uint64_t recordsEnd, uint64_t size, char lastByte);
// The error log's note on the cut record of `droppedBytes` bytes taken off the end of
// `fileName`; `dropped` is its start (the whole of it when it is short).
std::string CutRecordNote(std::string_view fileName, std::string_view dropped,
                          uint64_t droppedBytes);

// The banner line of the scoreboard file.
inline constexpr std::string_view kScoreboardBanner =
    "**********************SPLIT-JACK SCORES***************************";

// A text padded with "." to 20 characters; longer texts stay whole.
std::string PadWithDots(std::string text);
// The scoreboard file for a player file's records: each name's last record, highest
// total first, equal totals in the order of those records in the file.
std::string ScoreboardText(const std::vector<PlayerRecord>& records);
// One player's line of the scoreboard, added to `text`.
void AppendScoreboardLine(std::string& text, std::string_view name, int32_t total,
                          std::string_view date);

}  // namespace sj
