#pragma once

#include <cstdint>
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

// Where a player file's text must end for the next record to start on a record
// boundary: the bytes up to the end of its last whole record stay (a record cut short by a
// crash or a full disk after it is dropped), and a last record whose final line has no
// line end gets one.
struct RecordsEnd {
  size_t keep = 0;
  std::string lineEnd;
};
RecordsEnd FindRecordsEnd(std::string_view text);
// The error log's note on the cut record `dropped` taken off the end of `fileName`.
std::string CutRecordNote(std::string_view fileName, std::string_view dropped);

// The banner line of the scoreboard file.
inline constexpr std::string_view kScoreboardBanner =
    "**********************SPLIT-JACK SCORES***************************";

// A text padded with "." to 20 characters; longer texts stay whole.
std::string PadWithDots(std::string text);
// The scoreboard file for a player file's records: each name's last record, highest
// total first, equal totals in the order of those records in the file.
std::string ScoreboardText(const std::vector<PlayerRecord>& records);

}  // namespace sj
