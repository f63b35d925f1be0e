#pragma once

// Player files of the kinds a door meets, made at random from a fixed seed: its own
// records, records written by hand or by other programs (LF line ends, blanks, totals that
// are no numbers, lines past the reader's cut), names that differ only in case or blanks,
// names of 20 characters and more, an empty name, and every way a file can end.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "game/records.hpp"

namespace sj::test {

// The fake clock's day, the day the games are played on.
inline const std::string kToday = "06-15-2026";

class PlayerFileMaker {
 public:
  explicit PlayerFileMaker(uint32_t seed) : rng_(seed) {}

  // Names that the files and the callers share.
  const std::vector<std::string>& Names() const { return names_; }
  std::string AnyName() { return names_[Below(names_.size())]; }
  // A caller of the game: any name but the empty one.
  std::string AnyCaller() {
    for (;;) {
      std::string name = AnyName();
      if (!name.empty()) return name;
    }
  }
  // A total of whole hundreds, so that equal totals are common.
  int32_t AnyTotal() { return static_cast<int32_t>(Below(36)) * 100 - 500; }

  // One record: mostly as the door writes it, sometimes as a hand or another program
  // would (the reading of those lines is the reader's to get right).
  std::string Record(const std::string& name) {
    static const std::vector<std::string> dates = {"06-13-2026", "06-14-2026", kToday};
    if (Below(5) != 0) return PlayerRecordText(name, AnyTotal(), dates[Below(dates.size())]);
    static const std::vector<std::string> totals = {
        " 500 ", "500", " -200", "", "abc", " 1e3 ", " 99999999999 ", " 2.5 ", "  700,5", " 1000 "};
    static const std::vector<std::string> odd = {" " + kToday + " ", kToday + "\r", "", "x", kToday,
                                                 "06-14-2026"};
    const std::string end = Below(2) == 0 ? "\r\n" : "\n";
    return name + end + totals[Below(totals.size())] + end + odd[Below(odd.size())] + end;
  }
  std::string Record() { return Record(AnyName()); }

  // How a file may end after its last whole record.
  std::string Ending() {
    static const std::vector<std::string> endings = {
        "",
        "",
        "",
        "Cut Short\r\n",
        "Cut Short\r\n 700 \r\n",
        "Cut Sh",
        "Cut Short\r\n 7",
        "Cut Short\r",
        "\r\n",
        "Last Line\r\n 5 \r\n06-14-2026",
        "Last Line\r\n 5 \r\n" + kToday + "\r",
        "Last Line\r\n 5 \r\n" + kToday,
    };
    return endings[Below(endings.size())];
  }

  // A file of `records` records and an ending.
  std::string File(size_t records) {
    std::string text;
    for (size_t i = 0; i < records; ++i) text += Record();
    return text + Ending();
  }

  size_t Below(size_t n) { return static_cast<size_t>(rng_() % n); }
  std::mt19937& Rng() { return rng_; }

 private:
  std::mt19937 rng_;
  std::vector<std::string> names_ = {
      "Ann Lee",
      "ANN LEE",
      "ann lee",
      "Bob Ray",
      "Bob Ray ",
      " Bob Ray",
      "Cy Doe",
      "Smith, John",
      "\"Quoted\" Jones",
      "",
      "Twenty Characters Ok",
      "A Name Longer Than Twenty",
      "Tab\there",
      "Cr\rInside",
      "Night Owl",
      std::string(4095, 'x'),
      // Read back cut to its first 4096 bytes, which is the next name.
      std::string(4096, 'y') + "and more",
      std::string(4096, 'y'),
  };
};

}  // namespace sj::test
