#include "game/top_ten.hpp"

#include <utility>

#include "door/clock_helpers.hpp"
#include "door/error_log.hpp"
#include "door/input.hpp"
#include "door/prompts.hpp"
#include "dropfile/dropfiles.hpp"
#include "game/player_file.hpp"
#include "game/player_name.hpp"
#include "platform/files.hpp"
#include "platform/program_end.hpp"
#include "screen/display.hpp"
#include "terminal/text.hpp"

namespace sj {

namespace {

constexpr int16_t kInputPastEnd = 62;

// The list file's name: the program's stem with ".BUL".
std::string ListPath(const hk::Door& d) {
  return hk::Trim(d.identity.ProgramStem) + ".BUL";
}

// A place line of the list: the score before the first comma (blanks ignored), the name
// after it; a line without a comma is an empty place.
void ParsePlace(std::string_view line, int32_t& score, std::string& name) {
  size_t comma = line.find(',');
  if (comma == std::string_view::npos) {
    score = 0;
    name.clear();
    return;
  }
  std::string number;
  for (char c : line.substr(0, comma)) {
    if (c != ' ') number += c;
  }
  score = hk::ToInt32(hk::NumericValue(number));
  // In its shown form, so that a place written before names were cleaned reaches no
  // bulletin with its control bytes and is found again as the caller of that name.
  name = ShownName(line.substr(comma + 1));
}

// Blanks that centre `text` on 80 columns.
size_t CentringBlanks(const std::string& text) {
  return text.size() >= 80 ? 0 : (80 - text.size()) / 2;
}

// A score right-aligned in ten columns.
std::string ScoreField(int32_t score) {
  std::string digits = std::to_string(score);
  if (digits.size() < 10) digits.insert(0, 10 - digits.size(), ' ');
  return digits;
}

// The place text: " 1. Name" ... " 10. Name".
std::string PlaceText(int place, const std::string& name) {
  return hk::NumberText(place) + ". " + ShownName(name);
}

// A list as the door makes it when there is none: the program's plain bulletin and ten
// empty places.
std::string FreshList(const hk::Door& d) {
  std::string fresh = hk::Trim(d.identity.ProgramStem) + ".BLT\r\n";
  for (int p = 0; p < 10; ++p) fresh += "0,NO NAME\r\n";
  return fresh;
}

// Finds the caller's place (0-based) by upper-case name, or -1.
int FindCaller(std::string_view callerName, const TopTen& list) {
  const std::string caller = hk::ToUpper(callerName);
  for (int p = 0; p < 10; ++p) {
    if (hk::ToUpper(list.names[p]) == caller) return p;
  }
  return -1;
}

}  // namespace

TopTenFile ParseTopTen(const std::vector<std::string>& lines) {
  if (lines.size() < 11) throw hk::RuntimeError{kInputPastEnd, 0};
  TopTenFile file;
  file.bulletinPath = lines[0];
  for (int p = 0; p < 10; ++p) ParsePlace(lines[p + 1], file.list.scores[p], file.list.names[p]);
  return file;
}

std::string_view TopTenDamage(const std::vector<std::string>& lines) {
  if (lines.size() < 11) return "fewer than 11 lines";
  if (lines[0].empty()) return "an empty first line";
  for (const char c : lines[0])
    if (hk::IsControlByte(c)) return "control bytes in its first line";
  return "";
}

TopTenTexts TopTenFiles(const TopTenFile& file, std::string_view title, std::string_view date,
                        std::string_view time) {
  const std::string esc = "\x1B[";
  const std::string crlf = "\r\n";
  const TopTen& list = file.list;

  const std::string heading = std::string(title) + " Top Ten Scores";
  const std::string updated = "Last updated on " + std::string(date) + " at " + std::string(time);
  const size_t b1 = CentringBlanks(heading);
  const size_t b2 = CentringBlanks(updated);

  TopTenTexts out;
  std::string& plain = out.plainBulletin;
  std::string& ansi = out.ansiBulletin;
  plain = std::string(b1, ' ') + heading + crlf;
  plain += std::string(b2, ' ') + updated + crlf;
  plain += std::string(79, '=') + crlf;
  ansi = esc + "1;37;40m" + esc + std::to_string(b1) + "C" + heading + crlf;
  ansi += esc + "1;32;40m" + esc + std::to_string(b2) + "C" + updated + crlf;
  ansi += esc + "1;33;40m" + std::string(79, '\xCD') + crlf;
  out.listFile = file.bulletinPath + crlf;

  for (int p = 0; p < 10; ++p) {
    const int place = p + 1;
    const std::string text = PlaceText(place, list.names[p]);
    const std::string score = ScoreField(list.scores[p]);
    out.listFile += hk::NumberText(list.scores[p]) + " ," + ShownName(list.names[p]) + crlf;

    // The place text starts in column 11 (column 10 for place 10, so the points line up);
    // the score takes columns 57-66, on a line of its own when the text reaches them.
    const size_t indent = place == 10 ? 9 : 10;
    std::string line = std::string(indent, ' ') + text;
    if (line.size() >= 57) {
      plain += line + crlf;
      line.clear();
    }
    line.resize(56, ' ');
    plain += line + score + crlf;

    // Every score ends in column 70; a long name still moves on at least one column.
    const std::string colour = esc + (place == 1 ? "1;31;40m" : "1;36;40m");
    const int gap = static_cast<int>(place == 10 ? 50 : 49) - static_cast<int>(text.size());
    ansi += colour + esc + std::to_string(indent + 1) + "C" + text + colour + esc +
            std::to_string(gap < 1 ? 1 : gap) + "C" + score + crlf;
  }
  plain += std::string(79, '=') + crlf;
  ansi += esc + "1;33;40m" + std::string(79, '\xCD') + crlf;
  return out;
}

TopTen EnterScore(TopTen list, std::string_view callerName, int32_t score) {
  int drop = 9;
  bool change = true;
  const int found = FindCaller(callerName, list);
  if (found >= 0) {
    if (list.scores[found] >= score) change = false;
    drop = found;
  }
  int g = -1;
  if (change) {
    for (int p = 0; p < 10 && g < 0; ++p) {
      if (list.scores[p] < score) g = p;
    }
  }
  if (change && g >= 0) {
    for (int p = drop; p > g; --p) {
      list.scores[p] = list.scores[p - 1];
      list.names[p] = list.names[p - 1];
    }
    list.scores[g] = score;
    list.names[g] = hk::NameCase(callerName);
  }
  return list;
}

TopTen EnterScoreSorted(TopTen list, std::string_view callerName, int32_t score) {
  const int found = FindCaller(callerName, list);
  if (found >= 0) {
    list.scores[found] = score;
  } else if (list.scores[9] < score) {
    list.scores[9] = score;
    list.names[9] = hk::NameCase(callerName);
  }
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int p = 0; p < 9; ++p) {
      if (list.scores[p + 1] > list.scores[p]) {
        std::swap(list.scores[p], list.scores[p + 1]);
        std::swap(list.names[p], list.names[p + 1]);
        swapped = true;
        break;
      }
    }
  }
  return list;
}

std::string AnsiBulletinPath(std::string_view plainPath) {
  // The directory part ends at the last separator of either kind, so that a Linux path
  // (or one with a "." in a directory's name) keeps its directories as they are.
  size_t slash = plainPath.find_last_of("/\\");
  size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  std::string result(plainPath.substr(0, nameStart));
  std::string_view name = plainPath.substr(nameStart);
  size_t dot = name.find('.');
  if (dot == 8) {
    result += name.substr(0, 7);
    result += "G";
    result += name.substr(dot);
  } else if (dot != std::string_view::npos) {
    result += name.substr(0, dot);
    result += "G";
    result += name.substr(dot);
  } else if (name.size() < 8) {
    result += name;
    result += "G";
  } else {
    result += name.substr(0, 7);
    result += "G";
  }
  return result;
}

TopTenFile LoadTopTen(hk::Door& d) {
  const std::string listPath = ListPath(d);
  if (hk::FileExists(d, listPath) && d.fs.Size(listPath).value_or(0) < 10) d.fs.Remove(listPath);
  if (!d.fs.Exists(listPath)) d.fs.WriteAtomic(listPath, FreshList(d));
  std::vector<std::string> lines = d.fs.ReadTrustedLines(listPath);
  if (const std::string_view damage = TopTenDamage(lines); !damage.empty()) {
    // Every game's end would fail on it (or write to a garbage name): made again as a
    // missing list is.
    hk::AppendLogNote(d, "Split Jack: rebuilt the damaged top-ten list " + listPath + " (" +
                             std::string(damage) + ")");
    const std::string fresh = FreshList(d);
    d.fs.WriteAtomic(listPath, fresh);
    lines = hk::SplitLines(fresh);
  }
  TopTenFile file = ParseTopTen(lines);
  d.BulletinPath = file.bulletinPath;
  return file;
}

void WriteBulletin(hk::Door& d, const TopTenFile& file) {
  const std::string date = hk::DateOfTodayText(d);
  const std::string time = hk::HhMmText(d.clock.Now());
  const TopTenTexts texts = TopTenFiles(file, d.identity.ProgramTitle, date, time);
  // Each file is replaced whole, so the BBS never shows half a bulletin.
  d.fs.WriteAtomic(file.bulletinPath, texts.plainBulletin);
  d.fs.WriteAtomic(ListPath(d), texts.listFile);
  d.fs.WriteAtomic(AnsiBulletinPath(file.bulletinPath), texts.ansiBulletin);
}

void PostScore(hk::Door& d, int32_t score) {
  hk::FileLock lock(d.fs, GameLockName(d));
  TopTenFile file = LoadTopTen(d);
  file.list = EnterScore(std::move(file.list), PlayerName(d.drop), score);
  WriteBulletin(d, file);
}

void PostScoreSorted(hk::Door& d, int32_t score) {
  hk::FileLock lock(d.fs, GameLockName(d));
  TopTenFile file = LoadTopTen(d);
  file.list = EnterScoreSorted(std::move(file.list), PlayerName(d.drop), score);
  WriteBulletin(d, file);
}

void OfferTopTen(hk::Door& d, std::string_view ask) {
  hk::ClearScreen(d, hk::kBlack);
  if (hk::ToUpper(ask) == "Y") {
    const std::string question = "Would you like to see the Top Ten List? [Y/n] > ";
    if (d.drop.GraphicsOn) {
      hk::PrintAt(d, question, {.fg = hk::kYellow, .row = 11, .column = 1, .centre = true});
    } else {
      hk::PrintAt(d, std::string(16, ' ') + question, {.fg = hk::kYellow, .row = 11, .column = 1});
    }
    if (hk::ToUpper(hk::GetInput(d, {.maxLen = 1, .fg = hk::kLightGreen})) == "N") return;
  }

  const std::string listPath = ListPath(d);
  bool missing = false;
  if (hk::FileExists(d, listPath)) {
    if (d.fs.Size(listPath).value_or(0) < 10) {
      d.fs.Remove(listPath);
      missing = true;
    } else if (const std::vector<std::string> lines = d.fs.ReadTrustedLines(listPath);
               TopTenDamage(lines).empty()) {
      d.BulletinPath = lines[0];
    } else {
      // Damaged since this run's posting rebuilt it: the next posting rebuilds it again.
      missing = true;
    }
  } else if (d.BulletinPath.empty()) {
    // Nothing was ever posted in this run and there is no list to name a bulletin.
    missing = true;
  }
  if (missing) {
    hk::NewLines(d, 2);
    hk::PrintAt(d, "Sorry, couldn't find the Top Ten List!",
                {.fg = hk::kLightRed, .bell = true, .newLine = true, .centre = true});
    hk::PressEnter(d);
    return;
  }

  hk::ClearScreen(d, hk::kBlack);
  std::vector<std::string> lines = d.fs.ReadLines(d.BulletinPath);
  if (lines.size() < 14)
    throw hk::RuntimeError{
        .number = kInputPastEnd, .path = d.fs.PathOf(d.BulletinPath), .why = "fewer than 14 lines"};
  using namespace hk;
  static constexpr int16_t kColours[14] = {
      kWhite,     kLightGreen, kYellow,    kLightRed,  kLightCyan, kLightCyan, kLightCyan,
      kLightCyan, kLightCyan,  kLightCyan, kLightCyan, kLightCyan, kLightCyan, kYellow};
  for (int i = 0; i < 14; ++i) hk::PrintAt(d, lines[i], {.fg = kColours[i], .newLine = true});
  hk::PressEnter(d);
}

}  // namespace sj
