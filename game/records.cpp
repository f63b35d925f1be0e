#include "game/records.hpp"

#include <algorithm>
#include <unordered_set>

#include "platform/files.hpp"
#include "platform/text.hpp"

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

RecordsEnd FindRecordsEnd(std::string_view text) {
  // Lines as SplitLines counts them: each ends after its LF, the last one maybe without.
  size_t lines = 0;
  size_t boundary = 0;
  for (size_t pos = 0; pos < text.size();) {
    const size_t lf = text.find('\n', pos);
    pos = lf == std::string_view::npos ? text.size() : lf + 1;
    if (++lines % 3 == 0) boundary = pos;
  }
  RecordsEnd end;
  end.keep = boundary;
  if (lines % 3 == 0 && !text.empty() && text.back() != '\n')
    end.lineEnd = text.back() == '\r' ? "\n" : "\r\n";
  return end;
}

std::string CutRecordNote(std::string_view fileName, std::string_view dropped) {
  // Each line in quotes, at most 60 bytes of it; bytes that would break the log's line
  // (or the quoting) are written as \xNN.
  constexpr size_t kShown = 60;
  std::string note = "Split Jack: dropped a cut record (" + std::to_string(dropped.size()) +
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

std::string PadWithDots(std::string text) {
  if (text.size() < 20) text.resize(20, '.');
  return text;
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
  for (const PlayerRecord* p : players) {
    text += PadWithDots(p->name);
    text += PadWithDots(hk::NumberText(p->total));
    text += p->date;
    text += "\r\n";
  }
  return text;
}

}  // namespace sj
