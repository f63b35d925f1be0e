/*
 * Builds, updates, saves and reloads the per-player summary of the player file. PlayerIndexBuilder
 * makes an index by feeding the whole file through a PlayerRecordReader, while Append brings an
 * existing index forward by reading just the new records; both leave the players in the same
 * order, highest total first. IndexFileBytes and ReadIndexFileBytes must list the same fields in
 * the same order, and the reader gives back an index only when checksum, field lengths and
 * consistency all hold. ScoreboardText relies on the kept order and does not sort.
 */
#include "game/player_index.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/files.hpp"

namespace sj {

namespace {

// The index file's first bytes: its kind and the version of its layout.
constexpr std::string_view kMagic = "SJIDX02\n";
// The least bytes one player takes in the file: two lengths and a total.
constexpr size_t kLeastEntryBytes = 12;

// The last kMarkTailBytes of `text` (all of it when shorter).
std::string_view LastBytes(std::string_view text) {
  // The result is a view into the caller's bytes, so it must be copied before they change.
  return text.size() > kMarkTailBytes ? text.substr(text.size() - kMarkTailBytes) : text;
}

// The number of up to 8 little-endian bytes.
uint64_t LoadLittleEndian(std::string_view bytes) {
  uint64_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    if (bytes.size() == 8) {
      std::memcpy(&v, bytes.data(), 8);
      return v;
    }
  }
  // Runs from the last byte down, so the first ends up lowest: bytes 34 12 give 0x12, then 0x1234.
  for (size_t i = bytes.size(); i-- > 0;) v = (v << 8) | static_cast<unsigned char>(bytes[i]);
  return v;
}

void PutNumber(std::string& out, uint64_t v, int bytes) {
  // Lowest byte first, whatever the machine's own order. Bits above the asked width are dropped,
  // so the width must fit the value.
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutText(std::string& out, std::string_view text) {
  PutNumber(out, text.size(), 4);
  out += text;
}

// Reads the index file's fields in order; every read checks what is left, and a failed
// one fails every later one.
class FieldReader {
 public:
  explicit FieldReader(std::string_view bytes) : bytes_(bytes) {}
  bool Ok() const { return ok_; }
  size_t Left() const { return bytes_.size() - at_; }
  uint64_t Number(int bytes) {
    const size_t n = static_cast<size_t>(bytes);
    if (!Take(n)) return 0;
    // Take has already moved at_ past the field, so the field starts n bytes back.
    return LoadLittleEndian(std::string_view(bytes_.data() + at_ - n, n));
  }
  // Going through uint32_t brings negative totals back: -5 is stored as 0xFFFFFFFB.
  int32_t Total() { return static_cast<int32_t>(static_cast<uint32_t>(Number(4))); }
  std::string Text(size_t maxBytes) {
    const uint64_t n = Number(4);
    // A length over the limit fails the reader before any string of that size is made.
    if (n > maxBytes) ok_ = false;
    if (!ok_ || !Take(n)) return {};
    return std::string(bytes_.substr(at_ - n, n));
  }

 private:
  bool Take(uint64_t n) {
    // Compares n with what is left instead of adding it to at_, so a huge length cannot overflow
    // the sum. at_ never passes the end, which keeps Left from wrapping.
    if (!ok_ || n > Left()) ok_ = false;
    if (ok_) at_ += n;
    return ok_;
  }
  std::string_view bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

// True when no two players have the same name. The names' hashes go into an open-addressed
// table of slots (the hash's upper half and the player's number), so that no name is
// compared with another unless both halves agree and nothing is allocated per name.
bool EachNameOnce(const std::vector<PlayerEntry>& players) {
  // A player's number plus one must fit the lower 32 bits of a mark.
  if (players.size() >= UINT32_MAX) return false;
  // A power of two, so that a mask can pick the slot, and at least twice the players, so that a
  // probe always meets an empty slot. 20 players need 40 and get 64.
  size_t slots = 16;
  while (slots < 2 * players.size()) slots *= 2;
  std::vector<uint64_t> table(slots, 0);
  for (size_t i = 0; i < players.size(); ++i) {
    const uint64_t hash = std::hash<std::string_view>{}(players[i].name);
    // The number is stored as i + 1 because a slot of 0 means empty.
    const uint64_t mark = (hash & 0xFFFFFFFF00000000ull) | (i + 1);
    for (size_t at = hash & (slots - 1);; at = (at + 1) & (slots - 1)) {
      if (table[at] == 0) {
        table[at] = mark;
        break;
      }
      if ((table[at] >> 32) == (mark >> 32) &&
          players[(table[at] & 0xFFFFFFFF) - 1].name == players[i].name)
        return false;
    }
  }
  return true;
}

}  // namespace

// The length goes into the starting state because a short last word is read as if filled with zero
// bytes; without it, a text and the same text with a zero byte added could give the same sum.
uint64_t IndexFileChecksum(std::string_view bytes) {
  // Each step is a bijection of the state for a given word, so a change of one word can
  // never cancel out; damage, a cut or an old half of a file shows.
  uint64_t h = 0x9E3779B97F4A7C15ull ^ bytes.size();
  for (size_t i = 0; i < bytes.size(); i += 8) {
    h = (h ^ LoadLittleEndian(
                 std::string_view(bytes.data() + i, std::min<size_t>(8, bytes.size() - i)))) *
        0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  return h;
}

const PlayerEntry* PlayerIndex::Find(std::string_view name) const {
  for (const PlayerEntry& p : players_) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

RecordsEnd PlayerIndex::AppendPoint() const {
  // An empty file counts as ending in a line end, so nothing is put before its first record. For a
  // 90-byte file whose last whole record ends at 80, the append point is 80.
  return RecordsEndAt(mark_.recordsEnd, mark_.size, mark_.tail.empty() ? '\n' : mark_.tail.back());
}

void PlayerIndex::Append(std::string_view before, std::string_view text) {
  // The reader counts from the start of `text`, so its offsets are added to this one. With the old
  // end at 80 and 30 bytes of whole records, size and recordsEnd both become 110; a cut record
  // that lay after 80 is no longer counted.
  const uint64_t at = mark_.recordsEnd;
  PlayerRecordReader reader([this](std::string_view name, int32_t total, std::string_view date) {
    Add(name, total, date);
  });
  reader.Feed(text);
  reader.Finish();
  mark_.size = at + text.size();
  mark_.recordsEnd = at + reader.RecordsEnd();
  // `text` may be shorter than the tail, so the tail is cut from both joined: 30 new bytes keep
  // the last 226 of a full `before`.
  std::string last(LastBytes(before));
  last += text;
  mark_.tail = std::string(LastBytes(last));
  mark_.stamp = {};
}

void PlayerIndex::NoteBest(std::string_view name, int32_t total) {
  // Strictly greater: of equal totals the first record keeps the place.
  if (total > bestTotal_) {
    bestTotal_ = total;
    bestName_.assign(name);
  }
}

void PlayerIndex::Add(std::string_view name, int32_t total, std::string_view date) {
  ++recordCount_;
  NoteBest(name, total);
  PlayerEntry entry;
  const auto old = std::find_if(players_.begin(), players_.end(),
                                [&](const PlayerEntry& p) { return p.name == name; });
  if (old != players_.end()) {
    entry = std::move(*old);
    // The old entry goes before the new place is searched for: the search needs a list in order,
    // and the name must stay in it once.
    players_.erase(old);
  } else {
    entry.name.assign(name);
  }
  entry.total = total;
  entry.date.assign(date);
  // The newest record: after every player with as much.
  const auto at = std::partition_point(players_.begin(), players_.end(),
                                       [&](const PlayerEntry& p) { return p.total >= total; });
  // With totals 50, 30, 30, 10, a new 30 goes in just before the 10.
  players_.insert(at, std::move(entry));
}

bool operator==(const PlayerIndex& a, const PlayerIndex& b) {
  // The mark counts too, so indexes with the same players but different stamps are unequal.
  return a.players_ == b.players_ && a.recordCount_ == b.recordCount_ &&
         a.bestTotal_ == b.bestTotal_ && a.bestName_ == b.bestName_ && a.mark_ == b.mark_;
}

PlayerIndexBuilder::PlayerIndexBuilder()
    : reader_([this](std::string_view name, int32_t total, std::string_view date) {
        // The callback holds `this`, which is why a builder cannot be copied. A later record of a
        // name overwrites its total, date and number, so last_ grows with the names and not with
        // the records.
        ++index_.recordCount_;
        index_.NoteBest(name, total);
        auto it = last_.find(name);
        if (it == last_.end()) it = last_.emplace(std::string(name), Last{}).first;
        it->second.total = total;
        it->second.date.assign(date);
        it->second.record = index_.recordCount_;
      }) {}

void PlayerIndexBuilder::Feed(std::string_view bytes) {
  reader_.Feed(bytes);
  std::string& tail = index_.mark_.tail;
  if (bytes.size() >= kMarkTailBytes) {
    tail.assign(LastBytes(bytes));
  } else {
    // Small pieces pile up until the limit: 250 bytes held and 10 fed drop the first 4.
    tail += bytes;
    if (tail.size() > kMarkTailBytes) tail.erase(0, tail.size() - kMarkTailBytes);
  }
}

PlayerIndex PlayerIndexBuilder::Finish() {
  // Must come first: it may still hand on a last record without a line end, which changes last_
  // and recordsEnd.
  reader_.Finish();
  index_.mark_.size = reader_.Size();
  index_.mark_.recordsEnd = reader_.RecordsEnd();

  struct Ranked {
    uint64_t record;
    PlayerEntry entry;
  };
  std::vector<Ranked> ranked;
  ranked.reserve(last_.size());
  while (!last_.empty()) {
    // Taking the node out makes its key movable, so no name is copied, and the map shrinks as the
    // list grows.
    auto node = last_.extract(last_.begin());
    Last& last = node.mapped();
    ranked.push_back({last.record, {std::move(node.key()), last.total, std::move(last.date)}});
  }
  // Record numbers are unique, so the order is fully settled. If A, B and A again each record 50,
  // B (record 2) comes before A (record 3), just as Add would place them.
  std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.entry.total != b.entry.total) return a.entry.total > b.entry.total;
    return a.record < b.record;
  });
  index_.players_.reserve(ranked.size());
  for (Ranked& r : ranked) index_.players_.push_back(std::move(r.entry));
  return std::move(index_);
}

std::string IndexFileBytes(const PlayerIndex& index) {
  std::string out(kMagic);
  const PlayerFileMark& mark = index.Mark();
  PutNumber(out, mark.size, 8);
  PutNumber(out, mark.recordsEnd, 8);
  PutText(out, mark.tail);
  PutNumber(out, mark.stamp.device, 8);
  PutNumber(out, mark.stamp.inode, 8);
  PutNumber(out, mark.stamp.size, 8);
  PutNumber(out, static_cast<uint64_t>(mark.stamp.mtimeNs), 8);
  PutNumber(out, static_cast<uint64_t>(mark.stamp.ctimeNs), 8);
  PutNumber(out, index.RecordCount(), 8);
  PutNumber(out, static_cast<uint32_t>(index.BestTotal()), 4);
  PutText(out, index.BestName());
  PutNumber(out, index.Players().size(), 8);
  for (const PlayerEntry& p : index.Players()) {
    PutText(out, p.name);
    PutNumber(out, static_cast<uint32_t>(p.total), 4);
    PutText(out, p.date);
  }
  // The sum is worked out before its own bytes are added, so it covers everything ahead of it.
  PutNumber(out, IndexFileChecksum(out), 8);
  return out;
}

std::optional<PlayerIndex> ReadIndexFileBytes(std::string_view bytes) {
  if (bytes.size() < kMagic.size() + 8 || bytes.substr(0, kMagic.size()) != kMagic)
    return std::nullopt;
  const std::string_view body = bytes.substr(0, bytes.size() - 8);
  if (IndexFileChecksum(body) != LoadLittleEndian(bytes.substr(body.size()))) return std::nullopt;

  FieldReader in(body.substr(kMagic.size()));
  PlayerIndex index;
  PlayerFileMark& mark = index.mark_;
  mark.size = in.Number(8);
  mark.recordsEnd = in.Number(8);
  mark.tail = in.Text(kMarkTailBytes);
  mark.stamp.device = in.Number(8);
  mark.stamp.inode = in.Number(8);
  mark.stamp.size = in.Number(8);
  mark.stamp.mtimeNs = static_cast<int64_t>(in.Number(8));
  mark.stamp.ctimeNs = static_cast<int64_t>(in.Number(8));
  index.recordCount_ = in.Number(8);
  index.bestTotal_ = in.Total();
  index.bestName_ = in.Text(hk::kMaxLineBytes);
  const uint64_t players = in.Number(8);
  // Checked before reserving, so a wrong count cannot ask for more memory than the bytes could
  // fill: 120 bytes left allow at most 10 players.
  if (!in.Ok() || players > in.Left() / kLeastEntryBytes) return std::nullopt;
  index.players_.reserve(static_cast<size_t>(players));
  for (uint64_t i = 0; i < players && in.Ok(); ++i) {
    PlayerEntry p;
    p.name = in.Text(hk::kMaxLineBytes);
    p.total = in.Total();
    p.date = in.Text(hk::kMaxLineBytes);
    index.players_.push_back(std::move(p));
  }
  if (!in.Ok() || in.Left() != 0) return std::nullopt;

  // What any index made of a player file holds true: names and dates are lines read,
  // so they hold no line end.
  const auto& list = index.players_;
  const auto oneLine = [](const std::string& s) { return s.find('\n') == std::string::npos; };
  if (!oneLine(index.bestName_) || !std::all_of(list.begin(), list.end(), [&](const auto& p) {
        return oneLine(p.name) && oneLine(p.date);
      }))
    return std::nullopt;
  const bool ordered = std::is_sorted(
      list.begin(), list.end(), [](const auto& a, const auto& b) { return a.total > b.total; });
  // The tail must be as long as the size implies: 100 bytes for a file of 100, 256 for one of
  // 1000. A record takes at least 3 bytes, two line ends and one byte of a third line, which
  // bounds the record count.
  const bool consistent = ordered && mark.recordsEnd <= mark.size &&
                          mark.tail.size() == std::min<uint64_t>(mark.size, kMarkTailBytes) &&
                          list.size() <= index.recordCount_ &&
                          list.empty() == (index.recordCount_ == 0) &&
                          index.recordCount_ <= mark.recordsEnd / 3 && index.bestTotal_ >= 0 &&
                          (index.bestTotal_ > 0 || index.bestName_.empty()) &&
                          (list.empty() || list.front().total <= index.bestTotal_);
  // The name check comes last, as it allocates a table and hashes every name.
  if (!consistent || !EachNameOnce(list)) return std::nullopt;
  return index;
}

std::string ScoreboardText(const PlayerIndex& index) {
  std::string text(kScoreboardBanner);
  text += "\r\n";
  text.reserve(text.size() + index.Players().size() * 52);
  for (const PlayerEntry& p : index.Players()) {
    // An empty name stays in the index, where Find can match it, but gets no line here.
    if (!p.name.empty()) AppendScoreboardLine(text, p.name, p.total, p.date);
  }
  return text;
}

}  // namespace sj
