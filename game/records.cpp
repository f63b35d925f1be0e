#include "game/records.hpp"

#include <algorithm>
#include <unordered_set>

#include "game/player_name.hpp"
#include "platform/files.hpp"
#include "terminal/text.hpp"

namespace sj {

std::vector<PlayerRecord> ParsePlayerRecords(std::string_view text) {
  std::vector<std::string> lines = hk::SplitLines(text);
  std::vector<PlayerRecord> records;
  records.reserve(lines.size() / 3);
  for (size_t i = 0; i + 2 < lines.size(); i += 3) {
    PlayerRecord r;
    r.name = std::move(lines[i]);
    r.total = hk::ToInt32(hk::NumericValue(lines[i + 1]));
    r.date = hk::Trim(lines[i + 2]);
    records.push_back(std::move(r));
  }
  return records;
}

std::string PlayerRecordText(std::string_view name, int32_t total, std::string_view date) {
  std::string text(name);
  text += "\r\n";
  text += hk::NumberText(total);
  text += " \r\n";
  text += date;
  text += "\r\n";
  return text;
}

void PlayerRecordReader::Feed(std::string_view bytes) {
  size_ += bytes.size();
  while (!bytes.empty()) {
    const size_t lf = bytes.find('\n');
    if (lf == std::string_view::npos) {
      // The line runs on: keep what the line's reading can use (one byte past the cut,
      // for a CR that a line end may follow).
      if (line_.size() <= hk::kMaxLineBytes)
        line_.append(bytes.substr(0, hk::kMaxLineBytes + 1 - line_.size()));
      return;
    }
    if (line_.empty()) {
      EndLine(bytes.substr(0, lf), true);
    } else {
      if (line_.size() <= hk::kMaxLineBytes)
        line_.append(bytes.substr(0, std::min(lf, hk::kMaxLineBytes + 1 - line_.size())));
      EndLine(line_, true);
      line_.clear();
    }
    bytes.remove_prefix(lf + 1);
    if (field_ == 0) recordsEnd_ = size_ - bytes.size();
  }
}

void PlayerRecordReader::Finish() {
  // Bytes after the last line end are a last line without its end.
  if (line_.empty()) return;
  EndLine(line_, false);
  line_.clear();
  if (field_ == 0) recordsEnd_ = size_;
}

void PlayerRecordReader::EndLine(std::string_view line, bool hadLineEnd) {
  // As SplitLines: the CR of a CR LF goes, then the line is cut.
  if (hadLineEnd && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  line = line.substr(0, hk::kMaxLineBytes);
  if (field_ == 0) {
    name_.assign(line);
  } else if (field_ == 1) {
    total_ = hk::ToInt32(hk::NumericValue(line));
  } else {
    // Trim: blanks at both ends.
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    onRecord_(name_, total_, line);
  }
  field_ = (field_ + 1) % 3;
}

RecordsEnd FindRecordsEnd(std::string_view text) {
  // Lines as SplitLines counts them: each ends after its LF, the last one maybe without.
  size_t lines = 0;
  size_t boundary = 0;
  for (size_t pos = 0; pos < text.size();) {
    const size_t lf = text.find('\n', pos);
    pos = lf == std::string_view::npos ? text.size() : lf + 1;
    if (++lines % 3 == 0) boundary = pos;
  }
  return RecordsEndAt(boundary, text.size(), text.empty() ? '\n' : text.back());
}

RecordsEnd RecordsEndAt(uint64_t recordsEnd, uint64_t size, char lastByte) {
  RecordsEnd end;
  end.keep = static_cast<size_t>(recordsEnd);
  // A last record that ends with the text but whose final line has no line end.
  if (recordsEnd == size && size > 0 && lastByte != '\n')
    end.lineEnd = lastByte == '\r' ? "\n" : "\r\n";
  return end;
}

std::string CutRecordNote(std::string_view fileName, std::string_view dropped,
                          uint64_t droppedBytes) {
  // Each line in quotes, at most 60 bytes of it; bytes that would break the log's line
  // (or the quoting) are written as \xNN.
  constexpr size_t kShown = 60;
  std::string note = "Split Jack: dropped a cut record (" + std::to_string(droppedBytes) +
                     " bytes) from the end of " + std::string(fileName) + ":";
  for (const std::string& line : hk::SplitLines(dropped)) {
    note += " \"";
    for (size_t i = 0; i < line.size() && i < kShown; ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      if (c < 32 || c == 127 || c == '"' || c == '\\') {
        static constexpr char kHex[] = "0123456789ABCDEF";
        note += "\\x";
        note += kHex[c >> 4];
        note += kHex[c & 15];
      } else {
        note += static_cast<char>(c);
      }
    }
    if (line.size() > kShown) note += "...";
    note += "\"";
  }
  return note;
}

namespace {

// `part` and the "." that fill it to 20 characters, added to `text`.
void AppendDotted(std::string& text, std::string_view part) {
  text += part;
  if (part.size() < 20) text.append(20 - part.size(), '.');
}

}  // namespace

std::string PadWithDots(std::string text) {
  std::string padded;
  AppendDotted(padded, text);
  return padded;
}

std::string ScoreboardText(const std::vector<PlayerRecord>& records) {
  // Walking backwards, the first sight of a name is its last record; the others are
  // older duplicates. Survivors keep their place in file order.
  std::vector<const PlayerRecord*> players;
  {
    std::unordered_set<std::string_view> seen;
    seen.reserve(records.size());
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
      if (seen.insert(it->name).second && !it->name.empty()) players.push_back(&*it);
    }
    std::reverse(players.begin(), players.end());
  }
  std::stable_sort(
      players.begin(), players.end(),
      [](const PlayerRecord* a, const PlayerRecord* b) { return a->total > b->total; });

  std::string text(kScoreboardBanner);
  text += "\r\n";
  text.reserve(text.size() + players.size() * 52);
  for (const PlayerRecord* p : players) AppendScoreboardLine(text, p->name, p->total, p->date);
  return text;
}

void AppendScoreboardLine(std::string& text, std::string_view name, int32_t total,
                          std::string_view date) {
  // Every caller reads the scoreboard: an old record's name goes in its shown form.
  AppendDotted(text, ShownName(name));
  AppendDotted(text, hk::NumberText(total));
  text += date;
  text += "\r\n";
}

}  // namespace sj
