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
